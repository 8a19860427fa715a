// The composer's screens opened by name over the fixture account (no server), each checked for
// what its picture is meant to show, and the composer reached from the mail tab's home as a
// user reaches it.
#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTAttachmentListVC.h"
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"

namespace mailuitest {
namespace {

using Row = mailcompose::RecipientRow;

// Opens mail screens from a registry of named entries and checks the view tree each entry leaves
// in the window. SetUp fills the registry, openByName runs an entry's open step and its optional
// stage step, and top and composer then read the screen back from the window's navigation
// controller. The tests share the inherited window_, and a test that waits for a screen change
// also moves the inherited clock_. Call openByName before composer, because the entry is what puts
// a root controller in place.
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
        // The entries go before the base fixture takes down what it built, the reverse of the
        // order in SetUp.
        registry_.clear();
        MailUiTest::TearDown();
    }
    // Opens the entry, lets it settle and stages it.
    void openByName(const std::string& name)
    {
        const ScreenEntry* entry = registry_.find(name);
        // A fatal assertion leaves only this helper and the calling test runs on, which is why
        // callers assert on the screen they get next.
        ASSERT_NE(entry, nullptr) << name;
        entry->open(*window_);
        window_->layoutIfNeeded();
        settle();
        // The stage step is optional. It runs on a screen that is already laid out and settled,
        // and the settle after it lets the work it started finish.
        if (entry->stage)
            entry->stage(*window_);
        settle();
    }
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const
    {
        // A root that is missing or of another type gives null here, and composer passes that null
        // on, so a caller's single ASSERT_TRUE covers a wrong root as well as a wrong top screen.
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
    // Compared whole, so the blank lines count: three line breaks before the signature and two
    // after it.
    EXPECT_EQ(c->bodyView()->text(), "\n\n\n发自「Orbalt」客户端\n\n");
}

TEST_F(MailComposeScreensTest, ReplyShowsTheCachedBodyBehindTheQuote)
{
    openByName("mail-compose-reply");
    auto c = composer();
    ASSERT_TRUE(c);
    // The body may arrive after the screen is up, so its text is polled. The copy below is taken
    // only once the body is there, and the later searches all read that one text.
    ASSERT_TRUE(
        waitFor([&] { return c->bodyView()->text().find("一号会议室") != std::string::npos; }, 10));
    const std::string body = c->bodyView()->text();
    // A recipient with a known name shows by name, another by address, and each one is followed by
    // "; ", the last included.
    EXPECT_NE(
        body.find(
            "发件人: 李娜\n收件人: bob@orbalt.test; 王强; \n抄送人: chenjing@orbalt.test; \n"),
        std::string::npos);
    // find gives npos, the largest value, for a missing text. A missing subject therefore fails
    // this check, and the wait above has already proved that the body text is present.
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
    // Unlike the reply, a forward starts with no recipient tokens.
    EXPECT_TRUE(c->tagButtons(Row::To).empty());
}

// The forward's header at each size: each row's label draws its strokes whole (as much ink as
// the same label with room to spare), and "2个附件" shows whole inside its button, clear of the
// subject (a gap between them) and of the screen's edge.
TEST_F(MailComposeScreensTest, HeaderLabelsAndTheAttachmentCountShowWholeAtEverySize)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        // The size is set before the window is made, so that the new window and the screen opened
        // in it are built for this size.
        ui::Screen::setSize(size);
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        openByName("mail-compose-forward");
        auto c = composer();
        ASSERT_TRUE(c);
        // One picture serves all four labels. It is drawn from the window, so rectangles converted
        // with nullptr below can be used as positions in it.
        auto picture = ui::Renderer::renderImage(*window_);
        ASSERT_TRUE(picture);
        ui::testing::saveArtifact(
            *window_, "mail-compose-forward-header-" + std::to_string(int(size.width)), "mail");
        const ui::Color white = ui::Color::white();
        for (const char* text : { "收件人:", "抄    送:", "密    送:", "主    题:" }) {
            SCOPED_TRACE(text);
            auto label = std::dynamic_pointer_cast<ui::Label>(
                ui::drive::findShownByText(*c->view(), text));
            ASSERT_TRUE(label);
            const ui::Rect shown = label->convertRectTo(label->bounds(), nullptr);
            // The same label alone with a line and more of room.
            auto roomy = std::make_shared<ui::Label>(ui::Rect { 0, 0, shown.width(), 60 });
            roomy->setText(label->text());
            roomy->setFont(label->font());
            roomy->setTextColor(label->textColor());
            roomy->setBackgroundColor(white);
            auto alone = ui::Renderer::renderImage(*roomy);
            ASSERT_TRUE(alone);
            const int whole = ui::testing::pixelsUnlike(*alone, roomy->bounds(), white);
            // The strip starts 10 above the label and is 20 taller, so a label at y 100 with
            // height 20 is counted from 90 to 130. Strokes drawn just outside the label's own
            // bounds still count.
            const int drawn = ui::testing::pixelsUnlike(
                *picture, { shown.x(), shown.y() - 10, shown.width(), shown.height() + 20 }, white);
            // Without a reference that has real ink, the comparison below would pass for a label
            // that draws nothing.
            EXPECT_GT(whole, 100);
            // Leaves about 3 percent for differences in drawing. The division rounds down: a whole
            // of 250 asks for at least 242.
            EXPECT_GE(drawn, whole * 97 / 100) << "strokes cut off";
        }
        auto button = c->attachmentBtn();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->currentTitle(), "2个附件");
        window_->layoutIfNeeded();
        const ui::Label& title = button->titleLabel();
        const ui::Rect titleFrame = title.convertRectTo(title.bounds(), nullptr);
        const ui::Rect buttonFrame = button->convertRectTo(button->bounds(), nullptr);
        // Compares the width the title was given with the width its text asks for. The 1e-9 here
        // and below absorbs floating-point rounding.
        EXPECT_GE(titleFrame.width() + 1e-9, title.sizeThatFits({ 0, 0 }).width)
            << "the count is cut";
        EXPECT_GE(titleFrame.minX(), buttonFrame.minX() - 1e-9);
        EXPECT_LE(titleFrame.maxX(), buttonFrame.maxX() + 1e-9);
        EXPECT_LE(buttonFrame.maxX(), size.width);
        auto subject = c->titleTextField();
        const ui::Rect subjectFrame = subject->convertRectTo(subject->bounds(), nullptr);
        // The subject's text and caret run up to the field's end: a gap before the count.
        EXPECT_LE(subjectFrame.maxX() + layout::scaled(6), titleFrame.minX() + 1e-9)
            << "the subject runs into the count";
        // Takes the composer out of the window before the next pass replaces window_.
        window_->setRootViewController(nullptr);
    }
}

