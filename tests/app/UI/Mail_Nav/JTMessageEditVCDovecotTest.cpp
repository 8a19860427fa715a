// The composer against Dovecot and the SMTP stand-in, driven as a user would: a new mail with
// Cc, Bcc and a chosen suggestion (the server's data without Bcc, the INBOX and Sent copies),
// an address typed and sent without Return,
// a reply and a forward marking their source on the server, a forward's attachments packaged
// from the cache and by download, refusals keeping the input, and drafts saved, replaced (the
// new copy stored before the old one goes) and sent.
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/Mail_Nav/engine/MailEngineDovecotSupport.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/DovecotSmtp.h"
#include "testservers/proxy/FaultProxy.h"
#include "testservers/smtp/SmtpServer.h"

#include <algorithm>
#include <chrono>

namespace mailtest {
namespace {

using testsupport::DovecotServer;
using Kind = MailComposeRequest::Kind;
using Row = mailcompose::RecipientRow;

// Drives the composer by taps and typed text against a running Dovecot and SMTP server, then
// checks the outcome in the toast, in the transactions the SMTP server recorded and in folders and
// flags read back from Dovecot. The fixture signs bob in, loads his folders and makes a key
// window; a test then calls open() with a request, fills in rows and subject, and taps a bar
// button. Engine results arrive as posts gathered in posted_, which is cleared wherever an earlier
// post of the same kind could be taken for a new one. Delays of the UI pass on clock_, while
// changes on the server are polled in real time through waitForServer().
class ComposerDovecotTest : public DovecotEngineTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because dovecot_ belongs to it and is dereferenced just
        // below.
        DovecotEngineTest::SetUp();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        // Set before signIn(), since the clients made at sign-in take their SMTP host from these
        // settings. The link-cut test changes the host later and has to sign in again for the same
        // reason.
        MailServiceSettings::current().smtpHost
            = MailHostOverride { "127.0.0.1", smtp_->tlsPort(), mail::ConnectionKind::Tls };
        // Tests assert exact sizes, such as one draft or one Sent copy, so both folders have to
        // start empty. INBOX is not reset here, so tests compare it with a count taken beforehand
        // or look at its last UID.
        for (const char* folder : { "Drafts", "Sent Messages" })
            freshFolder("bob", folder);
        ASSERT_TRUE(signIn("bob"));
        engine_->loadAllFolder(bob_);
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
        // Drops the posts of sign-in and folder loading, so that posted_ begins with what the test
        // itself causes.
        posted_.clear();

        // Fixed before the window is made, since the window is given no frame of its own.
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The current alert is reached through a static call, so one left open by a test that
        // stopped at a failed ASSERT would still be there for the next test, and some tests check
        // that there is none.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        Alert::dismissLoadingView();
        // The fixture's hold on the screen, the navigation controller and the window ends before
        // the base fixture is torn down. The SMTP server goes last, after everything that may
        // still be talking to it.
        screen_.reset();
        nav_.reset();
        window_.reset();
        ui::Application::reset();
        // The override is static and would otherwise carry over into later tests of the same
        // process.
        foundation::Reachability::setStatusOverride(std::nullopt);
        DovecotEngineTest::TearDown();
        smtp_.reset();
    }

