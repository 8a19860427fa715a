// The composer's screens opened by name over the fixture account (no server), each checked for
// what its picture is meant to show, and the composer reached from the mail tab's home as a
// user reaches it.
#include "app/UI/Mail_Nav/JTAttachmentListVC.h"
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

using Row = mailcompose::RecipientRow;

class MailComposeScreensTest : public MailUiTest {
protected:
    void SetUp() override
    {
        MailUiTest::SetUp();
        registry_.clear();
        registerMailHomeScreens(registry_);
        registerMailComposeScreens(registry_);
    }
    void TearDown() override
    {
        registry_.clear();
        MailUiTest::TearDown();
    }
    // Opens the entry, lets it settle and stages it.
    void openByName(const std::string& name)
    {
        const ScreenEntry* entry = registry_.find(name);
        ASSERT_NE(entry, nullptr) << name;
        entry->open(*window_);
        window_->layoutIfNeeded();
        settle();
        if (entry->stage)
            entry->stage(*window_);
        settle();
    }
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const
    {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window_->rootViewController());
        return nav ? nav->topViewController() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<JTMessageEditVC> composer() const
    {
        return std::dynamic_pointer_cast<JTMessageEditVC>(top());
    }

    ScreenRegistry registry_;
};

TEST_F(MailComposeScreensTest, NewMail)
{
    openByName("mail-compose");
    auto c = composer();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title(), "新建邮件");
    EXPECT_EQ(c->bodyView()->text(), "\n\n\n发自「Orbalt」客户端\n\n");
}

TEST_F(MailComposeScreensTest, ReplyShowsTheCachedBodyBehindTheQuote)
{
    openByName("mail-compose-reply");
    auto c = composer();
    ASSERT_TRUE(c);
    ASSERT_TRUE(
        waitFor([&] { return c->bodyView()->text().find("一号会议室") != std::string::npos; }, 10));
    const std::string body = c->bodyView()->text();
    EXPECT_NE(
        body.find(
            "发件人: 李娜\n收件人: bob@orbalt.test; 王强; \n抄送人: chenjing@orbalt.test; \n"),
        std::string::npos);
    EXPECT_LT(body.find("主题: 周五的发布会安排"), body.find("一号会议室"));
    ASSERT_EQ(c->tagButtons(Row::To).size(), 1u);
    EXPECT_EQ(c->tagButtons(Row::To)[0]->currentTitle(), "李娜");
    EXPECT_EQ(c->titleTextField()->text(), "回复：周五的发布会安排");
    EXPECT_FALSE(c->attachmentBtn());
}

TEST_F(MailComposeScreensTest, ForwardShowsItsAttachmentButton)
{
    openByName("mail-compose-forward");
    auto c = composer();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->attachmentBtn());
    EXPECT_EQ(c->attachmentBtn()->currentTitle(), "2个附件");
    EXPECT_TRUE(c->tagButtons(Row::To).empty());
}

TEST_F(MailComposeScreensTest, TokensWrapAndTheLastIsChosen)
{
    openByName("mail-compose-tokens");
    auto c = composer();
    ASSERT_TRUE(c);
    const auto& tokens = c->tagButtons(Row::To);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0]->currentTitle(), "李娜");  // the colleague's name
    EXPECT_GT(tokens.back()->frame().y(), tokens.front()->frame().y());
    EXPECT_EQ(tokens.back()->backgroundColor(), ui::Color::rgb(170, 204, 255));
    EXPECT_EQ(c->recipients().selectedToken(Row::To), 4u);
}

TEST_F(MailComposeScreensTest, TheSubjectBeingTypedLeavesTheRecipientRowsShown)
{
    for (const char* name : { "mail-compose-subject", "mail-compose-forward-subject" }) {
        SCOPED_TRACE(name);
        openByName(name);
        auto c = composer();
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->titleTextField()->isFirstResponder());
        EXPECT_NE(c->titleTextField()->text().find("周五彩排"), std::string::npos);
        EXPECT_EQ(c->pageView()->contentOffset().y, 0);
        EXPECT_TRUE(ui::drive::findShownByText(*c->view(), "收件人:"));
        EXPECT_TRUE(ui::drive::findShownByText(*c->view(), "密    送:"));
        window_->setRootViewController(nullptr);
    }
}

TEST_F(MailComposeScreensTest, SuggestionsListTheColleagues)
{
    openByName("mail-compose-suggestions");
    auto c = composer();
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->searchTableView()->isHidden());
    std::vector<std::string> names;
    for (const auto& p : c->searchArray())
        names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string> { "张伟", "张敏", "张静" }));
}

TEST_F(MailComposeScreensTest, PickerWithOneUnticked)
{
    openByName("mail-attachments");
    auto picker = std::dynamic_pointer_cast<JTAttachmentListVC>(top());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->attachmentArray().size(), 2u);
    ASSERT_TRUE(picker->selectAttachmentArray());
    ASSERT_EQ(picker->selectAttachmentArray()->size(), 1u);
    EXPECT_EQ(picker->selectAttachmentArray()->front().filename, "agenda.pdf");
}

TEST_F(MailComposeScreensTest, HomesWriteButtonOpensTheComposer)
{
    openByName("mail-home");
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(top());
    ASSERT_TRUE(home);
    auto write = home->rightBarButton();
    ASSERT_TRUE(write);
    ASSERT_TRUE(ui::drive::tap(*write));
    clock_->runFor(1);
    settle();
    auto c = composer();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title(), "新建邮件");
    EXPECT_EQ(c->request().userName, mailfixture::kUserName);
    // "取消" then "删除草稿" takes the user back home.
    ASSERT_TRUE(ui::drive::tap(*c->leftBarButton()));
    ASSERT_TRUE(ui::drive::tapButton(*window_, "删除草稿"));
    clock_->runFor(1);
    settle();
    EXPECT_EQ(top(), home);
}

}  // namespace
}  // namespace mailuitest
