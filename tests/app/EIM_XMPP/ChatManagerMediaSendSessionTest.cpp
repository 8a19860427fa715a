// Where a media send spends its file, against the IM stand-in on loopback: the main thread only
// stats it and reads a picture's header, the HTTP client's I/O thread reads it once as the
// upload streams it, and the stand-in gets every byte. Refusals by size or a missing file are
// decided by stat alone, before anything is read or uploaded. Reads are counted by the HTTP
// client's read watch and by the kernel's per-thread account of bytes read.
#include "tests/app/EIM_XMPP/ChatManagerSendSupport.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/internal/HttpClientFaults.h"
#include "tests/app/EIM_XMPP/ThreadReads.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace imsend;
using Send = void (NRIMChatManager::*)(std::shared_ptr<MessageModel>,
    NRIMChatManager::NRIMMessageProgressBlock, NRIMChatManager::NRIMMessageStateBlock);

using imtest::threadReadBytes;

// What the main thread may read around a send: the /proc reads themselves, a picture's header
// and its run loop's wake-ups; far below any file of these tests.
constexpr std::uint64_t kMainReadBudget = 16 * 1024;

// One read of an upload file by the HTTP client, with the thread it happened on.
struct Read {
    bool onMain;
    std::uint64_t offset;
    std::size_t bytes;
};

// Gathers the evidence for both suites below: what each file held when it was written, and which
// parts the HTTP client read, in order and by path. It also makes the files, either with random
// content to compare later or with a length only.
class ChatManagerMediaSendTest : public ChatManagerSendTest {
protected:
    void SetUp() override
    {
        ChatManagerSendTest::SetUp();
        // The watch is one hook for the whole process and its callback holds this fixture, so
        // TearDown must take it off again.
        foundation::internal::HttpClientTestApi::observeFileReads(
            [this](std::string_view path, std::uint64_t offset, std::size_t bytes) {
                // The callback runs on the reading thread, normally the client's I/O thread, while
                // the test's own thread looks at the same map.
                std::lock_guard lock(readsMutex_);
                reads_[std::string(path)].push_back(
                    { foundation::RunLoop::isMainThread(), offset, bytes });
            });
    }
    void TearDown() override
    {
        // Taken off first, while the members the callback writes to are still alive.
        foundation::internal::HttpClientTestApi::observeFileReads(nullptr);
        ChatManagerSendTest::TearDown();
    }

    std::vector<Read> readsOf(const std::string& path)
    {
        std::lock_guard lock(readsMutex_);
        // Returns a copy, so the caller can walk it without the lock. A path nobody read gives an
        // empty list.
        return reads_[path];
    }

    // `bytes` random bytes under the test folder, a picture header first for picture names.
    std::string randomFile(const std::string& name, std::size_t bytes)
    {
        std::string data(bytes, '\0');
        // The seed is the size, so each run writes the same bytes and a failure can be repeated.
        // Two files of equal size differ only where a picture header is put in.
        std::mt19937 random(static_cast<unsigned>(bytes));
        for (char& c : data)
            c = static_cast<char>(random());
        // The header replaces bytes at the start instead of being put before them, so the file
        // keeps its size as long as that is at least the header's 24 bytes.
        if (name.ends_with(".png")) {
            const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                'I', 'H', 'D', 'R', 0, 0, 0, 40, 0, 0, 0, 30 };
            data.replace(0, sizeof png, reinterpret_cast<const char*>(png), sizeof png);
        }
        const auto path = dir_ / name;
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the path is handed back.
        std::ofstream(path, std::ios::binary) << data;
        contents_[path.string()] = data;
        return path.string();
    }

    // A file of `bytes` whose blocks are holes: its length costs nothing to make, and reading
    // it would still show in the read accounts.
    std::string sparseFile(const std::string& name, std::uintmax_t bytes)
    {
        const auto path = dir_ / name;
        // The empty file has to exist before it can be stretched to its length.
        std::ofstream(path, std::ios::binary).flush();
        std::filesystem::resize_file(path, bytes);
        return path.string();
    }

    // The bytes the stand-in serves under a link of its upload answer.
    std::string served(const std::string& link)
    {
        const std::size_t at = link.find("/pafs/files/");
        if (at == std::string::npos)
            return {};
        httplib::Client http("127.0.0.1", server().httpPort());
        auto res = http.Get(link.substr(at));
        return res && res->status == 200 ? res->body : std::string();
    }

    // Filled by randomFile alone; sparse files have no entry.
    std::map<std::string, std::string> contents_;
    std::mutex readsMutex_;
    std::map<std::string, std::vector<Read>> reads_;
};