TEST_F(MailComposeScreensTest, TokensWrapAndTheLastIsChosen)
{
    openByName("mail-compose-tokens");
    auto c = composer();
    ASSERT_TRUE(c);
    const auto& tokens = c->tagButtons(Row::To);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0]->currentTitle(), "李娜");  // the colleague's name
    // A greater y for the last token than for the first shows that the row wrapped onto a lower
    // line.
    EXPECT_GT(tokens.back()->frame().y(), tokens.front()->frame().y());
    EXPECT_EQ(tokens.back()->backgroundColor(), ui::Color::rgb(170, 204, 255));
    // The index counts from zero, so 4 is the last of the five tokens, the same one whose colour
    // was checked above.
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
        // Searched for within the subject, so that one check serves both entries whatever else the
        // subject holds.
        EXPECT_NE(c->titleTextField()->text().find("周五彩排"), std::string::npos);
        // The page has not scrolled for the focused subject, which keeps the recipient rows above
        // it in view.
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
    // Compares the order as well as the names.
    EXPECT_EQ(names, (std::vector<std::string> { "张伟", "张敏", "张静" }));
}

TEST_F(MailComposeScreensTest, PickerWithOneUnticked)
{
    openByName("mail-attachments");
    auto picker = std::dynamic_pointer_cast<JTAttachmentListVC>(top());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->attachmentArray().size(), 2u);
    // Checked for null before its size, and the size before front(), since each step relies on the
    // one before.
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
    // Compares pointers, so this must be the same home object the test started from, not a fresh
    // one.
    EXPECT_EQ(top(), home);
}

}  // namespace
}  // namespace mailuitest
