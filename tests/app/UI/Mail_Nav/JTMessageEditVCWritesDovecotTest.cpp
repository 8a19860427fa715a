// The composer's writes against Dovecot and the SMTP stand-in, driven as a user would: a draft
// opened again is replaced in the folder it came from and nothing else in another drafts
// folder is touched; new drafts and Sent copies go to the folders the server flags; a long send
// finishes, and its box closes, though the account is opened again meanwhile; an append the
// server refuses is told.
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageHeader.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/NavigationController.h"
#include "testservers/proxy/FaultProxy.h"

#include <algorithm>
#include <random>

namespace mailuitest {
namespace {

using Row = mailcompose::RecipientRow;
using Kind = MailComposeRequest::Kind;

// Runs the mail composer inside a test window and judges it by what the server then holds. The
// fixture gives dave fresh folders, signInDave() must come before open(), and open() puts a new
// composer on a new navigation stack kept in nav_ and screen_. The typing and saving helpers then
// act on that screen_. Results are read back by asking dovecot_ directly, not the engine that did
// the writing, while boxes, alerts and posts show what the user was told. Server work is awaited
// with waitFor and waitForServer; the screen's own delays are passed with clock_->runFor.
class JTMessageEditVCWritesDovecotTest : public MailUiDovecotTest {
protected:
    void SetUp() override
    {
        MailUiDovecotTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the loop would go on to use a server that may not have started.
        if (HasFatalFailure())
            return;
        for (const char* folder : kFolders)
            freshFolder("dave", folder);
    }
    void TearDown() override
    {
        // The composer and its stack are released while the base fixture still stands. The folders
        // go last, after the base has been torn down, and dovecot_ is tested because the base may
        // have failed before it was set.
        screen_.reset();
        nav_.reset();
        MailUiDovecotTest::TearDown();
        if (dovecot_ && dovecot_->isRunning()) {
            // removeFolder answers with an error text, empty on success. The refused-append test
            // has deleted two of these folders itself, and the empty answer is expected for them
            // too. EXPECT lets the loop go on to the remaining folders after a failure.
            for (const char* folder : kFolders)
                EXPECT_EQ(dovecot_->removeFolder("dave", folder), "");
        }
    }