// Each kind, streamed -------------------------------------------------------------------------

struct StreamCase {
    // Also serves as the test's name, so it may hold letters, digits and underscores only.
    const char* name;
    // A pointer to the member function lets one test body drive each kind of send.
    Send send;
    std::int64_t fileType;
    std::size_t bytes;
    // Fills the payload with the file to upload, of `bytes`, and any other file it needs, made
    // by `file(name, bytes)`; returns the uploaded file's path.
    std::function<std::string(
        MessageModel&, std::size_t, std::function<std::string(std::string, std::size_t)>)>
        fill;
    // The link of the upload answer the payload keeps.
    std::function<std::string(const MessageModel&)> link;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatManagerMediaStreamTest : public ChatManagerMediaSendTest,
                                   public testing::WithParamInterface<StreamCase> { };

// Puts two independent accounts together. The kernel's count for this thread must stay under the
// budget, and the client's watch must show the file read from start to end on another thread.
// Neither is enough alone: the first can't tell whether the upload read the file, and the second
// doesn't see reads made outside the HTTP client.
TEST_P(ChatManagerMediaStreamTest, TheFileIsReadOnceOffTheMainThreadAndArrivesWhole)
{
    const StreamCase& c = GetParam();
    loggedIn();
    auto m = record(0, c.fileType);
    const std::size_t bytes = c.bytes;
    // The files are made before the counting starts, so making them doesn't use up the budget.
    const std::string path = c.fill(
        *m, bytes, [&](std::string name, std::size_t size) { return randomFile(name, size); });
    SendReports reports;

    const std::uint64_t before = threadReadBytes();
    (chat_.get()->*c.send)(m, reports.progressBlock(), reports.state());
    // Taken as soon as the call returns, so it catches a read made inside the send itself. The
    // later count has the same start and adds whatever the run loop did until the outcome came.
    const std::uint64_t duringCall = threadReadBytes() - before;
    ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }, 60));
    // Lets the remaining work run, so that late reads or a second outcome still show up in the
    // checks.
    clock_->runUntilIdle();
    const std::uint64_t untilSettled = threadReadBytes() - before;

    // Comparing the whole list demands exactly one report, a success.
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { true, 0 } }));
    EXPECT_LT(duringCall, kMainReadBudget) << "the send call read the file";
    EXPECT_LT(untilSettled, kMainReadBudget) << "the main thread read the file";
    const auto reads = readsOf(path);
    ASSERT_FALSE(reads.empty()) << "the upload did not read the file";
    // Holds the offset where the next read must begin. Reads of 100 bytes at 0 and 50 at 100 move
    // it to 100 and then 150; a gap, a repeat or a step back breaks the comparison, and a short
    // read leaves the end below the file size.
    std::uint64_t next = 0;
    for (const Read& r : reads) {
        EXPECT_FALSE(r.onMain) << "read on the main thread at " << r.offset;
        EXPECT_EQ(r.offset, next) << "each byte is read once, in order";
        next = r.offset + r.bytes;
    }
    EXPECT_EQ(next, bytes) << "the file is read whole";
    // The link is taken after the send, which has by then put the server's address into the
    // payload.
    const std::string got = served(c.link(*m));
    EXPECT_EQ(got.size(), bytes);
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary
    // data.
    EXPECT_TRUE(got == contents_[path]) << "the stand-in got other bytes";
}

