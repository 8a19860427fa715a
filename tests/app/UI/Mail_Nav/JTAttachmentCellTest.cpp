// The attachment row: size texts, icons, its three states and the engine's notices.
#include "app/UI/Mail_Nav/JTAttachmentCell.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Puts an attachment row in a test window and checks what it shows as a download starts, advances,
// succeeds or fails. A tap leaves the row through the delegate, which only records it, so no
// download runs by itself. The tests then play the engine by posting notices on the default
// notification centre. The account is the notice's object, the key and folder travel in its user
// info, and the row must match them to itself before it changes. Network state is a static
// override that the fixture clears after each test.
class Delegate : public JTAttachmentCellDelegate {
public:
    void downloadAttachment(const mail::Part& part) override { downloads.push_back(part.partID); }
    void openAttachment(const std::string& path, const mail::Part& part) override
    {
        opened.emplace_back(path, part.filename);
    }
    std::vector<std::string> downloads;
    std::vector<std::pair<std::string, std::string>> opened;
};

mail::Part part(std::string filename, std::uint64_t size = 2048, std::string partID = "2")
{
    mail::Part p;
    // Both ids get the same value, so the expected keys hold whichever of the two a key is built
    // from: message 42 with part "2" is "42_2".
    p.partID = p.uniqueID = std::move(partID);
    p.filename = std::move(filename);
    p.size = size;
    return p;
}

class JTAttachmentCellTest : public ui::testing::UiTest {
protected:
    void TearDown() override
    {
        // The override is static and outlives the fixture, so a test that went offline would leave
        // the next one offline too.
        foundation::Reachability::setStatusOverride(std::nullopt);
        UiTest::TearDown();
    }
    // Builds a row for message 42 of bob's INBOX. `stored` is the answer to the row's file lookup:
    // a path makes it start with the open button, nullopt with the download button. The lookup
    // captures the fixture, so the row must not outlive it.
    std::shared_ptr<JTAttachmentCell> make(mail::Part p, std::optional<std::string> stored)
    {
        auto cell = std::make_shared<JTAttachmentCell>(
            "bob@orbalt.test", "INBOX", 42, std::move(p), delegate, [this, stored] {
                ++lookups;
                return stored;
            });
        cell->setFrame({ 0, 0, 375, 50 });
        window->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }
    // Posts a progress notice as the engine would. The tests look at the row straight after the
    // post without running a loop, so they rely on observers having run by the time post returns.
    void progress(const std::string& account, const std::string& key, double fraction)
    {
        foundation::Dictionary info;
        info.set(mailntf::kUserInfoKey, key);
        info.set(mailntf::kFolderKey, "INBOX");
        info.set(mailntf::kProgressKey, fraction);
        foundation::NotificationCenter::defaultCenter().post(
            mailntf::kAttachmentProgressSuccess, foundation::Value(account), std::move(info));
    }
    void success(const std::string& account, const std::string& key)
    {
        foundation::Dictionary info;
        info.set(mailntf::kUserInfoKey, key);
        info.set(mailntf::kFolderKey, "INBOX");
        foundation::NotificationCenter::defaultCenter().post(
            mailntf::kAttachmentSuccess, foundation::Value(account), std::move(info));
    }

