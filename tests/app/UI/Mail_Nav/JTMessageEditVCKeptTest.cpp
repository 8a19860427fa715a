// The composer's writes over scripted clients: the list a save takes holds each chosen part
// once and only the parts chosen then; the body is the source's own text, without the
// rendering's attachment lines; a draft the server did not take is kept in the account's
// cache and opens again with its text and attachments.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/model/AttachmentChoice.h"
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"
#include "tests/app/UI/Mail_Nav/engine/ScriptedMailClients.h"

#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

using Row = mailcompose::RecipientRow;
using Kind = MailComposeRequest::Kind;
constexpr const char* kAccount = "bob@orbalt.test";

mail::Part textPart(const std::string& id, const std::string& type)
{
    mail::Part p;
    p.partID = p.uniqueID = id;
    p.mimeType = type;
    p.charset = "utf-8";
    p.size = 40;
    return p;
}

mail::Part filePart(const std::string& id, const std::string& name, std::uint64_t size)
{
    mail::Part p;
    p.partID = p.uniqueID = id;
    p.mimeType = "text/plain";
    p.filename = name;
    p.isAttachment = true;
    p.encoding = mail::Encoding::Base64;
    p.size = size;
    return p;
}

// A message of INBOX with an HTML body and the attachments `names`, large enough that the
// composer asks for the engine's HTML rendering.
mail::ImapMessage sourceMessage(const std::vector<std::string>& names)
{
    mail::ImapMessage m;
    m.uid = 5;
    m.uidValidity = 1;
    m.size = 60000;
    m.header.subject = "minutes";
    m.header.from = mail::Address { "Alice", "alice@orbalt.test" };
    m.header.to = { { "", kAccount } };
    m.header.messageID = "source@orbalt.test";
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    m.mainPart.children.push_back(textPart("1", "text/html"));
    for (std::size_t i = 0; i < names.size(); ++i)
        m.mainPart.children.push_back(filePart(std::to_string(i + 2), names[i], 196 + i));
    return m;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class JTMessageEditVCKeptTest : public MailUiTest {
protected:
    void SetUp() override
    {
        MailUiTest::SetUp();
        mail::ImapFolder inbox;
        inbox.path = inbox.pathWithDefaultNamespace = "INBOX";
        mail::ImapFolder drafts;
        drafts.path = drafts.pathWithDefaultNamespace = "Drafts";
        server_->folders = { inbox, drafts };
        auto account = JTMailAccount::create(
            kAccount, "pw", "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        ASSERT_TRUE(engine()->loginAccount(*account));
        settle();
        engine()->loadAllFolder(kAccount);
        settle();
        ASSERT_TRUE(engine()->getFolderArray(kAccount));
        server_->calls.clear();
        server_->data["html INBOX 5"] = "<p>Please read the minutes.</p>"
                                        "<hr/><div>- minutes.txt, 196 bytes</div>";
        server_->data["part INBOX 5 2"] = "the minutes\n";
        server_->data["part INBOX 5 3"] = "the agenda\n";
    }
    void TearDown() override
    {
        screen_.reset();
        nav_.reset();
        MailUiTest::TearDown();
    }
    JTMailClientFactory clients() override { return mailtest::scriptedFactory(server_); }

    void open(MailComposeRequest request)
    {
        request.userName = kAccount;
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav_);
        screen_ = std::dynamic_pointer_cast<JTMessageEditVC>(mailroutes::makeComposer(request));
        ASSERT_TRUE(screen_);
        nav_->pushViewController(screen_, false);
        window_->layoutIfNeeded();
        settle();
    }
    MailComposeRequest forward(const std::vector<std::string>& names)
    {
        MailComposeRequest request;
        request.kind = Kind::Forward;
        request.folderPath = "INBOX";
        request.message = sourceMessage(names);
        return request;
    }
    void tapLeaveEntry(const char* title)
    {
        ASSERT_TRUE(ui::drive::tap(*screen_->leftBarButton()));
        ASSERT_TRUE(ui::drive::tapButton(*window_, title));
        settle();
    }
    [[nodiscard]] bool onScreen() const { return nav_ && nav_->topViewController() == screen_; }
    // The parts of the draft appended last, by file name.
    [[nodiscard]] std::vector<std::string> appendedAttachments() const
    {
        std::vector<std::string> names;
        if (server_->appended.empty())
            return { "<nothing appended>" };
        auto parsed = mail::MessageParser::parse(server_->appended.back());
        if (!parsed.ok())
            return { "<unparsable>" };
        for (const mail::Part* part : parsed.value().attachments())
            names.push_back(part->filename);
        return names;
    }

    std::shared_ptr<mailtest::ScriptedServer> server_
        = std::make_shared<mailtest::ScriptedServer>();
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageEditVC> screen_;
};

// A save refused for want of network, then every attachment unticked: the next save carries
// none of the parts packaged for the refused one.
TEST_F(JTMessageEditVCKeptTest, TheListASaveTakesHoldsOnlyThePartsChosenThen)
{
    open(forward({ "minutes.txt", "agenda.txt" }));
    setNetwork(false);
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    EXPECT_EQ(alertMessage(), "网络连接失败，请检查网络设置");
    ASSERT_TRUE(dismissAlert());
    EXPECT_EQ(screen_->attachmentArray().size(), 2u);
    setNetwork(true);

    // The picker's ticks: minutes.txt off.
    auto chosen = screen_->selectAttachmentArray();
    ASSERT_TRUE(chosen);
    (void)mailcompose::toggleChosen(*chosen, chosen->front());
    screen_->selectAttachmentArrayChanged();
    EXPECT_EQ(ui::drive::textOf(*screen_->attachmentBtn()), "1个附件");
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    settle();
    EXPECT_EQ(appendedAttachments(), std::vector<std::string> { "agenda.txt" });

    // And none ticked: none goes.
    open(forward({ "minutes.txt", "agenda.txt" }));
    setNetwork(false);
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    ASSERT_TRUE(dismissAlert());
    setNetwork(true);
    chosen = screen_->selectAttachmentArray();
    chosen->clear();
    screen_->selectAttachmentArrayChanged();
    EXPECT_EQ(ui::drive::textOf(*screen_->attachmentBtn()), "0个附件");
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    settle();
    EXPECT_EQ(appendedAttachments(), std::vector<std::string> {});
}

// The body of a forward and of a draft opened again is the source's own text: the rendering's
// attachment line neither enters the body nor the saved draft, the attachment stays one part.
TEST_F(JTMessageEditVCKeptTest, TheRenderingsAttachmentLinesStayOutOfTheBody)
{
    open(forward({ "minutes.txt" }));
    settle();
    EXPECT_NE(screen_->bodyView()->text().find("Please read the minutes."), std::string::npos);
    EXPECT_EQ(screen_->bodyView()->text().find("minutes.txt"), std::string::npos)
        << screen_->bodyView()->text();
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    settle();
    ASSERT_EQ(server_->appended.size(), 1u);
    EXPECT_EQ(appendedAttachments(), std::vector<std::string> { "minutes.txt" });
    auto saved = mail::MessageParser::parse(server_->appended.back());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(occurrences(saved.value().htmlBodyRendering(), "minutes.txt"), 1u);
}

// A draft the server did not take stays in the cache; opened again from there it shows its
// text and attachment, and saved again it reaches the server and leaves the cache.
TEST_F(JTMessageEditVCKeptTest, AKeptDraftOpensAgainAndIsSavedAgain)
{
    open(forward({ "minutes.txt" }));
    ASSERT_TRUE(ui::drive::tap(*screen_->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window_, "carol@orbalt.test"));
    ASSERT_TRUE(window_->pressReturnKey());
    server_->failing["append Drafts 17"] = 1;
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    settle();
    ASSERT_TRUE(lastPost(mailntf::kAddMessageFail));
    auto kept = engine()->keptMessages(kAccount);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].failed);
    clock_->runFor(1);
    settle();

    auto request
        = mailcompose::keptDraftRequest(kAccount, kept[0].id, kept[0].folder, kept[0].data);
    ASSERT_TRUE(request);
    open(*request);
    settle();
    EXPECT_EQ(screen_->request().keptID, kept[0].id);
    ASSERT_EQ(screen_->recipients().addresses(Row::To).size(), 1u);
    EXPECT_EQ(screen_->recipients().addresses(Row::To)[0].mailbox, "carol@orbalt.test");
    EXPECT_EQ(ui::drive::textOf(*screen_->titleTextField()), "转发：minutes");
    EXPECT_NE(screen_->bodyView()->text().find("Please read the minutes."), std::string::npos);
    EXPECT_EQ(screen_->bodyView()->text().find("minutes.txt"), std::string::npos);
    EXPECT_EQ(ui::drive::textOf(*screen_->attachmentBtn()), "1个附件");

    server_->failing.clear();
    server_->calls.clear();
    ASSERT_NO_FATAL_FAILURE(tapLeaveEntry("保存草稿"));
    settle();
    EXPECT_EQ(server_->calls, std::vector<std::string> { "append Drafts 17" });
    EXPECT_EQ(appendedAttachments(), std::vector<std::string> { "minutes.txt" });
    auto saved = mail::MessageParser::parse(server_->appended.back());
    ASSERT_TRUE(saved.ok());
    auto minutes = saved.value().attachments();
    ASSERT_EQ(minutes.size(), 1u);
    EXPECT_EQ(minutes[0]->data.value_or(""), "the minutes\n");
    EXPECT_TRUE(engine()->keptMessages(kAccount).empty());
}

}  // namespace
}  // namespace mailuitest
