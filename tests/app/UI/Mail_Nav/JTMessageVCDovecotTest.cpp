// The viewer against Dovecot on loopback, as a user meets it: an unseen message is marked seen
// on the server by exactly one store, a seen one by none; the mark sheet's entries reach the
// server; "删除" copies to the trash and removes the message, "永久删除" removes it for good;
// and an attachment downloads with its row's ring and "打开" after. No display: the body page is
// the engine's placeholder, its text is checked where it is handed over.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cstdlib>

namespace mailuitest {
namespace {

// Builds raw messages, saves them in a folder of bob's and opens them in the message viewer,
// working its buttons and sheets as a user would. fetched() saves a message and returns the header
// the engine lists for it, open() pushes a viewer for that header, and choose() answers the sheet
// a button has brought up. SetUp signs in and loads the folder list first, since deleting needs to
// know the trash. Results are checked in three places: the server's own state, the posts gathered
// in posted_, and the viewer's controls. Tests clear posted_ or take a count just before the step
// whose posts they judge.
constexpr const char* kFolder = "ViewerBox";

std::string rawMessage(const std::string& subject, const std::string& attachment = {})
{
    std::string data = "From: Alice <alice@orbalt.test>\r\n"
                       "To: bob@orbalt.test\r\n"
                       "Subject: "
        + subject
        + "\r\n"
          "Date: Thu, 31 Dec 2026 15:05:00 +0000\r\n"
          "Message-ID: <"
        + subject + "@orbalt.test>\r\nMIME-Version: 1.0\r\n";
    if (attachment.empty())
        return data + "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Hello <b>Bob</b></p>\r\n";
    data += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
            "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>See the file</p>\r\n"
            "--b1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
            "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n";
    data += attachment;
    data += "\r\n--b1--\r\n";
    return data;
}

// `bytes` of base64 text in lines of 76 characters.
std::string base64Lines(std::size_t bytes)
{
    std::string out;
    // Four characters without padding stand for three bytes, so 3,145,728 bytes take 4,194,304
    // characters. The division drops a remainder: 10 would give 12 characters, which decode to 9
    // bytes, so callers pass a multiple of three.
    const std::size_t chars = bytes / 3 * 4;
    for (std::size_t i = 0; i < chars; ++i) {
        out += "QUJD"[i % 4];
        // Breaks come after the characters at 75, 151 and so on. 76 is a multiple of four, so no
        // group is split across lines. A short last line gets no break here; the CRLF in front of
        // the closing boundary ends it.
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out;
}

class JTMessageVCDovecotTest : public MailUiDovecotTest {
protected:
    void SetUp() override
    {
        MailUiDovecotTest::SetUp();
        // A fatal failure in the base SetUp doesn't stop this function, and what follows needs the
        // running server.
        if (HasFatalFailure())
            return;
        freshFolder("bob", kFolder);
        ASSERT_TRUE(signInMail("bob"));
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window_->setRootViewController(nav);
        // The folder list, for the trash.
        engine()->loadAllFolder(address("bob"));
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    }
    void TearDown() override
    {
        // The screens go first, from the viewer down to the root, while the base fixture they were
        // built on is still there.
        viewer.reset();
        nav.reset();
        root.reset();
        MailUiDovecotTest::TearDown();
        // The server is shared with the other screens' tests, which count bob's folders; the
        // engine is gone first, so no session of its own writes the folder back.
        if (dovecot_ && dovecot_->isRunning())
            EXPECT_EQ(dovecot_->removeFolder("bob", kFolder), "");
    }
    // Saves a message into the folder and fetches its header as the list would.
    mail::ImapMessage fetched(const std::string& data, std::uint32_t* uid)
    {
        auto saved = dovecot_->saveMessage("bob", kFolder, data);
        // UID 0 is not valid in IMAP, so after a failed save no listed message matches and the
        // function ends in the failure below. EXPECT is used because ASSERT can't return from a
        // function with a result.
        EXPECT_TRUE(saved);
        *uid = saved.value_or(0);
        const std::size_t before = postCount(mailntf::kFetchMessageSuccess);
        // The message went straight to the server, past the engine, so the folder's state is asked
        // for again before its list is loaded.
        engine()->loadFolderInfo(address("bob"), kFolder);
        engine()->loadMessage(address("bob"), kFolder, 0, 0);
        EXPECT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, before + 1));
        for (const auto& m : unboxedList<mail::ImapMessage>(
                 lastPost(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])) {
            if (m.uid == *uid)
                return m;
        }
        ADD_FAILURE() << "message " << *uid << " not fetched";
        return {};
    }
    void open(const mail::ImapMessage& message)
    {
        viewer = std::make_shared<JTMessageVC>(address("bob"), kFolder, message);
        // Set before the push, so that the viewer has it when it starts loading. It keeps pictures
        // inside this test's own home folder.
        viewer->pictureFolder = home_.path() / "tmp" / "pictures";
        nav->pushViewController(viewer, false);
        // Lets the screen's first delayed work run. The big-mail test does without this helper
        // because it looks at the screen before that.
        clock_->runFor(1);
        settle();
    }
    // Finds the entry by its title, not its place, since the sheet's wording follows the message's
    // state. The sheet must already be up, so the button that shows it is pressed first.
    void choose(const std::string& title)
    {
        auto sheet = viewer->shownSheet();
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->dismissWithClickedButtonIndex(i);
                settle();
                return;
            }
        }
        FAIL() << "no entry " << title;
    }
    [[nodiscard]] bool hasFlag(
        std::uint32_t uid, const std::string& flag, const char* folder = kFolder)
    {
        auto flags = dovecot_->flags("bob", folder, uid);
        return flags && std::find(flags->begin(), flags->end(), flag) != flags->end();
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTMessageVC> viewer;
};