    // Shows a composer for `request`, whose userName is overwritten with bob's address, so callers
    // leave it unset. The composer is pushed above an empty controller, which gives it something
    // to return to when it leaves. A second call in one test builds a new stack and replaces the
    // composer held in screen_.
    void open(MailComposeRequest request)
    {
        request.userName = bob_;
        auto below = std::make_shared<ui::ViewController>();
        nav_ = ui::NavigationController::create(below);
        window_->setRootViewController(nav_);
        screen_ = std::dynamic_pointer_cast<JTMessageEditVC>(mailroutes::makeComposer(request));
        ASSERT_TRUE(screen_);
        nav_->pushViewController(screen_, false);
        window_->layoutIfNeeded();
        // Lets the work that opening has scheduled run before the test touches a field.
        clock_->runUntilIdle();
    }
    // Types `address` into the row's field and presses Return.
    void addRecipient(Row row, const std::string& address)
    {
        // The tap gives the row's field the focus. Typing and Return are sent to the window, so
        // they reach whichever field has it.
        ASSERT_TRUE(ui::drive::tap(*screen_->textField(row)));
        ASSERT_TRUE(ui::drive::typeText(*window_, address));
        ASSERT_TRUE(window_->pressReturnKey());
    }
    // Adds to the text already in the field and does not replace it: in the draft test " v2" turns
    // "回复：plan" into "回复：plan v2". The focus is dropped afterwards, so the subject is no longer
    // being edited when a bar button is tapped.
    void typeSubject(const std::string& subject)
    {
        ASSERT_TRUE(ui::drive::tap(*screen_->titleTextField()));
        ASSERT_TRUE(ui::drive::typeText(*window_, subject));
        window_->makeFirstResponder(nullptr);
    }
    // Gives an empty string when no toast label is up, so the polling conditions can compare texts
    // without a null check.
    [[nodiscard]] std::string boxText() const
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }
    // Taps "发送" and waits for the toast that ends the send.
    [[nodiscard]] bool sendAndWait()
    {
        if (!ui::drive::tap(*screen_->rightBarButton()))
            return false;
        // True means that the send has ended, not that it succeeded: the success text, any text
        // with "失败" and the unknown-address text all stop the wait. Callers therefore compare
        // boxText() themselves. A progress text such as "发送邮件..." matches none of them and the
        // wait goes on.
        return waitFor(
            [&] {
                return boxText() == "发送成功!" || boxText().find("失败") != std::string::npos
                    || boxText() == "该邮箱地址不存在！";
            },
            120);
    }
    // screen_ keeps the composer alive after it has been popped, so its state can still be read
    // when this is false.
    [[nodiscard]] bool onScreen() const { return nav_->topViewController() == screen_; }
    // The message of `user`'s folder with `uid` as the engine lists it.
    [[nodiscard]] std::optional<mail::ImapMessage> fetched(
        const std::string& folder, std::uint32_t uid)
    {
        auto uids = dovecot_->uids("bob", folder);
        if (!uids)
            return std::nullopt;
        auto at = std::find(uids->begin(), uids->end(), uid);
        if (at == uids->end())
            return std::nullopt;
        // Without this, the success or failure post of an earlier fetch would end the wait below
        // at once.
        posted_.clear();
        // The engine is asked by position, not by UID. With UIDs 3, 7 and 9 in the folder and 7
        // wanted, `at - begin` is 1, and one message is loaded from there. This holds as long as
        // the engine's view of the folder agrees with the list just read from the server.
        engine_->loadMessage(bob_, folder, at - uids->begin(), 1);
        // As long as the server waits below: beside the whole suite on two loaded cores one fetch
        // went unanswered past 30 s.
        if (!waitFor(
                [&] {
                    return postCount(mailntf::kFetchMessageSuccess)
                        + postCount(mailntf::kFetchMessageFail)
                        > 0;
                },
                60)) {
            // ASSERT macros work only in functions returning void, so the reason is recorded here
            // and the empty result stops the caller at its own ASSERT.
            ADD_FAILURE() << "the engine answered the fetch neither way";
            return std::nullopt;
        }
        if (postCount(mailntf::kFetchMessageFail) > 0) {
            ADD_FAILURE() << "the engine's fetch of the source failed";
            return std::nullopt;
        }
        auto page = unboxedList<mail::ImapMessage>(
            last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
        if (page.size() != 1)
            return std::nullopt;
        return page[0];
    }
    // Waits until doveadm sees `done` (checked every tenth of a second of real time).
    [[nodiscard]] bool waitForServer(const std::function<bool()>& done)
    {
        // waitFor() may call its condition far more often than a server query is worth, so between
        // queries the last answer is repeated. `next` starts at the present, which makes the first
        // call query at once.
        auto next = std::chrono::steady_clock::now();
        bool last = false;
        return waitFor(
            [&] {
                if (std::chrono::steady_clock::now() < next)
                    return last;
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                last = done();
                return last;
            },
            60);
    }
    // Also false when the flags can't be read. A check that a flag is absent therefore says
    // something only beside a check that another flag is present on the same message, as the reply
    // and forward tests have it.
    [[nodiscard]] bool hasFlag(
        const std::string& folder, std::uint32_t uid, const std::string& flag)
    {
        auto f = dovecot_->flags("bob", folder, uid);
        return f && std::find(f->begin(), f->end(), flag) != f->end();
    }
    // A folder that can't be read counts as empty.
    [[nodiscard]] std::vector<std::uint32_t> uids(
        const std::string& user, const std::string& folder)
    {
        return dovecot_->uids(user, folder).value_or(std::vector<std::uint32_t> {});
    }

    const std::string bob_ = DovecotServer::address("bob");
    std::unique_ptr<smtpserver::SmtpServer> smtp_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageEditVC> screen_;
};

