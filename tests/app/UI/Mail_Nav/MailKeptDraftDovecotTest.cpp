// A draft the server does not take in time, against Dovecot behind the fault proxy: the
// proxy swallows the APPEND past the command time-out; the composer has gone, the draft is in
// the account's cache, and an alert that stays until answered offers to open it again. A new
// run of the app (the engine made again) lists it in the drafts folder as not yet on the
// server, and saved again from there it reaches Dovecot and leaves the cache.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMailListCell.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageHeader.h"
#include "platform/ui/AlertView.h"

#include <chrono>

namespace mailuitest {
namespace {

using Row = mailcompose::RecipientRow;

class MailKeptDraftDovecotTest : public MailUiDovecotTest {
protected:
    void SetUp() override
    {
        MailUiDovecotTest::SetUp();
        if (HasFatalFailure())
            return;
        freshFolder("dave", "Drafts");
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        // Every IMAP session made from now on goes through the proxy.
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
        mailwrites::installFailureAlert();
        ASSERT_NO_FATAL_FAILURE(openDave());
    }
    void TearDown() override
    {
        nav_.reset();
        MailUiDovecotTest::TearDown();
        proxy_.reset();
        if (dovecot_ && dovecot_->isRunning())
            EXPECT_EQ(dovecot_->removeFolder("dave", "Drafts"), "");
    }

    // dave's account opened with its folders, the mail tab's navigation shown.
    void openDave()
    {
        if (engine()->getUserNameArray().empty()) {
            ASSERT_TRUE(signInMail("dave"));
        } else {
            const std::size_t opened = postCount(mailntf::kLoadAccountSuccess);
            ASSERT_TRUE(engine()->creatSession(dave_));
            ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess, opened + 1));
        }
        const std::size_t listed = postCount(mailntf::kLoadAllFolderSuccess);
        engine()->loadAllFolder(dave_);
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess, listed + 1));
        nav_ = JTMailNavController::create(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav_);
        window_->layoutIfNeeded();
    }
    template <class T> [[nodiscard]] std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(nav_->topViewController());
    }
    void tapLeaveEntry(const char* title)
    {
        auto composer = top<JTMessageEditVC>();
        ASSERT_TRUE(composer);
        ASSERT_TRUE(ui::drive::tap(*composer->leftBarButton()));
        ASSERT_TRUE(ui::drive::tapButton(*window_, title));
        settle();
    }
    [[nodiscard]] std::vector<std::uint32_t> drafts()
    {
        return dovecot_->uids("dave", "Drafts").value_or(std::vector<std::uint32_t> {});
    }

    const std::string dave_ = address("dave");
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::shared_ptr<JTMailNavController> nav_;
};