TEST_F(JTMessageVCDovecotTest, AnUnseenMessageIsMarkedSeenOnceAndItsBodyComes)
{
    std::uint32_t uid = 0;
    auto message = fetched(rawMessage("unseen"), &uid);
    // Saving and listing must leave the message unseen, or the mark found later would prove
    // nothing about the viewer.
    ASSERT_FALSE(hasFlag(uid, "\\Seen"));
    // Drops the posts of sign-in and fetching, so that the counts below belong to the viewer.
    posted_.clear();
    open(message);
    ASSERT_TRUE(waitFor([&] { return hasFlag(uid, "\\Seen"); }));
    ASSERT_TRUE(waitFor([&] { return viewer->htmlBody() != nullptr; }));
    EXPECT_NE(viewer->htmlBody()->find("Hello <b>Bob</b>"), std::string::npos);
    // htmlBody() is the message's own text; loadedPages() is what was handed to the web view. The
    // text has to be in both.
    ASSERT_FALSE(viewer->loadedPages().empty());
    EXPECT_NE(viewer->loadedPages()[0].find("Hello <b>Bob</b>"), std::string::npos);
    EXPECT_EQ(postCount(mailntf::kStoreFlagsSuccess), 1u);
    EXPECT_EQ(postCount(mailntf::kStoreFlagsFail), 0u);
    // The list's message object is the one the viewer changed.
    EXPECT_TRUE(viewer->message()->flags & mail::MessageFlagSeen);

    // Opened again (now seen): no store.
    nav->popViewController(false);
    settle();
    // The test holds its own copy of the header, so the flag is added by hand, as a list loaded
    // after the first viewing would show it.
    auto seen = message;
    seen.flags |= mail::MessageFlagSeen;
    posted_.clear();
    open(seen);
    // A store that shouldn't happen can't be waited for. The body's arrival gives it time to show
    // before the count is read.
    ASSERT_TRUE(waitFor([&] { return viewer->htmlBody() != nullptr; }));
    EXPECT_EQ(postCount(mailntf::kStoreFlagsSuccess), 0u);
}

TEST_F(JTMessageVCDovecotTest, MarkEntriesReachTheServer)
{
    std::uint32_t uid = 0;
    auto message = fetched(rawMessage("marks"), &uid);
    open(message);
    // The viewer marks the message seen by itself on opening. That store must be done first, or it
    // could land after a later step and undo it.
    ASSERT_TRUE(waitFor([&] { return hasFlag(uid, "\\Seen"); }));

    // The entry to choose and the state of both flags expected after it, not just of the one it
    // changes.
    struct Step {
        const char* entry;
        bool seen;
        bool flagged;
    };
    // The order counts, as each step starts from the state the last one left. From seen and
    // unstarred the pairs of seen and starred run: true and true, false and true, false and false,
    // true and false. One flag changes at a time, and the other must keep its value.
    for (Step s : { Step { "标星", true, true }, Step { "标记未读", false, true },
             Step { "取消标星", false, false }, Step { "标记已读", true, false } }) {
        SCOPED_TRACE(s.entry);
        viewer->markButton()->sendActions(ui::ControlEvent::TouchUpInside);
        choose(s.entry);
        ASSERT_TRUE(waitFor([&] {
            return hasFlag(uid, "\\Seen") == s.seen && hasFlag(uid, "\\Flagged") == s.flagged;
        }));
        EXPECT_EQ(hasFlag(uid, "\\Seen"), s.seen);
        EXPECT_EQ(hasFlag(uid, "\\Flagged"), s.flagged);
    }
}