TEST_F(ComposerDovecotTest, NewMailWithCcBccAndASuggestionIsSentAndFiled)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    auto carol = std::make_shared<JTContacter>();
    carol->contacterID = "7";
    carol->corpID = 12;
    carol->name = "卡萝";
    // Typed below as "kaluo", so the match has to ignore case. Neither the name nor the address
    // contains these letters, so the suggestion can only come from the pinyin.
    carol->pinYin = "KaLuo";
    carol->email = "carol@orbalt.test";
    ASSERT_TRUE(store->updateLocalContactData({ carol }));
    const std::size_t inboxBefore = uids("alice", "INBOX").size();

    open({});
    addRecipient(Row::To, "alice@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::Cc)));
    ASSERT_TRUE(ui::drive::typeText(*window_, "kaluo"));
    ASSERT_EQ(screen_->searchArray().size(), 1u);
    // The table gets a layout pass after the search so that it has a cell for the new row.
    window_->layoutIfNeeded();
    auto suggestion = screen_->searchTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(suggestion);
    ASSERT_TRUE(ui::drive::tap(*suggestion));
    addRecipient(Row::Bcc, "dave@orbalt.test");
    typeSubject("周会 notes");
    // The tag shows the contact's name; the address behind it is checked through the SMTP
    // recipients below.
    EXPECT_EQ(screen_->tagButtons(Row::Cc).at(0)->currentTitle(), "卡萝");

    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(boxText(), "发送成功!");
    // Filing the Sent copy is a step of its own beside the SMTP delivery, so its post is awaited
    // before the folder is read.
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageSuccess));
    // Moves the UI clock past the delay between the success toast and the composer's leaving.
    clock_->runFor(1.5);
    settle();
    EXPECT_FALSE(onScreen());

    auto transactions = smtp_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    const auto& t = transactions.back();
    EXPECT_EQ(t.mailFrom, "bob@orbalt.test");
    // The envelope lists the rows in the order To, Cc, Bcc. It is the one place where the server
    // may learn of dave.
    EXPECT_EQ(t.recipients,
        (std::vector<std::string> {
            "alice@orbalt.test", "carol@orbalt.test", "dave@orbalt.test" }));
    // The leading line break limits the match to the start of a header line. The next check is
    // wider: the Bcc address may not turn up anywhere else in the data either.
    EXPECT_EQ(t.data.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(t.data.find("dave@orbalt.test"), std::string::npos);
    auto parsedData = mail::MessageParser::parse(t.data);
    ASSERT_TRUE(parsedData.ok());
    EXPECT_NE(parsedData.value().plainTextBodyRendering().find("发自「Orbalt」客户端"),
        std::string::npos);

    auto inbox = uids("alice", "INBOX");
    ASSERT_EQ(inbox.size(), inboxBefore + 1);
    auto delivered = dovecot_->messageData("alice", "INBOX", inbox.back());
    ASSERT_TRUE(delivered);
    EXPECT_EQ(mail::MessageHeader::parse(*delivered).subject, "周会 notes");
    auto sent = uids("bob", "Sent Messages");
    ASSERT_EQ(sent.size(), 1u);
    auto copy = dovecot_->messageData("bob", "Sent Messages", sent[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->find("dave@orbalt.test"), std::string::npos);  // the Sent copy keeps Bcc
    EXPECT_TRUE(hasFlag("Sent Messages", sent[0], "\\Seen"));  // his own copy is no news to him
}

TEST_F(ComposerDovecotTest, AnAddressTypedWithoutReturnIsSentTo)
{
    const std::size_t inboxBefore = uids("alice", "INBOX").size();
    open({});
    typeSubject("typed, not returned");
    // The address typed last, its field still being edited when "发送" is tapped.
    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window_, "alice@orbalt.test"));
    ASSERT_TRUE(sendAndWait());
    // The send has to turn the text still in the field into a recipient. Text that is no address
    // would bring up an alert, as the draft test below shows.
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_EQ(boxText(), "发送成功!");

    auto transactions = smtp_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions.back().recipients, std::vector<std::string> { "alice@orbalt.test" });
    ASSERT_TRUE(waitForServer([&] { return uids("alice", "INBOX").size() == inboxBefore + 1; }));
    auto delivered = dovecot_->messageData("alice", "INBOX", uids("alice", "INBOX").back());
    ASSERT_TRUE(delivered);
    auto header = mail::MessageHeader::parse(*delivered);
    EXPECT_EQ(header.subject, "typed, not returned");
    ASSERT_EQ(header.to.size(), 1u);
    EXPECT_EQ(header.to[0].mailbox, "alice@orbalt.test");
}

