// The file-server uploads and a corp switch in the middle of a contacts download.
#include "tests/app/service/ServiceTestSupport.h"

namespace servicetest {
namespace {

TEST_F(ServiceTest, UploadsHandBackTheLinksOfTheirKind)
{
    ASSERT_TRUE(login().has_value());
    struct Case {
        const char* name;
        bool image;
        std::vector<std::string> links;
        const char* imageType;
        const char* contentType;
    };
    for (const Case& c :
        { Case { "Image", true, { "orgLink", "midLink", "smlLink" }, "0", "image/jpeg" },
            Case { "Audio", false, { "orgLink" }, "5", "application/octet-stream" } }) {
        SCOPED_TRACE(c.name);
        server_->clearRecordedRequests();
        bool done = false;
        int flag = -1;
        foundation::Dictionary links;
        auto success = [&](int f, const foundation::Dictionary& l) {
            flag = f;
            links = l;
            done = true;
        };
        auto failure = [&](int, const std::optional<foundation::Error>&) {
            ADD_FAILURE() << "upload failed";
            done = true;
        };
        foundation::Data bytes = { 1, 2, 3, 4 };
        if (c.image)
            JTPlatformManager::uploadImage(bytes, "a.jpg", success, failure);
        else
            JTPlatformManager::uploadAudio(bytes, "a.amr", success, failure);
        ASSERT_TRUE(wait([&] { return done; }));
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(links.keys(), c.links);
        EXPECT_NE(links["orgLink"].string().find("/pafs/files/"), std::string::npos);
        auto sent = server_->recordedRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::count(sent[0].formFields.begin(), sent[0].formFields.end(),
                      std::pair<std::string, std::string> { "newimagetype", c.imageType }),
            1);
        ASSERT_EQ(sent[0].files.size(), 1u);
        EXPECT_EQ(sent[0].files[0].contentType, c.contentType);
    }
}

TEST_F(ServiceTest, CorpSwitchDuringADownloadKeepsItsRowsAndStampInTheirCorp)
{
    enterOwnCorp();
    // The download waits at the server until the user has entered another corp, however late
    // the main thread gets to it.
    server_->holdNextRequests("GET", "corps/1001/contact");
    bool done = false;
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        "1001", [&] { done = true; },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    JTProfile::shareInstance()->setCorpID(foundation::Value("1002"));
    server_->releaseHeldRequests();
    ASSERT_TRUE(wait([&] { return done; }));

    EXPECT_TRUE(people("1001").empty());  // the store of the current corp, 1002
    EXPECT_EQ(stamp(), std::nullopt);
    auto own = JTContactsDatabase::create("10001", "1001");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getAllLocalContacterWithCorpID("1001").size(), 3u);
    // Back in 1001 there is no stamp for the download that ended elsewhere: the next is whole.
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    EXPECT_EQ(stamp(), std::nullopt);
}

}  // namespace
}  // namespace servicetest