TEST_F(MailKeptDraftDovecotTest, ADraftHeldPastTheTimeOutIsKeptToldAndSavedAgainAfterARestart)
{
    MailComposeRequest request;
    request.userName = dave_;
    nav_->pushComposer(mailroutes::makeComposer(request));
    clock_->runFor(1);
    settle();
    auto composer = top<JTMessageEditVC>();
    ASSERT_TRUE(composer);
    ASSERT_TRUE(ui::drive::tap(*composer->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window_, "carol@orbalt.test"));
    ASSERT_TRUE(window_->pressReturnKey());
    ASSERT_TRUE(ui::drive::tap(*composer->titleTextField()));
    ASSERT_TRUE(ui::drive::typeText(*window_, "held draft"));
    composer->bodyView()->insertText("the words I wrote");
    window_->makeFirstResponder(nullptr);

    // The server is held: the APPEND goes nowhere until the command time-out.
    proxy_->setMode(faultproxy::Mode::BlackHole);
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    clock_->runFor(1);
    settle();
    EXPECT_NE(top<JTMessageEditVC>(), composer) << "the composer leaves at once";
    EXPECT_TRUE(engine()->keptMessages(dave_).empty()) << "in flight, not offered";
    // The time-out starts when the session's thread sends the command: the clock moves a
    // second at a time until the failure comes.
    for (int second = 0; second < 120 && !lastPost(mailntf::kAddMessageFail); ++second) {
        clock_->runFor(1);
        (void)waitFor([&] { return lastPost(mailntf::kAddMessageFail) != nullptr; }, 0.05);
    }
    ASSERT_TRUE(lastPost(mailntf::kAddMessageFail));
    settle();
    // Told in an alert that stays until answered.
    clock_->runFor(60);
    settle();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), mailwrites::kDraftFailedTitle);
    EXPECT_EQ(alert->message(), mailwrites::kDraftKeptMessage);
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), mailwrites::kLater);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), mailwrites::kRetry);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), mailwrites::kOpenDraft);
    auto kept = engine()->keptMessages(dave_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].failed);
    EXPECT_EQ(mail::MessageHeader::parse(kept[0].data).subject, "held draft");
    EXPECT_TRUE(drafts().empty());

    // 打开草稿: the composer again, with what was written.
    ASSERT_TRUE(dismissAlert(2));
    clock_->runFor(1);
    settle();
    auto reopened = top<JTMessageEditVC>();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->request().keptID, kept[0].id);
    ASSERT_TRUE(waitFor([&] {
        return reopened->bodyView()->text().find("the words I wrote") != std::string::npos;
    }));
    EXPECT_EQ(ui::drive::textOf(*reopened->titleTextField()), "held draft");
    ASSERT_EQ(reopened->recipients().addresses(Row::To).size(), 1u);
    // Left without saving, it stays kept.
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("删除草稿"));
    clock_->runFor(1);
    settle();
    EXPECT_EQ(engine()->keptMessages(dave_).size(), 1u);

    // The app ends and starts again; the server answers again.
    window_->setRootViewController(nullptr);
    nav_.reset();
    JTMailCore2Manager::releaseShareInstance();
    settle();
    proxy_->setMode(faultproxy::Mode::Pass);
    ASSERT_NO_FATAL_FAILURE(openDave());

    // The drafts folder lists it above the server's rows, as not yet on the server.
    auto folders = engine()->getFolderArray(dave_).value_or(std::vector<mail::ImapFolder> {});
    auto draftsFolder = std::find_if(folders.begin(), folders.end(),
        [](const mail::ImapFolder& f) { return f.path == "Drafts"; });
    ASSERT_NE(draftsFolder, folders.end());
    nav_->pushViewController(mailroutes::makeMailList(dave_, *draftsFolder), false);
    clock_->runFor(1);
    settle();
    auto list = top<JTMailListVC>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return !list->isReloading() && boxText().empty(); }));
    ASSERT_EQ(list->keptRows().size(), 1u);
    auto table = list->mailTableView();
    table->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<JTMailListCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(ui::drive::textOf(*row->subjectLabel()), "held draft");
    EXPECT_EQ(ui::drive::textOf(*row->plainTextBodyLabel()), JTMailListCell::kNotOnServerText);

    // Opened and saved again, it reaches the server and leaves the cache.
    ASSERT_TRUE(ui::drive::tap(*row));
    clock_->runFor(1);
    settle();
    auto again = top<JTMessageEditVC>();
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitFor(
        [&] { return again->bodyView()->text().find("the words I wrote") != std::string::npos; }));
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    ASSERT_TRUE(waitFor([&] { return drafts().size() == 1u; }, 60));
    ASSERT_TRUE(waitFor([&] { return engine()->keptMessages(dave_).empty(); }));
    auto data = dovecot_->messageData("dave", "Drafts", drafts()[0]);
    ASSERT_TRUE(data);
    EXPECT_EQ(mail::MessageHeader::parse(*data).subject, "held draft");
    EXPECT_NE(data->find("the words I wrote"), std::string::npos);
    clock_->runFor(1);
    settle();
    EXPECT_TRUE(list->keptRows().empty());
    EXPECT_FALSE(ui::AlertView::current());
}