TEST_F(JTMessageVCDovecotTest, DeleteGoesToTheTrashAndPermanentDeleteForGood)
{
    struct Case {
        const char* entry;
        bool copiedToTrash;
    };
    for (Case c : { Case { "删除", true }, Case { "永久删除", false } }) {
        SCOPED_TRACE(c.entry);
        // The two rounds get different subjects, "delete-trash" and "delete-gone", so a copy found
        // in the trash can be tied to its round.
        const std::string subject = std::string("delete-") + (c.copiedToTrash ? "trash" : "gone");
        std::uint32_t uid = 0;
        auto message = fetched(rawMessage(subject), &uid);
        // The trash isn't emptied for this test, so it is measured by how much it grows.
        const auto trashBefore
            = dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {});
        open(message);
        // Cleared after opening, so that the posts counted below come from the deletion.
        posted_.clear();
        viewer->deleteButton()->sendActions(ui::ControlEvent::TouchUpInside);
        choose(c.entry);
        // The list hears of it at once; the screen leaves before the server answers.
        EXPECT_EQ(postCount(mailntf::kDeleteMessageSuccess), 1u);
        EXPECT_EQ(nav->topViewController(), root);
        ASSERT_TRUE(waitFor([&] {
            auto left = dovecot_->uids("bob", kFolder);
            // The list must have a value, so a query that fails doesn't pass for a removed
            // message.
            return left && std::find(left->begin(), left->end(), uid) == left->end();
        }));
        EXPECT_EQ(postCount(mailntf::kDeleteMessageFail), 0u);
        auto trash
            = dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {});
        // Read once, as soon as the original is gone, so the copy must have been made before the
        // removal. The permanent entry must add nothing.
        EXPECT_EQ(trash.size(), trashBefore.size() + (c.copiedToTrash ? 1 : 0));
        if (c.copiedToTrash && !trash.empty()) {
            auto copy = dovecot_->messageData("bob", "Deleted Messages", trash.back());
            ASSERT_TRUE(copy);
            EXPECT_NE(copy->find("Subject: " + subject), std::string::npos);
            // Takes the copy out again, so the trash goes back to the size it had before this
            // round.
            EXPECT_TRUE(dovecot_->expunge("bob", "Deleted Messages", trash.back()));
        }
        // Drops the fixture's hold on the popped viewer before the next round makes another.
        viewer.reset();
    }
}

TEST_F(JTMessageVCDovecotTest, AnAttachmentDownloadsWithItsRingAndThenOpens)
{
    std::uint32_t uid = 0;
    // About 3 MB: enough for several progress reports.
    auto message = fetched(rawMessage("attachment", base64Lines(3 * 1024 * 1024)), &uid);
    open(message);
    // The attachment row is looked up only after the body is shown.
    ASSERT_TRUE(waitFor([&] { return viewer->isBodyShown(); }));
    auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
        viewer->attachmentTable()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->fileNameLabel()->text(), "data.bin");
    EXPECT_FALSE(cell->downloadButton()->isHidden());
    EXPECT_TRUE(cell->openButton()->isHidden());

    std::vector<double> counters;
    // The observer refers to counters and cell on this stack frame, so it is removed below, as
    // soon as the download has ended. It is added before the tap so that the first report is
    // caught.
    auto id = foundation::NotificationCenter::defaultCenter().addObserver(
        this, mailntf::kAttachmentProgressSuccess, [&](const foundation::Notification&) {
            // Reads the ring itself, not the notification's figures, so the check is on what the
            // user sees.
            counters.push_back(cell->progressView()->progressCounter());
        });
    cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Checked straight after the tap with no wait: the ring has to appear before the first data
    // arrives.
    EXPECT_FALSE(cell->progressView()->isHidden());
    ASSERT_TRUE(waitForPost(mailntf::kAttachmentSuccess));
    foundation::NotificationCenter::defaultCenter().removeObservation(id);
    EXPECT_FALSE(cell->openButton()->isHidden());
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_EQ(cell->progressView()->progressCounter(), 100);
    ASSERT_FALSE(counters.empty());
    // Equal neighbours pass; a ring that ran backwards would not.
    EXPECT_TRUE(std::is_sorted(counters.begin(), counters.end()));
    auto path = engine()->getAttachment(address("bob"), kFolder, uid, cell->part());
    ASSERT_TRUE(path);
    auto size = foundation::FileManager::defaultManager().fileSize(*path);
    ASSERT_TRUE(size.ok());
    // The size of the decoded file: 4,194,304 characters make 3,145,728 bytes, and the line breaks
    // of the encoding count for nothing.
    EXPECT_EQ(size.value(), 3u * 1024 * 1024);
}