    // `gone` tells a mail that left the server from a plain failure, which can be tried again. The
    // folder is a parameter because UIDs repeat across folders.
    void failure(const std::string& account, const std::string& key, bool gone,
        const std::string& folder = "INBOX")
    {
        foundation::Dictionary info;
        info.set(mailntf::kUserInfoKey, key);
        info.set(mailntf::kGoneKey, gone);
        info.set(mailntf::kFolderKey, folder);
        foundation::NotificationCenter::defaultCenter().post(
            mailntf::kAttachmentFail, foundation::Value(account), std::move(info));
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    int lookups = 0;
};

TEST(JTAttachmentCellSizeTest, SizesInKilobytesBelowAMegabyte)
{
    struct Case {
        std::uint32_t bytes;
        const char* text;
    };
    // The unit changes at exactly 1048576 bytes and the number is rounded to one decimal. So
    // 1048575 / 1024 = 1023.999 reads "1024.0KB", one byte more reads "1.0MB", and 10.5 * 1048576
    // bytes read "10.5MB".
    for (Case c : { Case { 0, "0.0KB" }, Case { 1536, "1.5KB" }, Case { 1048575, "1024.0KB" },
             Case { 1048576, "1.0MB" }, Case { 10 * 1048576 + 524288, "10.5MB" } }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(JTAttachmentCell::sizeText(c.bytes), c.text);
    }
}

TEST_F(JTAttachmentCellTest, IconsFollowTheFileType)
{
    struct Case {
        const char* name;
        const char* icon;
    };
    // Extensions match by particular spellings, not by ignoring case: "XLSX" and "JPG" have icons,
    // but "Pdf" gets the fallback, as do "jpeg", a name without an extension and an empty name.
    for (Case c : { Case { "a.pdf", "pdf" }, Case { "a.txt", "txt" }, Case { "a.XLSX", "excel" },
             Case { "a.xls", "excel" }, Case { "a.pptx", "ppt" }, Case { "a.doc", "doc" },
             Case { "a.zip", "zip" }, Case { "a.rar", "rar" }, Case { "a.png", "pic" },
             Case { "a.JPG", "pic" }, Case { "a.jpeg", "mail_icon_not-accessory" },
             Case { "a.Pdf", "mail_icon_not-accessory" },
             Case { "noextension", "mail_icon_not-accessory" },
             Case { "", "mail_icon_not-accessory" } }) {
        SCOPED_TRACE(c.name);
        auto cell = make(part(c.name), std::nullopt);
        EXPECT_EQ(JTAttachmentCell::iconName(cell->fileType()), c.icon);
        EXPECT_EQ(cell->fileNameLabel()->text(), c.name);
    }
}

TEST_F(JTAttachmentCellTest, AStoredFileOffersOpenAnOtherDownload)
{
    auto fresh = make(part("report.pdf", 1048576), std::nullopt);
    EXPECT_FALSE(fresh->downloadButton()->isHidden());
    EXPECT_TRUE(fresh->openButton()->isHidden());
    EXPECT_TRUE(fresh->progressView()->isHidden());
    EXPECT_EQ(fresh->fileSizeLabel()->text(), "1.0MB");
    // The button sits flush right and centred in the 375 by 50 row: 375 - 44 = 331 and (50 - 44) /
    // 2 = 3.
    EXPECT_EQ(fresh->downloadButton()->frame(), (ui::Rect { 331, 3, 44, 44 }));

    auto stored = make(part("report.pdf"), std::string("/docs/report.pdf"));
    EXPECT_TRUE(stored->downloadButton()->isHidden());
    EXPECT_FALSE(stored->openButton()->isHidden());
    stored->openButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Stops here when nothing was recorded, since the next check indexes the first entry.
    ASSERT_EQ(delegate->opened.size(), 1u);
    EXPECT_EQ(delegate->opened[0],
        (std::pair<std::string, std::string> { "/docs/report.pdf", "report.pdf" }));
}

TEST_F(JTAttachmentCellTest, DownloadWithoutNetworkOnlyAlerts)
{
    // Set before the tap, because the row has to find the network missing at that moment. It must
    // then neither call the delegate nor leave its download state.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    auto cell = make(part("a.zip"), std::nullopt);
    cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "网络连接失败，请检查网络设置");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(delegate->downloads.empty());
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_FALSE(cell->downloadButton()->isHidden());
}

TEST_F(JTAttachmentCellTest, ProgressAndSuccessOfItsOwnPartOnly)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    auto cell = make(part("a.zip", 4096, "1.2"), std::nullopt);
    cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(delegate->downloads, std::vector<std::string> { "1.2" });
    EXPECT_FALSE(cell->progressView()->isHidden());
    EXPECT_TRUE(cell->downloadButton()->isHidden());

    struct Case {
        const char* name;
        const char* account;
        const char* key;
        double fraction;
        double counter;
    };
    // The cases run in order on one row, so each expected counter builds on the one before. 0.456
    // shows 45, cut and not rounded to 46. The three foreign notices carry 0.9, which would show
    // 90 if one were taken. 1.2 is capped at 100, and comes last because it moves the counter.
    for (Case c : { Case { "own part", "bob@orbalt.test", "42_1.2", 0.456, 45 },
             Case { "another account", "alice@orbalt.test", "42_1.2", 0.9, 45 },
             Case { "another part", "bob@orbalt.test", "42_1.3", 0.9, 45 },
             Case { "another message", "bob@orbalt.test", "43_1.2", 0.9, 45 },
             Case { "past the end", "bob@orbalt.test", "42_1.2", 1.2, 100 } }) {
        SCOPED_TRACE(c.name);
        progress(c.account, c.key, c.fraction);
        EXPECT_EQ(cell->progressView()->progressCounter(), c.counter);
        // Progress alone never offers the file, not even at 100; that takes the success notice.
        EXPECT_TRUE(cell->openButton()->isHidden());
    }

    // The right key under the wrong account comes first, while the row can still show that it
    // ignored it.
    success("alice@orbalt.test", "42_1.2");
    EXPECT_TRUE(cell->openButton()->isHidden());
    success("bob@orbalt.test", "42_1.2");
    EXPECT_FALSE(cell->openButton()->isHidden());
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_TRUE(cell->downloadButton()->isHidden());
    // Success leaves the counter full, whereas a failure of the row's own part puts it back to 0.
    EXPECT_EQ(cell->progressView()->progressCounter(), 100);
}