// After a restart with the server not answering (the proxy swallows every byte), the mail tab
// shows the cached folders at once, and the drafts folder lists the draft kept on this device,
// which opens in the composer: nothing waits for the account's check. When the check has failed
// the user is still where he was; back on the home, the account is tried again.
TEST_F(MailKeptDraftDovecotTest, KeptDraftsAndCachedFoldersOpenWhileTheServerDoesNotAnswer)
{
    mail::MessageBuilder b;
    b.header.to = { mail::Address { "", "carol@orbalt.test" } };
    b.header.subject = "kept offline";
    b.textBody = "written on the train";
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.flags = JTMailCore2Manager::kOwnDraftFlags;
    draft.data = b.data();
    draft.failed = true;
    ASSERT_TRUE(engine()->databaseForTesting(dave_)->keepMessage(draft));

    // The app ends and starts again; the server does not answer.
    window_->setRootViewController(nullptr);
    nav_.reset();
    JTMailCore2Manager::releaseShareInstance();
    settle();
    proxy_->setMode(faultproxy::Mode::BlackHole);
    posted_.clear();
    auto home = JTMailMainVC::create();
    nav_ = JTMailNavController::create(home);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    clock_->runFor(1);
    settle();
    EXPECT_TRUE(lastPost(mailntf::kLoadAccountSuccess) == nullptr);
    EXPECT_TRUE(lastPost(mailntf::kLoadAccountFail) == nullptr) << "the check still waits";
    EXPECT_EQ(boxText(), "") << "no loading box in the way";
    EXPECT_FALSE(home->folderTable()->isHidden());
    EXPECT_TRUE(home->retryButton()->isHidden());
    const std::vector<std::string> names = home->folderNames();
    auto drafts = std::find(names.begin(), names.end(), "草稿箱");
    ASSERT_NE(drafts, names.end());

    // 草稿箱: the kept draft, not waiting for the server either.
    auto table = home->folderTable();
    table->layoutIfNeeded();
    auto folderRow = table->cellForRowAtIndexPath({ 0, static_cast<long>(drafts - names.begin()) });
    ASSERT_TRUE(folderRow);
    ASSERT_TRUE(ui::drive::tap(*folderRow));
    clock_->runFor(1);
    settle();
    auto list = top<JTMailListVC>();
    ASSERT_TRUE(list);
    EXPECT_EQ(boxText(), "");
    EXPECT_FALSE(list->isReloading());
    ASSERT_EQ(list->keptRows().size(), 1u);
    auto rows = list->mailTableView();
    rows->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<JTMailListCell>(rows->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(ui::drive::textOf(*row->subjectLabel()), "kept offline");
    ASSERT_TRUE(ui::drive::tap(*row));
    clock_->runFor(1);
    settle();
    auto composer = top<JTMessageEditVC>();
    ASSERT_TRUE(composer);
    ASSERT_TRUE(waitFor([&] {
        return composer->bodyView()->text().find("written on the train") != std::string::npos;
    }));
    EXPECT_EQ(ui::drive::textOf(*composer->titleTextField()), "kept offline");

    // The check gives up: the composer stays, the folders too.
    for (int second = 0; second < 120 && !lastPost(mailntf::kLoadAccountFail); ++second) {
        clock_->runFor(1);
        (void)waitFor([&] { return lastPost(mailntf::kLoadAccountFail) != nullptr; }, 0.05);
    }
    ASSERT_TRUE(lastPost(mailntf::kLoadAccountFail));
    settle();
    EXPECT_EQ(top<JTMessageEditVC>(), composer);
    EXPECT_FALSE(home->folderTable()->isHidden());
    EXPECT_TRUE(home->retryButton()->isHidden());
    EXPECT_EQ(engine()->keptMessages(dave_).size(), 1u);

    // The server answers again: back on the home, the account opens behind its folders.
    proxy_->setMode(faultproxy::Mode::Pass);
    nav_->popToRootViewController(false);
    clock_->runFor(1);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    EXPECT_TRUE(engine()->hasSession(dave_));
    EXPECT_EQ(home->folderNames(), names);
    EXPECT_EQ(boxText(), "");
}

}  // namespace
}  // namespace mailuitest