    // dave signed in with his folder list loaded, as the home screen leaves it.
    void signInDave()
    {
        ASSERT_TRUE(signInMail("dave"));
        // Taken before the request, so the wait needs a new post. The replace test signs in twice,
        // and in its second round the first round's post is still counted.
        const std::size_t before = postCount(mailntf::kLoadAllFolderSuccess);
        engine()->loadAllFolder(dave_);
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess, before + 1));
    }
    void open(MailComposeRequest request)
    {
        // The request is taken by value so that the account can be filled in here; a test passes
        // {} for a new message.
        request.userName = dave_;
        // A plain root controller lies under the composer, so leaving has a screen to go back to
        // and onScreen() can tell the two apart.
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav_);
        screen_ = std::dynamic_pointer_cast<JTMessageEditVC>(mailroutes::makeComposer(request));
        ASSERT_TRUE(screen_);
        nav_->pushViewController(screen_, false);
        window_->layoutIfNeeded();
        settle();
    }
    void addRecipient(const std::string& address)
    {
        // The text is typed into the window, not into a field, so the tap that moves the focus has
        // to come first.
        ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::To)));
        ASSERT_TRUE(ui::drive::typeText(*window_, address));
        ASSERT_TRUE(window_->pressReturnKey());
    }
    void typeSubject(const std::string& subject)
    {
        ASSERT_TRUE(ui::drive::tap(*screen_->titleTextField()));
        ASSERT_TRUE(ui::drive::typeText(*window_, subject));
        // Ends editing in the subject field, so that no field has the focus when the next helper
        // acts.
        window_->makeFirstResponder(nullptr);
    }
    void saveDraft()
    {
        ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
        ASSERT_TRUE(ui::drive::tapButton(*window_, "保存草稿"));
    }
    // screen_ keeps the composer object alive after it has left, so this compares it with the top
    // of the stack instead of asking whether it still exists.
    [[nodiscard]] bool onScreen() const { return nav_ && nav_->topViewController() == screen_; }
    // The header of `uid` in `folder` as the list fetches it.
    [[nodiscard]] std::optional<mail::ImapMessage> fetched(
        const std::string& folder, std::uint32_t uid)
    {
        // Counted before loadMessage, so that an earlier fetch, perhaps of another folder, isn't
        // taken for this one. The result is empty both when the wait runs out and when the list
        // lacks the UID.
        const std::size_t before = postCount(mailntf::kFetchMessageSuccess);
        engine()->loadMessage(dave_, folder, 0, 0);
        if (!waitForPost(mailntf::kFetchMessageSuccess, before + 1))
            return std::nullopt;
        for (const auto& m : unboxedList<mail::ImapMessage>(
                 lastPost(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])) {
            if (m.uid == uid)
                return m;
        }
        return std::nullopt;
    }
    [[nodiscard]] std::vector<std::uint32_t> uids(const std::string& folder)
    {
        // A query without a value gives an empty list, so a poll for one message simply asks
        // again.
        return dovecot_->uids("dave", folder).value_or(std::vector<std::uint32_t> {});
    }
    [[nodiscard]] std::string subject(const std::string& folder, std::uint32_t uid)
    {
        auto data = dovecot_->messageData("dave", folder, uid);
        // The placeholder makes a lost message show up as a readable mismatch in the comparison,
        // where dereferencing an empty value would be undefined.
        return data ? mail::MessageHeader::parse(*data).subject : std::string("(gone)");
    }
    // Waits until doveadm sees `done`, asking it every tenth of a second of real time.
    [[nodiscard]] bool waitForServer(const std::function<bool()>& done)
    {
        // Starting at the present moment lets the first call ask the server without delay.
        auto next = std::chrono::steady_clock::now();
        bool last = false;
        return waitFor(
            [&] {
                if (std::chrono::steady_clock::now() < next)
                    return last;
                // Set before the query runs, so the query's own time counts toward the interval:
                // one that takes 250 ms is followed by the next at once, one that takes 20 ms by a
                // pause of about 80 ms. Between queries the last answer is repeated.
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                last = done();
                return last;
            },
            60);
    }

    // Brouillons and Envoyes are where drafts and Sent copies are expected. Drafts, Archive/Drafts
    // and Sent Messages have likelier names and must stay empty when a new message is filed.
    // Forwarded holds the source of the long send. A folder added here is also created and removed
    // by the fixture.
    static constexpr const char* kFolders[]
        = { "Drafts", "Archive/Drafts", "Brouillons", "Sent Messages", "Envoyes", "Forwarded" };
    const std::string dave_ = address("dave");
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageEditVC> screen_;
};