TEST_F(ComposerDovecotTest, ADraftKeepsTheAddressStillBeingTyped)
{
    open({});
    typeSubject("typed draft");
    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window_, "alice@orbalt"));
    // Not an address yet: the user is told and nothing is saved or lost.
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    clock_->runUntilIdle();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "地址输入有误");
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(screen_->textField(Row::To)->text(), "alice@orbalt");

    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window_, ".test"));
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    clock_->runFor(JTMessageEditVC::kLeaveSeconds);
    EXPECT_FALSE(onScreen());
    // The composer has left by now; the save goes on in the engine and its end is known only by
    // this post.
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageSuccess));
    auto drafts = uids("bob", "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    auto saved = dovecot_->messageData("bob", "Drafts", drafts[0]);
    ASSERT_TRUE(saved);
    auto header = mail::MessageHeader::parse(*saved);
    EXPECT_EQ(header.subject, "typed draft");
    ASSERT_EQ(header.to.size(), 1u);
    EXPECT_EQ(header.to[0].mailbox, "alice@orbalt.test");
}

TEST_F(ComposerDovecotTest, ReplyMarksTheSourceAnswered)
{
    auto uid = dovecot_->saveMessage("bob", "INBOX",
        "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test, Carol <carol@orbalt.test>\r\n"
        "Subject: lunch\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\n"
        "Message-ID: <lunch@orbalt.test>\r\n\r\nwhere?\r\n");
    ASSERT_TRUE(uid);
    auto source = fetched("INBOX", *uid);
    ASSERT_TRUE(source);
    MailComposeRequest r;
    r.kind = Kind::ReplyAll;
    r.folderPath = "INBOX";
    r.message = *source;
    open(r);
    // The source's text arrives after the composer has opened, so the quote is awaited before the
    // body is compared.
    ASSERT_TRUE(
        waitFor([&] { return screen_->bodyView()->text().find("where?") != std::string::npos; }));
    EXPECT_EQ(screen_->recipients().addresses(Row::To).size(), 2u);  // Alice and Carol, not bob
    EXPECT_EQ(screen_->titleTextField()->text(), "回复：lunch");
    const std::string body = screen_->bodyView()->text();
    // Empty lines to write in come first, then the signature, then the quoted mail.
    EXPECT_TRUE(body.starts_with("\n\n\n发自「Orbalt」客户端\n\n--------------------原始邮件"));
    // People are quoted by display name where the source gives one and by address otherwise: Alice
    // and Carol have names, bob has none.
    EXPECT_NE(body.find("发件人: Alice\n收件人: bob@orbalt.test; Carol; \n"), std::string::npos);

    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(boxText(), "发送成功!");
    // The flag may reach the server after the success toast, so it is polled. The check for the
    // other flag comes after it, when the marking is known to be done.
    EXPECT_TRUE(waitForServer([&] { return hasFlag("INBOX", *uid, "\\Answered"); }));
    EXPECT_FALSE(hasFlag("INBOX", *uid, "$Forwarded"));
}