TEST_F(JTMessageVCDovecotTest, ABigTextMailShowsItsHeaderAtOnceAndItsBodyAsOneTextBlock)
{
    // A log sent by mail: 120,000 lines, about 12 MB, with markup-like text in it.
    std::string text;
    // A line takes 94 bytes plus twice the digits of its number. The 120,000 numbers have 608,890
    // digits, so the text comes to 12,497,780 bytes: it fits this reserve and passes the check of
    // 12,000,000 below.
    text.reserve(12'500'000);
    for (int i = 0; i < 120'000; ++i)
        text += "2026-12-18 04:05:10 worker[" + std::to_string(i) + "] <job id=\""
            + std::to_string(i) + "\"> & done; the quick brown fox jumps over the lazy dog\r\n";
    std::uint32_t uid = 0;
    auto message = fetched("From: Build <build@orbalt.test>\r\nTo: bob@orbalt.test\r\n"
                           "Subject: nightly log\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\n"
                           "Message-ID: <log@orbalt.test>\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n\r\n"
            + text,
        &uid);
    ASSERT_GE(message.size, 12'000'000u);

    // Built here and not through open(), which would run the clock and settle, and so might let
    // the body in before the checks on the first sight of the screen.
    viewer = std::make_shared<JTMessageVC>(address("bob"), kFolder, message);
    viewer->pictureFolder = home_.path() / "tmp" / "pictures";
    nav->pushViewController(viewer, false);
    window_->layoutIfNeeded();
    // In the same turn, before any of the body: the header with subject and sender, the
    // spinner under it.
    ASSERT_FALSE(viewer->isBodyShown());
    EXPECT_TRUE(ui::drive::isShown(*viewer->shortHeader()));
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), "nightly log");
    EXPECT_NE(viewer->shortHeader()->summaryLabel()->text().find("Build"), std::string::npos);
    EXPECT_TRUE(viewer->activityIndicator()->isAnimating());
    EXPECT_TRUE(ui::drive::isShown(*viewer->activityIndicator()));

    // Either outcome ends the wait, so a failed load is reported at once instead of after the full
    // limit; the next line tells which it was.
    ASSERT_TRUE(waitFor([&] { return viewer->isBodyShown() || viewer->isBodyFailed(); }, 120));
    ASSERT_TRUE(viewer->isBodyShown());
    // One block of text, every line in it, nothing of it markup.
    ASSERT_TRUE(viewer->htmlBody());
    const std::string& html = *viewer->htmlBody();
    // The first line, with number 0, shows the angle brackets, the quotes and the ampersand all
    // escaped.
    EXPECT_TRUE(html.starts_with("<pre>2026-12-18 04:05:10 worker[0] &lt;job id=&quot;0&quot;&gt; "
                                 "&amp; done;"))
        << html.substr(0, 80);
    EXPECT_TRUE(html.ends_with("lazy dog\n</pre>")) << html.substr(html.size() - 40);
    EXPECT_EQ(html.find("<br"), std::string::npos);
    // One newline for each line of the log: the CRLF pairs have become single newlines, and the
    // tags around them add none.
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 120'000);
    ASSERT_FALSE(viewer->loadedPages().empty());
    const std::string& page = viewer->loadedPages().front();
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 120'000);
    // The escaping must still hold in the finished page, not just in the body it was made from.
    EXPECT_EQ(page.find("<job"), std::string::npos);
    EXPECT_NE(page.find("<pre>"), std::string::npos);
    // Laid out on a slow machine, such a page is not stopped at the web view's default time-out.
    EXPECT_GE(viewer->messageWebView()->webView()->loadTimeout(),
        JTMessageVC::kLoadSecondsPerMegabyte * static_cast<double>(page.size()) / 1e6);
    // Must also be above the default, so a constant too small to make a difference for a mail of
    // this size would fail here.
    EXPECT_GT(viewer->messageWebView()->webView()->loadTimeout(),
        ui::WebView::kDefaultLoadTimeoutSeconds);
}

}  // namespace
}  // namespace mailuitest