// Whichever of the two the folder list names first, a draft opened from one of them is
// replaced there, and the message with the same UID in the other stays.
TEST_F(JTMessageEditVCWritesDovecotTest, ADraftOpenedAgainIsReplacedInTheFolderItCameFrom)
{
    for (const auto& folders : { std::pair<std::string, std::string> { "Archive/Drafts", "Drafts" },
             std::pair<std::string, std::string> { "Drafts", "Archive/Drafts" } }) {
        const std::string& from = folders.first;
        const std::string& other = folders.second;
        SCOPED_TRACE(from);
        // The first round leaves its new draft and the unrelated message behind. Both folders
        // start anew so that the UIDs match again in the second round.
        freshFolder("dave", from);
        freshFolder("dave", other);
        auto unrelated = dovecot_->saveMessage("dave", other,
            "To: carol@orbalt.test\r\nSubject: unrelated\r\nMessage-ID: <u@orbalt.test>\r\n\r\n"
            "keep me\r\n");
        auto old = dovecot_->saveMessage("dave", from,
            "To: carol@orbalt.test\r\nSubject: plan\r\nMessage-ID: <d@orbalt.test>\r\n\r\n"
            "first words\r\n");
        ASSERT_TRUE(unrelated && old);
        // The test rests on this: with different UIDs, a removal sent to the wrong folder would
        // hit nothing and go unnoticed.
        ASSERT_EQ(*unrelated, *old);  // the same UID in both folders
        signInDave();
        auto draft = fetched(from, *old);
        ASSERT_TRUE(draft);

        MailComposeRequest request;
        request.kind = Kind::Draft;
        request.folderPath = from;
        request.message = *draft;
        open(request);
        // The old text arrives from the server after the screen is shown; saving waits until it is
        // in place.
        ASSERT_TRUE(waitFor([&] { return !screen_->bodyView()->text().empty(); }));
        // Typed after the subject already there, so "plan" becomes "plan v2".
        typeSubject(" v2");
        saveDraft();
        clock_->runFor(JTMessageEditVC::kLeaveSeconds);
        EXPECT_FALSE(onScreen());
        ASSERT_TRUE(waitForServer([&] {
            auto left = uids(from);
            // A stored IMAP message can't be edited, so replacing means adding one and removing
            // the other. If the old UID is 1 and the new one 2, the lists {1} and {1, 2} keep the
            // wait going and {2} ends it.
            return left.size() == 1 && left[0] != *old;
        }));
        EXPECT_EQ(subject(from, uids(from)[0]), "plan v2");
        EXPECT_EQ(uids(other), std::vector<std::uint32_t> { *unrelated });
        EXPECT_EQ(subject(other, *unrelated), "unrelated");
    }
}

TEST_F(JTMessageEditVCWritesDovecotTest, DraftsAndSentCopiesGoToTheFoldersTheServerFlags)
{
    signInDave();
    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("flagged folders");
    saveDraft();
    // Waiting for the draft to arrive comes first; the checks that the other folders are empty
    // mean something only once it has been filed.
    ASSERT_TRUE(waitForServer([&] { return uids("Brouillons").size() == 1; }));
    EXPECT_EQ(subject("Brouillons", uids("Brouillons")[0]), "flagged folders");
    EXPECT_TRUE(uids("Drafts").empty());
    EXPECT_TRUE(uids("Archive/Drafts").empty());

    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("sent and filed");
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(waitFor([&] { return boxText() == "发送成功!"; }, 60));
    // The box reports the send. The Sent copy is a separate write to the IMAP server, so it gets a
    // wait of its own.
    ASSERT_TRUE(waitForServer([&] { return uids("Envoyes").size() == 1; }));
    EXPECT_EQ(subject("Envoyes", uids("Envoyes")[0]), "sent and filed");
    EXPECT_TRUE(uids("Sent Messages").empty());
}