TEST_F(ComposerDovecotTest, ForwardPackagesAttachmentsFromTheCacheAndByDownload)
{
    auto uid
        = dovecot_->saveMessage("bob", "INBOX", richMessage("bob@orbalt.test", "rich@orbalt.test"));
    ASSERT_TRUE(uid);
    auto source = fetched("INBOX", *uid);
    ASSERT_TRUE(source);
    auto parts = source->attachments();
    ASSERT_EQ(parts.size(), 2u);
    // The first is in the cache already; the second must be downloaded.
    std::optional<std::optional<foundation::Error>> cached;
    // Two levels of optional keep two answers apart: an empty outer one means the callback has not
    // run yet, an empty inner one that it ran without an error.
    engine_->loadAttachment(
        bob_, "INBOX", *uid, *parts[0], [&](std::optional<foundation::Error> e) { cached = e; });
    ASSERT_TRUE(waitFor([&] { return cached.has_value(); }));
    ASSERT_FALSE(*cached);

    MailComposeRequest r;
    r.kind = Kind::Forward;
    r.folderPath = "INBOX";
    r.message = *source;
    open(r);
    ASSERT_TRUE(screen_->attachmentBtn());
    EXPECT_EQ(screen_->attachmentBtn()->currentTitle(), "2个附件");
    addRecipient(Row::To, "alice@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    // Read straight after the tap, with no clock run between, so the packaging text has to be up
    // at once. The test taps the button itself because sendAndWait() would pass over this text.
    EXPECT_EQ(boxText(), "正在打包附件...");
    ASSERT_TRUE(waitFor([&] { return boxText() == "发送成功!"; }, 120));
    ASSERT_EQ(screen_->attachmentArray().size(), 2u);

    auto delivered = dovecot_->messageData("alice", "INBOX", uids("alice", "INBOX").back());
    ASSERT_TRUE(delivered);
    auto parsed = mail::MessageParser::parse(*delivered);
    ASSERT_TRUE(parsed.ok());
    auto sentParts = parsed.value().attachments();
    ASSERT_EQ(sentParts.size(), 2u);
    std::vector<std::string> names { sentParts[0]->filename, sentParts[1]->filename };
    // Sorted so that the check does not depend on whether the cached or the downloaded part went
    // in first. The comparison is by bytes, which puts the ASCII "x.bin" before the Chinese name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "x.bin", "附件.txt" }));
    EXPECT_TRUE(waitForServer([&] { return hasFlag("INBOX", *uid, "$Forwarded"); }));
    EXPECT_FALSE(hasFlag("INBOX", *uid, "\\Answered"));
}

TEST_F(ComposerDovecotTest, ForwardedPartsKeepTheirTypeParameters)
{
    const std::string minutes = "会议纪要：周一 9:00\r\n";
    const std::string invite = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n";
    // A body text and two attachments. The text file holds Chinese in base64, so losing its
    // charset would make it unreadable; the calendar part is sent unencoded and carries `method`
    // as a parameter of its type.
    auto uid = dovecot_->saveMessage("bob", "INBOX",
        "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: minutes\r\n"
        "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsee attached\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8; name=\"minutes.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"minutes.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n"
            + foundation::Base64::encode(minutes)
            + "\r\n--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8; "
              "name=\"invite.ics\"\r\nContent-Disposition: attachment; filename=\"invite.ics\"\r\n"
              "\r\n"
            + invite + "\r\n--b--\r\n");
    ASSERT_TRUE(uid);
    auto source = fetched("INBOX", *uid);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->attachments().size(), 2u);

    MailComposeRequest r;
    r.kind = Kind::Forward;
    r.folderPath = "INBOX";
    r.message = *source;
    open(r);
    addRecipient(Row::To, "alice@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(waitFor([&] { return boxText() == "发送成功!"; }, 120));

    // What the SMTP server received.
    auto transactions = smtp_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    auto parsed = mail::MessageParser::parse(transactions.back().data);
    ASSERT_TRUE(parsed.ok());
    auto sent = parsed.value().attachments();
    ASSERT_EQ(sent.size(), 2u);
    // Ordering by filename puts "invite.ics" at 0 and "minutes.txt" at 1, whichever was packaged
    // first.
    std::sort(sent.begin(), sent.end(),
        [](const mail::Part* a, const mail::Part* b) { return a->filename < b->filename; });
    EXPECT_EQ(sent[0]->filename, "invite.ics");
    EXPECT_EQ(sent[0]->mimeType, "text/calendar");
    EXPECT_EQ(sent[0]->charset, "utf-8");
    // The source's type line carries method, charset and name, yet only method is expected here:
    // charset has its own field, checked above, and the name is checked as the filename.
    EXPECT_EQ(sent[0]->typeParameters,
        (std::vector<std::pair<std::string, std::string>> { { "method", "REQUEST" } }));
    // In MIME the line break before a boundary belongs to the boundary. `invite` ends in a break
    // of its own and the source adds another, so the text comes back with just its own.
    EXPECT_EQ(sent[0]->data, invite);
    EXPECT_EQ(sent[1]->filename, "minutes.txt");
    EXPECT_EQ(sent[1]->mimeType, "text/plain");
    EXPECT_EQ(sent[1]->charset, "utf-8");
    EXPECT_EQ(sent[1]->data, minutes);
}

TEST_F(ComposerDovecotTest, ForwardWithEveryAttachmentUntickedGoesWithout)
{
    auto uid
        = dovecot_->saveMessage("bob", "INBOX", richMessage("bob@orbalt.test", "r2@orbalt.test"));
    ASSERT_TRUE(uid);
    auto source = fetched("INBOX", *uid);
    ASSERT_TRUE(source);
    MailComposeRequest r;
    r.kind = Kind::Forward;
    r.folderPath = "INBOX";
    r.message = *source;
    open(r);
    // The selection is edited in place through the pointer, so the screen has to be told of the
    // change before its button shows the new count.
    screen_->selectAttachmentArray()->clear();
    screen_->selectAttachmentArrayChanged();
    EXPECT_EQ(screen_->attachmentBtn()->currentTitle(), "0个附件");
    addRecipient(Row::To, "alice@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    EXPECT_EQ(boxText(), "发送邮件...");  // no packaging
    ASSERT_TRUE(waitFor([&] { return boxText() == "发送成功!"; }, 120));
    EXPECT_TRUE(screen_->attachmentArray().empty());
    auto delivered = dovecot_->messageData("alice", "INBOX", uids("alice", "INBOX").back());
    ASSERT_TRUE(delivered);
    auto parsed = mail::MessageParser::parse(*delivered);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.value().attachments().empty());
}

TEST_F(ComposerDovecotTest, RefusedSendsKeepTheInput)
{
    struct Case {
        const char* name;
        std::function<void(smtpserver::SmtpServer&)> script;
        const char* text;
    };
    for (const Case& c :
        std::vector<Case> {
            { "RecipientRefused", [](auto& s) { s.refuseRecipient("alice@orbalt.test"); },
                "该邮箱地址不存在！" },
            { "ServerClosing", [](auto& s) { s.failAt(smtpserver::Step::MailFrom); }, "发送失败!" },
        }) {
        SCOPED_TRACE(c.name);
        // Removes the failure scripted by the case before, so that each case runs with its own
        // alone.
        smtp_->clearScript();
        c.script(*smtp_);
        open({});
        addRecipient(Row::To, "alice@orbalt.test");
        typeSubject("kept");
        ASSERT_TRUE(sendAndWait());
        EXPECT_EQ(boxText(), c.text);
        // As long as the successful send above needs to leave the screen, so a composer still on
        // top afterwards has really stayed.
        clock_->runFor(1.5);
        settle();
        EXPECT_TRUE(onScreen());
        EXPECT_EQ(screen_->recipients().addresses(Row::To).size(), 1u);
        EXPECT_EQ(screen_->titleTextField()->text(), "kept");
    }
    // Nothing is filed for a refused send, so the folder is as empty as SetUp() left it.
    EXPECT_TRUE(uids("bob", "Sent Messages").empty());
}

TEST_F(ComposerDovecotTest, DraftIsSavedReplacedAndSent)
{
    // An untouched reply is worth saving: its To and subject are filled in.
    auto source = dovecot_->saveMessage("bob", "INBOX",
        "From: alice@orbalt.test\r\nTo: bob@orbalt.test\r\nSubject: plan\r\n\r\nok\r\n");
    ASSERT_TRUE(source);
    auto message = fetched("INBOX", *source);
    ASSERT_TRUE(message);
    MailComposeRequest reply;
    reply.kind = Kind::Reply;
    reply.folderPath = "INBOX";
    reply.message = *message;
    open(reply);
    ASSERT_TRUE(
        waitFor([&] { return screen_->bodyView()->text().find("ok") != std::string::npos; }));
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    clock_->runFor(JTMessageEditVC::kLeaveSeconds);
    EXPECT_FALSE(onScreen());  // left at once, no waiting for the server
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageSuccess));
    auto drafts = uids("bob", "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    const std::uint32_t first = drafts[0];
    EXPECT_TRUE(hasFlag("Drafts", first, "\\Draft"));
    auto saved = dovecot_->messageData("bob", "Drafts", first);
    ASSERT_TRUE(saved);
    // The draft is stored without a From header.
    EXPECT_FALSE(mail::MessageHeader::parse(*saved).from.has_value());
    EXPECT_EQ(mail::MessageHeader::parse(*saved).subject, "回复：plan");

    // Opened again and saved: a new UID, and the old copy goes only after it is stored.
    auto draft = fetched("Drafts", first);
    ASSERT_TRUE(draft);
    MailComposeRequest edit;
    edit.kind = Kind::Draft;
    edit.folderPath = "Drafts";
    edit.message = *draft;
    open(edit);
    EXPECT_EQ(screen_->title(), "编辑邮件");
    ASSERT_TRUE(waitFor([&] { return !screen_->bodyView()->text().empty(); }));
    // A draft's body comes back without a second quote header.
    const std::string body = screen_->bodyView()->text();
    ASSERT_NE(body.find("原始邮件"), std::string::npos);
    // The first and the last occurrence are at the same place only if there is exactly one; the
    // check before rules out that both searches found nothing.
    EXPECT_EQ(body.find("原始邮件"), body.rfind("原始邮件"));
    EXPECT_NE(body.find("ok"), std::string::npos);
    typeSubject(" v2");
    // From here on posted_ holds what this save causes, so the order read below is its own.
    posted_.clear();
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    // The deletion is the later of the two expected posts, so the other must be in the list by
    // then.
    ASSERT_TRUE(waitForPost(mailntf::kDeleteMessageSuccess));
    std::vector<std::string> order;
    for (const auto& n : posted_) {
        if (n.name == mailntf::kAddMessageSuccess || n.name == mailntf::kDeleteMessageSuccess)
            order.push_back(n.name);
    }
    // In the opposite order, a failed append after the deletion would leave the user with no draft
    // at all.
    EXPECT_EQ(order,
        (std::vector<std::string> { mailntf::kAddMessageSuccess, mailntf::kDeleteMessageSuccess }));
    EXPECT_TRUE(waitForServer([&] { return uids("bob", "Drafts").size() == 1; }));
    drafts = uids("bob", "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    // IMAP gives out rising UIDs within a folder, so a greater one shows a newly stored message.
    EXPECT_GT(drafts[0], first);
    saved = dovecot_->messageData("bob", "Drafts", drafts[0]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mail::MessageHeader::parse(*saved).subject, "回复：plan v2");

    // Sent, it leaves Drafts. The session that appended and expunged reads the new draft.
    draft = fetched("Drafts", drafts[0]);
    ASSERT_TRUE(draft);
    // fetched() asks by position, so this shows that the engine's session has the new draft there
    // and not the one just deleted.
    ASSERT_EQ(draft->uid, drafts[0]);
    edit.message = *draft;
    open(edit);
    ASSERT_TRUE(waitFor([&] { return !screen_->bodyView()->text().empty(); }));
    posted_.clear();
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(boxText(), "发送成功!");
    // Checked without waiting: the post has to be there by the time the success toast is seen.
    ASSERT_NE(last(mailntf::kDeleteMessageSuccess), nullptr);  // the list drops the row at once
    EXPECT_TRUE(waitForServer([&] { return uids("bob", "Drafts").empty(); }));
}

TEST_F(ComposerDovecotTest, LinkCutDuringASendFailsAndTheNextTapDeliversOneCopy)
{
    // Stands between the SMTP client and the server's TLS port and passes the encrypted bytes on,
    // so it can break the link without either end taking part.
    faultproxy::FaultProxy proxy("127.0.0.1", smtp_->tlsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().smtpHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("bob"));  // clients made now go through the proxy
    engine_->loadAllFolder(bob_);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    const std::size_t inboxBefore = uids("alice", "INBOX").size();

    open({});
    addRecipient(Row::To, "alice@orbalt.test");
    typeSubject("cut once");
    // A body big enough that the cut falls inside the message data.
    screen_->bodyView()->insertText(std::string(200 * 1024, 'x'));
    // The body alone is 204,800 bytes and the cut comes after 65,536 bytes towards the server, so
    // the handshake and the envelope are through while most of the text is not.
    proxy.cutAfterBytes(faultproxy::Direction::ToServer, 64 * 1024);
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(boxText(), "发送失败!");
    // Shows that the failure came from the planned cut, and that there was just one.
    EXPECT_EQ(proxy.byteCutsDone(), 1u);
    // Lets the failure toast go. sendAndWait() takes any text with "失败" for the end of a send, so
    // a toast still up would end the second wait before that send was done.
    clock_->runFor(1.5);
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(screen_->titleTextField()->text(), "cut once");

    // Sent from the same composer with nothing typed again, so recipient, subject and body must
    // all have survived the failure.
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(boxText(), "发送成功!");
    auto inbox = uids("alice", "INBOX");
    ASSERT_EQ(inbox.size(), inboxBefore + 1);
    std::size_t delivered = 0;
    // The broken attempt may be on record as well, so only transactions answered with 250, SMTP's
    // reply for success, count as delivered.
    for (const auto& t : smtp_->transactions())
        delivered += t.reply == 250 ? 1 : 0;
    EXPECT_EQ(delivered, 1u);
}

TEST_F(ComposerDovecotTest, UntouchedNewMailIsNotSaved)
{
    open({});
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    // The signature that a new mail starts with does not count as an edit, so there is nothing to
    // save yet.
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "没有任何编辑");
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    EXPECT_TRUE(onScreen());
    // One recipient makes it worth saving.
    addRecipient(Row::Bcc, "dave@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageSuccess));
    EXPECT_EQ(uids("bob", "Drafts").size(), 1u);
}

}  // namespace
}  // namespace mailtest
