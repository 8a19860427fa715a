// Upload answers the older interface cannot use: not JSON, without the link it needs, or with
// a measure too short to read a size from. An unusable answer is a failed upload (retried, then
// given up with (NO, 6)); a short measure keeps the preview's size.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace legacytest;

// An upload service that answers every upload with a fixed body.
class FixedUploadService {
public:
    // The handler keeps its own copy of the body, since it runs long after the constructor's
    // argument is gone. The route is set before the port is bound, so no request can arrive
    // without it.
    explicit FixedUploadService(std::string body)
    {
        server_.Post("/pafs/rest/uploadservices/uploadbynewimagetype",
            [this, body](const httplib::Request&, httplib::Response& res) {
                ++uploads_;
                // Each upload makes its own connection, so none stays open between the clock's
                // steps or when the service stops.
                res.set_header("Connection", "close");
                res.set_content(body, "application/json");
            });
        // The system picks a free port, so services in tests running side by side do not collide;
        // url() has to be built from it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that came before the loop was running could miss it, and the join in the
        // destructor would then wait for ever.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~FixedUploadService()
    {
        // Stopping makes the listen call return, which lets the join finish. The thread uses
        // server_, so it must end before the members are destroyed.
        server_.stop();
        thread_.join();
    }
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_)
            + "/pafs/rest/uploadservices/uploadbynewimagetype";
    }
    int uploads() const { return uploads_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Counted on the server's threads and read by the test's thread, hence atomic.
    std::atomic<int> uploads_ { 0 };
};

struct AnswerCase {
    const char* name;
    const char* kind;  // "picture", "location", "voice", "file"
    const char* answer;
};

class LegacyUploadAnswerTest : public LegacyTest,
                               public testing::WithParamInterface<AnswerCase> { };

TEST_P(LegacyUploadAnswerTest, AnUnusableAnswerIsAFailedUpload)
{
    const AnswerCase& c = GetParam();
    loggedIn();
    FixedUploadService service(c.answer);
    CImServerConfigModel::defaultManager()->fileUpdateUrl = service.url();
    Heard heard;
    auto m = message(peer_, "");
    // A std::string, so that == compares the letters and not two pointers.
    const std::string kind = c.kind;
    if (kind == "picture") {
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imagePath = file("a.png", 300);
        legacy_->sendImage(m, nullptr, heard.state());
    } else if (kind == "location") {
        m->locationDataModel = std::make_shared<LocationDataModel>();
        auto& p = *m->locationDataModel;
        p.imagePath = file("map.png", 300);
        p.original_link = p.imagePath;
        p.latitude = "1";
        p.longitude = "2";
        p.location_desc = "d";
        legacy_->sendLocation(m, nullptr, heard.state());
    } else if (kind == "voice") {
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        m->chatVoiceData->voicePath = file("r.amr", 30);
        legacy_->sendVoice(m, nullptr, heard.state());
    } else {
        legacy_->uploadFilesPath(
            file("d.txt", 30), peer_, std::nullopt, {}, nullptr, heard.success(), heard.code());
    }
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    // Retried every 10 s, one upload at a time, then given up.
    for (int t = 0; t < 32; ++t) {
        // The 32 steps reach 320 s. Retries at 10 to 300 s make 30 uploads, which with the first
        // and the one at 310 s gives 32; the last step shows that none follows after giving up.
        clock_->runFor(XMPPManagerLegacy::kRetrySeconds);
        ASSERT_NO_FATAL_FAILURE(uploadEnded());
    }
    clock_->runUntilIdle();
    // A plain file is not retried: it ends after one upload with code 2, where the other kinds end
    // with 6.
    const bool retries = kind != "file";
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { false, retries ? 6 : 2 } }));
    // The first upload, one per tick from 10 s to 300 s, and the one at 310 s that gives up.
    EXPECT_EQ(service.uploads(), retries ? 32 : 1);
    EXPECT_EQ(messagesSent(), 0u);
    // Giving up must also take the record off the retry list, or later ticks would upload it
    // again.
    EXPECT_EQ(legacy_->retryCount(), 0u);
}

// The location row does carry an original_link, yet still counts as failed: the address has no
// "original" in it, unlike the video answer that is accepted in the next test.
INSTANTIATE_TEST_SUITE_P(, LegacyUploadAnswerTest,
    testing::Values(AnswerCase { "PictureAnswerNotJson", "picture", "<html>busy</html>" },
        AnswerCase { "PictureAnswerWithoutLink", "picture", R"({"middle_link":"http://x/m"})" },
        AnswerCase { "LocationLinkWithoutOriginal", "location",
            R"({"original_link":"http://x/files/map.png"})" },
        AnswerCase { "VoiceAnswerWithoutLink", "voice", R"({"duration":"3"})" },
        AnswerCase { "FileAnswerWithoutLink", "file", R"({"size":30})" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LegacyTest, AVideoAnswerWithAShortMeasureKeepsThePreviewsSize)
{
    loggedIn();
    FixedUploadService service(
        R"({"original_link":"http://x/original/v.mp4","middle_link":"http://x/m.jpg",)"
        R"("measure":"m_1","duration":"4"})");
    CImServerConfigModel::defaultManager()->fileUpdateUrl = service.url();
    Heard heard;
    auto m = message(peer_, "");
    m->chatVideoModel = std::make_shared<ChatVideoModel>();
    m->chatVideoModel->videoDowloadUrl = file("v.mp4", 100);
    // The preview is a local picture of 40 by 30, the size the record must end up with.
    m->chatVideoModel->videoImageLink = file("preview.png", 100);
    legacy_->sendVideo(m, nullptr, heard.state());
    ASSERT_NO_FATAL_FAILURE(settleAll());
    EXPECT_EQ(heard.outcomes(), (std::vector<Outcome> { { true, 0 } }));
    // "m_1" is too short to give a size, so width and height come from the preview, while link and
    // play time are still taken from the answer.
    EXPECT_EQ(m->chatVideoModel->width, "40");
    EXPECT_EQ(m->chatVideoModel->height, "30");
    // The local path the record started with has been replaced by the uploaded link.
    EXPECT_EQ(m->chatVideoModel->videoDowloadUrl, "http://x/original/v.mp4");
    EXPECT_EQ(m->chatVideoModel->videoPlyaTime, "4");
}

}  // namespace

namespace {

TEST(XMPPManagerLegacyDataToDictTest, TakesDictionariesAndJsonTextsOnly)
{
    using foundation::Value;
    foundation::Dictionary dict { { "original_link", Value("http://x/original/a.png") } };
    const std::string json = R"({"original_link":"http://x/original/b.png"})";
    const struct {
        const char* name;
        Value answer;
        // Serves both checks below: it tells whether a dictionary is expected and which link it
        // must hold.
        std::string link;  // "" when the answer is no dictionary
    } cases[] = {
        { "dictionary", Value(dict), "http://x/original/a.png" },
        { "json text", Value(json), "http://x/original/b.png" },
        { "json bytes", Value(foundation::Data(json.begin(), json.end())),
            "http://x/original/b.png" },
        { "no json", Value(std::string("<html/>")), "" },
        { "a list", Value(std::string("[1,2]")), "" },
        { "absent", Value(), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value dict = XMPPManagerLegacy::dataToDict(c.answer);
        EXPECT_EQ(dict.isDictionary(), !c.link.empty());
        // Reading a key from a value that is no dictionary gives an empty string, so the refused
        // rows pass here with "". "[1,2]" is among them although it is valid JSON.
        EXPECT_EQ(dict["original_link"].string(), c.link);
    }
}

}  // namespace