// What the user wrote reaches a plain-text reader in its lines, and his own copies (the draft,
// the Sent copy) are filed read, so no unread dot marks them.
TEST_F(JTMessageEditVCWritesDovecotTest, OwnCopiesAreFiledReadAndTheTextPartKeepsTheLines)
{
    signInDave();
    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("three lines");
    ASSERT_TRUE(ui::drive::tap(*screen_->bodyView()));
    // The composer has already put its signature in the body. With the caret at 0 the typed lines
    // go in front of it, as the expected text below shows.
    screen_->bodyView()->setCaret(0);
    // An empty entry stands for the return key. One return between the first two lines starts a
    // new line; the two before the last leave one blank line between them.
    for (const char* line : { "第一行", "", "第二行", "", "", "第三段" }) {
        if (*line)
            ASSERT_TRUE(ui::drive::typeText(*window_, line));
        else
            ASSERT_TRUE(window_->pressReturnKey());
    }
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(waitFor([&] { return boxText() == "发送成功!"; }, 60));
    ASSERT_TRUE(waitForServer([&] { return uids("Envoyes").size() == 1; }));
    const std::uint32_t sent = uids("Envoyes")[0];
    ASSERT_TRUE(waitForServer([&] {
        auto f = dovecot_->flags("dave", "Envoyes", sent);
        return f && std::find(f->begin(), f->end(), "\\Seen") != f->end();
    }));

    auto data = dovecot_->messageData("dave", "Envoyes", sent);
    ASSERT_TRUE(data);
    auto parsed = mail::MessageParser::parse(*data);
    ASSERT_TRUE(parsed.ok());
    const mail::Part& root = parsed.value().mainPart();
    ASSERT_EQ(root.mimeType, "multipart/alternative");
    ASSERT_EQ(root.children.size(), 2u);
    // In multipart/alternative the plainest form comes first and the richest last, so the order of
    // the two parts matters to a reader.
    ASSERT_EQ(root.children[0].mimeType, "text/plain");
    ASSERT_EQ(root.children[1].mimeType, "text/html");
    const std::string text = root.children[0].data.value_or("");
    // One return has become one CRLF, and a blank line parts the text from the signature. What
    // follows the signature is left open.
    EXPECT_TRUE(text.starts_with("第一行\r\n第二行\r\n\r\n第三段\r\n\r\n发自「Orbalt」客户端"))
        << text;
    const std::string html = root.children[1].data.value_or("");
    EXPECT_NE(html.find("第一行<br>第二行<br><br>第三段"), std::string::npos) << html;

    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("kept for later");
    saveDraft();
    ASSERT_TRUE(waitForServer([&] { return uids("Brouillons").size() == 1; }));
    // The whole list is compared, so a further flag would fail too. It is read once without a
    // wait, so the flags must be on the draft by the time it appears in the folder.
    EXPECT_EQ(dovecot_->flags("dave", "Brouillons", uids("Brouillons")[0]),
        (std::vector<std::string> { "\\Draft", "\\Seen" }));
}

// A draft or a Sent copy whose folder went from the server after the list named it is refused
// there; the composer is gone by then, and the user is told in an alert that stays until
// answered, while what was written stays in the account's cache.
TEST_F(JTMessageEditVCWritesDovecotTest, AnAppendTheServerRefusesIsToldAfterTheComposerCloses)
{
    // Installed before the first write, so that it is in place when the failure is posted.
    mailwrites::installFailureAlert();
    signInDave();
    ASSERT_TRUE(dovecot_->deleteFolder("dave", "Brouillons"));
    ASSERT_TRUE(dovecot_->deleteFolder("dave", "Envoyes"));

    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("refused draft");
    saveDraft();
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageFail));
    settle();
    EXPECT_EQ(alertTitle(), mailwrites::kDraftFailedTitle);
    clock_->runFor(JTMessageEditVC::kLeaveSeconds);
    settle();
    EXPECT_FALSE(onScreen());
    // Runs well past the leave delay, to show that no timer closes the alert.
    clock_->runFor(60);
    settle();
    EXPECT_EQ(alertTitle(), mailwrites::kDraftFailedTitle);
    EXPECT_EQ(alertMessage(), mailwrites::kDraftKeptMessage);
    auto kept = engine()->keptMessages(dave_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(mail::MessageHeader::parse(kept[0].data).subject, "refused draft");
    // The first alert has to be answered, so that the title read further down belongs to the
    // second failure.
    ASSERT_TRUE(dismissAlert());

    open({});
    addRecipient("carol@orbalt.test");
    typeSubject("sent, not filed");
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    // Posts add up over the test, so the failure of the Sent copy is the second one.
    ASSERT_TRUE(waitForPost(mailntf::kAddMessageFail, 2));
    settle();
    EXPECT_EQ(alertTitle(), mailwrites::kSentCopyFailedTitle);
    EXPECT_EQ(alertMessage(), mailwrites::kSentCopyKeptMessage);
    EXPECT_EQ(postCount(mailntf::kAddMessageSuccess), 0u);
    // The refused draft and the refused Sent copy: answering the first alert did not drop what it
    // told of.
    EXPECT_EQ(engine()->keptMessages(dave_).size(), 2u);
}