INSTANTIATE_TEST_SUITE_P(, ChatManagerMediaStreamTest,
    testing::Values(StreamCase { "Picture", &NRIMChatManager::sendImage, 1, 300'000,
                        [](MessageModel& m, std::size_t bytes, auto file) {
                            m.imageChatData = std::make_shared<ChatImageDataModel>();
                            // The assignment yields the path, so the payload and the test share
                            // the same string.
                            return m.imageChatData->imagePath = file("pic.png", bytes);
                        },
                        [](const MessageModel& m) { return m.imageChatData->originalLink; } },
        // The largest video a send accepts.
        StreamCase { "VideoAtTheLimit", &NRIMChatManager::sendVideo, 4,
            NRIMChatManager::kMaxFileBytes,
            [](MessageModel& m, std::size_t bytes, auto file) {
                m.chatVideoModel = std::make_shared<ChatVideoModel>();
                // The preview is a second file of the same send. Its path is not returned, so its
                // reads are not checked for order, but reading it on the main thread would still
                // count against the budget.
                m.chatVideoModel->videoImageLink = file("preview.png", 2000);
                // This field holds the local path before the send and the server's link after it,
                // so the path has to be returned now.
                return m.chatVideoModel->videoDowloadUrl = file("clip.mp4", bytes);
            },
            [](const MessageModel& m) { return m.chatVideoModel->videoDowloadUrl; } },
        StreamCase { "Voice", &NRIMChatManager::sendVoice, 2, 200'000,
            [](MessageModel& m, std::size_t bytes, auto file) {
                m.chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                m.chatVoiceData->duration = "3";
                return m.chatVoiceData->voicePath = file("rec.amr", bytes);
            },
            [](const MessageModel& m) { return m.chatVoiceData->voiceUrl; } },
        StreamCase { "Location", &NRIMChatManager::sendLocation, 10, 250'000,
            [](MessageModel& m, std::size_t bytes, auto file) {
                m.locationDataModel = std::make_shared<LocationDataModel>();
                auto& p = *m.locationDataModel;
                // Both fields start as the local file; the second one is where the link is
                // expected after the send.
                p.imagePath = p.original_link = file("map.png", bytes);
                p.latitude = "31.2";
                p.longitude = "121.5";
                p.location_desc = "here";
                return p.imagePath;
            },
            [](const MessageModel& m) { return m.locationDataModel->original_link; } }),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals by stat -----------------------------------------------------------------------------

struct RefusalCase {
    // Names the test as well, under the same limits as in the stream cases.
    const char* name;
    Send send;
    std::int64_t fileType;
    // Fills the payload with a file made by `sparse(name, bytes)`; returns its path.
    std::function<std::string(
        MessageModel&, std::function<std::string(std::string, std::uintmax_t)>)>
        fill;
    // The expected error code. In the table 22 stands for a size that is refused and 24 for a
    // missing file, except that a missing location picture gives 15.
    std::int32_t code;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatManagerMediaRefusalTest : public ChatManagerMediaSendTest,
                                    public testing::WithParamInterface<RefusalCase> { };

// Kept in the type of file sizes, so that one byte more can be asked of sparseFile directly.
constexpr std::uintmax_t kLimit = NRIMChatManager::kMaxFileBytes;

// Shows that a refusal costs nothing: one failure is reported, this thread reads next to nothing,
// the client never opens the file for upload, no upload request reaches the server, and no message
// stays queued.
TEST_P(ChatManagerMediaRefusalTest, IsDecidedWithoutReadingOrUploading)
{
    const RefusalCase& c = GetParam();
    loggedIn();
    auto m = record(0, c.fileType);
    const std::string path = c.fill(
        *m, [&](std::string name, std::uintmax_t bytes) { return sparseFile(name, bytes); });
    // Cleared after the login, so the log read at the end holds only what the send caused.
    server().clearReceived();
    SendReports reports;
    const std::uint64_t before = threadReadBytes();
    (chat_.get()->*c.send)(m, reports.progressBlock(), reports.state());
    const std::uint64_t read = threadReadBytes() - before;
    // Runs beyond the time in which a send may be retried, so a retry or a second report would
    // have happened before the checks.
    clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 20);
    // Whatever the send started has ended before the server's log is read.
    uploadEnded();

    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, c.code } }));
    EXPECT_LT(read, kMainReadBudget) << "the check read the file";
    EXPECT_TRUE(readsOf(path).empty()) << "the file was uploaded";
    for (const auto& r : server().received())
        EXPECT_EQ(r.user.find("uploadbynewimagetype"), std::string::npos) << "uploaded";
    // The manager is shared, so a refused message left in its queue would still be pending here.
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ChatManagerMediaRefusalTest,
    testing::Values(RefusalCase { "VideoOneByteOver", &NRIMChatManager::sendVideo, 4,
                        [](MessageModel& m, auto sparse) {
                            m.chatVideoModel = std::make_shared<ChatVideoModel>();
                            // One byte more than the stream suite sends with success, so the two
                            // cases together fix the limit as inclusive for videos.
                            return m.chatVideoModel->videoDowloadUrl
                                = sparse("big.mp4", kLimit + 1);
                        },
                        22 },
        RefusalCase { "EmptyVideo", &NRIMChatManager::sendVideo, 4,
            [](MessageModel& m, auto sparse) {
                m.chatVideoModel = std::make_shared<ChatVideoModel>();
                // An empty file exists but has nothing to send, and gets the same code as one that
                // is too large.
                return m.chatVideoModel->videoDowloadUrl = sparse("empty.mp4", 0);
            },
            22 },
        RefusalCase { "MissingVideo", &NRIMChatManager::sendVideo, 4,
            [](MessageModel& m, auto sparse) {
                m.chatVideoModel = std::make_shared<ChatVideoModel>();
                // The one-byte file is made, but the returned path has a further ending and names
                // nothing. The folder exists and the extension is still right, so only the missing
                // file can cause the failure.
                return m.chatVideoModel->videoDowloadUrl = sparse("x.mp4", 1) + ".gone.mp4";
            },
            24 },
        // A picture's limit is exclusive.
        RefusalCase { "PictureAtTheLimit", &NRIMChatManager::sendImage, 1,
            [](MessageModel& m, auto sparse) {
                m.imageChatData = std::make_shared<ChatImageDataModel>();
                // Exactly the limit is already refused here, whereas a video of this size is sent.
                return m.imageChatData->imagePath = sparse("big.png", kLimit);
            },
            22 },
        RefusalCase { "MissingPicture", &NRIMChatManager::sendImage, 1,
            [](MessageModel& m, auto sparse) {
                m.imageChatData = std::make_shared<ChatImageDataModel>();
                return m.imageChatData->imagePath = sparse("x.png", 1) + ".gone.png";
            },
            24 },
        RefusalCase { "VoiceOneByteOver", &NRIMChatManager::sendVoice, 2,
            [](MessageModel& m, auto sparse) {
                m.chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                return m.chatVoiceData->voicePath = sparse("big.amr", kLimit + 1);
            },
            22 },
        RefusalCase { "MissingVoice", &NRIMChatManager::sendVoice, 2,
            [](MessageModel& m, auto sparse) {
                m.chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                return m.chatVoiceData->voicePath = sparse("x.amr", 1) + ".gone.amr";
            },
            24 },
        RefusalCase { "LocationPictureOneByteOver", &NRIMChatManager::sendLocation, 10,
            [](MessageModel& m, auto sparse) {
                m.locationDataModel = std::make_shared<LocationDataModel>();
                auto& p = *m.locationDataModel;
                // Both fields get the oversized file, as in the stream case, so the rest of the
                // payload is complete and only the size is at fault.
                p.imagePath = p.original_link = sparse("map.png", kLimit + 1);
                p.latitude = "31.2";
                p.longitude = "121.5";
                p.location_desc = "here";
                return p.imagePath;
            },
            22 },
        RefusalCase { "MissingLocationPicture", &NRIMChatManager::sendLocation, 10,
            [](MessageModel& m, auto sparse) {
                m.locationDataModel = std::make_shared<LocationDataModel>();
                auto& p = *m.locationDataModel;
                // The same missing file as in the other kinds, but a location answers with its own
                // code.
                p.imagePath = p.original_link = sparse("x.png", 1) + ".gone.png";
                p.latitude = "31.2";
                p.longitude = "121.5";
                p.location_desc = "here";
                return p.imagePath;
            },
            15 }),
    [](const auto& info) { return std::string(info.param.name); });

// With all permissions removed the file can still be found and its size looked up, since that
// needs rights on the folder only. The size check therefore passes and the failure comes from
// opening the file, which has a code of its own.
TEST_F(ChatManagerMediaSendTest, AVideoThatCannotBeOpenedForReadingFailsWith1)
{
    loggedIn();
    auto m = record(0, MessageModel::kVideo);
    m->chatVideoModel = std::make_shared<ChatVideoModel>();
    const std::string path = randomFile("locked.mp4", 1000);
    m->chatVideoModel->videoDowloadUrl = path;
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Asks the system instead of comparing user ids, so the test is skipped wherever the mode has
    // no effect.
    if (::access(path.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files whatever their mode (root)";
    server().clearReceived();
    SendReports reports;
    chat_->sendVideo(m, reports.progressBlock(), reports.state());
    clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 1 } }));
    // The watch saw no read at all, so the failure came before any byte was streamed.
    EXPECT_TRUE(readsOf(path).empty());
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
}

}  // namespace