TEST_F(JTAttachmentCellTest, AFailedDownloadOffersTheButtonAgainOrSaysTheMailIsGone)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    struct Case {
        const char* name;
        const char* account;
        const char* key;
        bool gone;
        bool ringShown;
        bool buttonShown;
        const char* sizeText;
    };
    // The foreign failures are marked gone, so a row that wrongly took one would lose its ring and
    // change its size text. Of its own failures, a plain one brings the download button back,
    // while a gone mail leaves no button, since there is nothing to fetch.
    for (Case c : {
             Case {
                 "another part's failure", "bob@orbalt.test", "42_3", true, true, false, "2.0KB" },
             Case { "another account's", "alice@orbalt.test", "42_2", true, true, false, "2.0KB" },
             Case { "the server failed", "bob@orbalt.test", "42_2", false, false, true, "2.0KB" },
             Case { "the mail is gone", "bob@orbalt.test", "42_2", true, false, false,
                 JTAttachmentCell::kNotOnServerText },
         }) {
        SCOPED_TRACE(c.name);
        auto cell = make(part("a.zip"), std::nullopt);
        cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
        // Gives the ring a value other than 0, so that the check below can tell an untouched ring
        // (30) from a reset one (0).
        progress("bob@orbalt.test", "42_2", 0.3);
        failure(c.account, c.key, c.gone);
        EXPECT_EQ(!cell->progressView()->isHidden(), c.ringShown);
        EXPECT_EQ(!cell->downloadButton()->isHidden(), c.buttonShown);
        EXPECT_TRUE(cell->openButton()->isHidden());
        EXPECT_EQ(cell->fileSizeLabel()->text(), c.sizeText);
        EXPECT_EQ(cell->progressView()->progressCounter(), c.ringShown ? 30 : 0);
        // The window holds a reference as well. Without this the row would live on and hear the
        // notices of the next case.
        cell->removeFromSuperview();
    }
    EXPECT_STREQ(JTAttachmentCell::kNotOnServerText, "该邮件已不在服务器上");
}

// UIDs are per folder: message 42 of Sent is not message 42 of the inbox. A download of the
// other one that failed, or found its mail gone, must leave this row as it is.
TEST_F(JTAttachmentCellTest, ProbeAFailureOfTheSameUidInAnotherFolderLeavesTheRow)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    for (const bool gone : { true, false }) {
        SCOPED_TRACE(gone ? "gone" : "failed");
        auto cell = make(part("a.zip"), std::nullopt);
        cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
        progress("bob@orbalt.test", "42_2", 0.3);
        // Account and key are the row's own and only the folder differs, so the folder alone must
        // turn this notice away.
        failure("bob@orbalt.test", "42_2", gone, "Sent");
        EXPECT_FALSE(cell->progressView()->isHidden());
        EXPECT_EQ(cell->progressView()->progressCounter(), 30);
        EXPECT_TRUE(cell->downloadButton()->isHidden());
        EXPECT_EQ(cell->fileSizeLabel()->text(), "2.0KB");
        // Its own folder's failure does change it.
        failure("bob@orbalt.test", "42_2", gone, "INBOX");
        EXPECT_TRUE(cell->progressView()->isHidden());
        // This second half shows that the row was listening all along: a plain failure gives the
        // button back, a gone mail does not.
        EXPECT_EQ(!cell->downloadButton()->isHidden(), !gone);
        cell->removeFromSuperview();
    }
}

TEST_F(JTAttachmentCellTest, ARowThatDiedHearsNothing)
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The centre is shared, so the test compares with the count at its start and not with zero.
    const std::size_t before = center.observationCount();
    {
        auto cell = make(part("a.zip"), std::nullopt);
        // Each row adds three observations, and all three must go with it.
        EXPECT_EQ(center.observationCount(), before + 3);
        // Drops the window's reference; the local pointer goes at the end of the block, and only
        // then is the row destroyed.
        cell->removeFromSuperview();
    }
    EXPECT_EQ(center.observationCount(), before);
    success("bob@orbalt.test", "42_2");  // nothing left to reach
}

}  // namespace