TEST_F(JTMessageEditVCWritesDovecotTest, ALongSendFinishesThoughTheAccountIsOpenedAgain)
{
    // A forward of an eight-megabyte attachment, its data held at the proxy half-way while
    // the account is opened again, as the mail home does on load and on retry.
    faultproxy::FaultProxy proxy("127.0.0.1", smtp_->tlsPort());
    ASSERT_TRUE(proxy.start());
    // Set once the proxy has started and its port is known, and before sign-in, so that the
    // account is opened with this host.
    MailServiceSettings::current().smtpHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    mail::MessageBuilder b;
    b.header.from = mail::Address { "", "carol@orbalt.test" };
    b.header.to = { { "", dave_ } };
    b.header.subject = "figures";
    b.textBody = "see attached";
    std::string blob(8 * 1024 * 1024, '\0');
    // The fixed seed gives the same bytes on each run.
    std::mt19937 random(58);
    std::generate(blob.begin(), blob.end(), [&] { return static_cast<char>(random()); });
    b.attachments.push_back({ "figures.bin", "application/octet-stream", blob, "", false });
    auto uid = dovecot_->saveMessage("dave", "Forwarded", b.data());
    ASSERT_TRUE(uid);
    signInDave();
    auto source = fetched("Forwarded", *uid);
    ASSERT_TRUE(source);
    // Carol's inbox isn't made fresh here, so the delivery is measured against its size before the
    // send.
    const std::size_t inboxBefore
        = dovecot_->uids("carol", "INBOX").value_or(std::vector<std::uint32_t> {}).size();

    MailComposeRequest request;
    request.kind = Kind::Forward;
    request.folderPath = "Forwarded";
    request.message = *source;
    open(request);
    addRecipient("carol@orbalt.test");
    // Set before the send starts. The attachment alone is 8 MiB, so a hold after 4 MiB falls
    // inside its data, with the send under way and unable to finish.
    proxy.holdAfterBytes(faultproxy::Direction::ToServer, 4 * 1024 * 1024);
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(waitFor([&] { return proxy.isHolding(); }, 120));
    EXPECT_EQ(boxText(), "发送邮件...");
    // Sign-in has already posted this once or more; the count makes the wait below stand for the
    // reopening.
    const std::size_t opened = postCount(mailntf::kLoadAccountSuccess);
    ASSERT_TRUE(engine()->creatSession(dave_));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess, opened + 1));
    // The reopening is complete and the send is still held, so the box must be unchanged.
    // Releasing the hold earlier would let the send finish before the two had overlapped.
    EXPECT_EQ(boxText(), "发送邮件...");
    proxy.releaseHold();

    // Waits for a change of text, not for success, so a failed send ends the wait at once and the
    // next line shows its message.
    ASSERT_TRUE(waitFor([&] { return boxText() != "发送邮件..."; }, 120));
    EXPECT_EQ(boxText(), "发送成功!");
    clock_->runFor(1.5);
    settle();
    EXPECT_FALSE(onScreen());
    EXPECT_FALSE(Alert::isAlertViewShowing());
    auto inbox = dovecot_->uids("carol", "INBOX").value_or(std::vector<std::uint32_t> {});
    // Exactly one more: the message was neither lost nor sent a second time by the reopened
    // account.
    ASSERT_EQ(inbox.size(), inboxBefore + 1);
    auto delivered = dovecot_->messageData("carol", "INBOX", inbox.back());
    ASSERT_TRUE(delivered);
    auto parsed = mail::MessageParser::parse(*delivered);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.value().attachments().size(), 1u);
    EXPECT_EQ(parsed.value().attachments()[0]->filename, "figures.bin");
}

}  // namespace
}  // namespace mailuitest
