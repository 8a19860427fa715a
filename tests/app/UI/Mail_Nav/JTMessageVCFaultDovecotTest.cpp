// The viewer against Dovecot through the fault proxy: a link cut in the middle of a body fetch
// (the whole message of a small mail, the rendered HTML of a large one) is retried by the
// session on a fresh connection and the page gets the body once; a 10 MB attachment comes
// through the proxy with its row's ring rising to 100 % and "打开" after, also when the link is
// cut half-way. No display: the page text is checked where it is handed to the web view.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace mailuitest {
namespace {

constexpr const char* kFaultFolder = "FaultBox";

// A message with an HTML body that carries `marker` once, padded to about `bodyBytes`.
std::string faultBodyMessage(const std::string& marker, std::size_t bodyBytes)
{
    std::string body = "<p>" + marker + "</p>\r\n";
    while (body.size() < bodyBytes)
        body += "<p>filler filler filler filler filler filler filler filler filler</p>\r\n";
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: " + marker
        + "\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <" + marker
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
        + body;
}

// The bytes "ABCABC…" of length `bytes`, as base64 in lines of 76 characters.
std::string abcBase64(std::size_t bytes)
{
    std::string out;
    std::size_t column = 0;
    auto put = [&](const char* four) {
        for (int i = 0; i < 4; ++i) {
            out += four[i];
            if (++column == 76) {
                out += "\r\n";
                column = 0;
            }
        }
    };
    for (std::size_t i = 0; i < bytes / 3; ++i)
        put("QUJD");
    if (bytes % 3 == 1)
        put("QQ==");
    else if (bytes % 3 == 2)
        put("QUI=");
    return out;
}

std::string attachmentMessage(std::size_t bytes)
{
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: big file\r\n"
           "Date: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <big@orbalt.test>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>The file</p>\r\n"
           "--b1\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
        + abcBase64(bytes) + "\r\n--b1--\r\n";
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class JTMessageVCFaultDovecotTest : public MailUiDovecotTest {
protected:
    void SetUp() override
    {
        MailUiDovecotTest::SetUp();
        if (HasFatalFailure())
            return;
        freshFolder("bob", kFaultFolder);
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        // Every IMAP session made from now on goes through the proxy.
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
        ASSERT_TRUE(signInMail("bob"));
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
    }
    void TearDown() override
    {
        viewer_.reset();
        nav_.reset();
        root_.reset();
        MailUiDovecotTest::TearDown();
        proxy_.reset();
        // Once the engine is gone: a session of its own could still write into the folder.
        if (dovecot_ && dovecot_->isRunning())
            EXPECT_EQ(dovecot_->removeFolder("bob", kFaultFolder), "");
    }
    void open(const mail::ImapMessage& message)
    {
        viewer_ = std::make_shared<JTMessageVC>(address("bob"), kFaultFolder, message);
        viewer_->pictureFolder = home_.path() / "tmp" / "pictures";
        nav_->pushViewController(viewer_, false);
        clock_->runFor(1);
        settle();
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageVC> viewer_;
};

TEST_F(JTMessageVCFaultDovecotTest, ALinkCutDuringABodyFetchShowsTheBodyOnceAfterTheRetry)
{
    struct Case {
        const char* marker;
        std::size_t bodyBytes;  // under 51,200 the whole message is fetched, else the HTML
    };
    for (Case c : { Case { "cut-whole-message", 30 * 1024 }, Case { "cut-rendered", 90 * 1024 } }) {
        SCOPED_TRACE(c.marker);
        auto message = listedSeen("bob", kFaultFolder, faultBodyMessage(c.marker, c.bodyBytes));
        ASSERT_EQ(message.size >= JTMessageVC::kWholeMessageLimit, c.bodyBytes > 51200);
        const std::size_t connectionsBefore = proxy_->acceptedCount();
        const std::uint64_t cutsBefore = proxy_->byteCutsDone();
        // The cut falls inside the body: the only answer on its way is the fetch.
        proxy_->cutAfterBytes(faultproxy::Direction::ToClient, 8 * 1024);
        open(message);
        ASSERT_TRUE(waitFor([&] { return viewer_->isBodyShown(); }));
        // Whatever else might still come has come.
        clock_->runFor(2);
        settle();
        EXPECT_EQ(proxy_->byteCutsDone(), cutsBefore + 1) << "the link was cut";
        EXPECT_GT(proxy_->acceptedCount(), connectionsBefore) << "the retry took a new link";
        ASSERT_TRUE(viewer_->htmlBody());
        EXPECT_EQ(occurrences(*viewer_->htmlBody(), c.marker), 1u);
        // One body, so one page, handed over once with its viewport, with the body once.
        const auto& pages = viewer_->loadedPages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NE(pages[0].find("name=\"viewport\""), std::string::npos);
        EXPECT_EQ(occurrences(pages[0], "<p>" + std::string(c.marker) + "</p>"), 1u);
        nav_->popViewController(false);
        settle();
        viewer_.reset();
    }
}

TEST_F(JTMessageVCFaultDovecotTest, ATenMegabyteAttachmentComesThroughTheProxy)
{
    constexpr std::size_t kBytes = 10 * 1024 * 1024;
    auto message = listedSeen("bob", kFaultFolder, attachmentMessage(kBytes));
    struct Case {
        const char* name;
        std::uint64_t cutAfter;  // bytes to the client before the link is cut; 0: none
    };
    for (Case c : { Case { "whole", 0 }, Case { "cut half-way", 7 * 1024 * 1024 } }) {
        SCOPED_TRACE(c.name);
        open(message);
        ASSERT_TRUE(waitFor([&] { return viewer_->isBodyShown(); }));
        auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
            viewer_->attachmentTable()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->fileNameLabel()->text(), "big.bin");
        EXPECT_EQ(cell->fileSizeLabel()->text(), "10.0MB");
        ASSERT_FALSE(cell->downloadButton()->isHidden());
        ASSERT_TRUE(cell->openButton()->isHidden());

        std::vector<double> counters;
        auto id = foundation::NotificationCenter::defaultCenter().addObserver(
            this, mailntf::kAttachmentProgressSuccess, [&](const foundation::Notification&) {
                counters.push_back(cell->progressView()->progressCounter());
            });
        const std::uint64_t cutsBefore = proxy_->byteCutsDone();
        if (c.cutAfter)
            proxy_->cutAfterBytes(faultproxy::Direction::ToClient, c.cutAfter);
        const std::size_t done = postCount(mailntf::kAttachmentSuccess);
        cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
        EXPECT_FALSE(cell->progressView()->isHidden());
        EXPECT_TRUE(cell->downloadButton()->isHidden());
        ASSERT_TRUE(waitFor([&] { return postCount(mailntf::kAttachmentSuccess) > done; }, 120));
        foundation::NotificationCenter::defaultCenter().removeObservation(id);
        EXPECT_EQ(proxy_->byteCutsDone(), cutsBefore + (c.cutAfter ? 1 : 0));

        // The ring rose step by step to 100 %, then "打开".
        ASSERT_GE(counters.size(), 5u);
        EXPECT_TRUE(std::is_sorted(counters.begin(), counters.end()));
        EXPECT_LT(counters.front(), 50);
        EXPECT_EQ(cell->progressView()->progressCounter(), 100);
        EXPECT_TRUE(cell->progressView()->isHidden());
        EXPECT_FALSE(cell->openButton()->isHidden());
        EXPECT_TRUE(cell->downloadButton()->isHidden());

        // The file is the attachment, byte for byte.
        auto path
            = engine()->getAttachment(address("bob"), kFaultFolder, message.uid, cell->part());
        ASSERT_TRUE(path);
        std::ifstream in(*path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), kBytes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            wrong += bytes[i] != "ABC"[i % 3] ? 1 : 0;
        EXPECT_EQ(wrong, 0u);

        // Gone again, for the next case.
        ASSERT_TRUE(foundation::FileManager::defaultManager().removeItem(*path).ok());
        nav_->popViewController(false);
        settle();
        viewer_.reset();
    }
}

}  // namespace
}  // namespace mailuitest
