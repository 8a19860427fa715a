#include "app/shell/FeedBackViewController.h"

#include "app/shell/JTAboutVC.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "platform/foundation/TextUnits.h"

#include <gmock/gmock.h>

namespace shellpagestest {
namespace {

class FeedBackViewControllerTest : public ShellPagesTest {
protected:
    // Root, the about page, then the feedback page, as the user reaches it.
    void openFeedback()
    {
        // Each call replaces root and page, so a test that loops over cases gets an untouched text
        // box every time.
        root = titled("更多");
        open(root);
        nav->pushViewController(std::make_shared<JTAboutVC>(), false);
        page = std::make_shared<FeedBackViewController>();
        nav->pushViewController(page, false);
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    void type(const std::string& text)
    {
        ASSERT_TRUE(ui::drive::tap(*page->text_feedBack()));
        ASSERT_TRUE(window->typeText(text));
    }
    [[nodiscard]] std::vector<platformserver::RecordedRequest> posts() const
    {
        return requests("POST", "user/feedback");
    }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<FeedBackViewController> page;
};

TEST_F(FeedBackViewControllerTest, SendsTheTextAsTypedAndReturnsToTheRoot)
{
    signInZhang();
    openFeedback();
    EXPECT_EQ(page->title(), "帮助与反馈");
    EXPECT_EQ(page->label_num()->text(), "(0/500)");
    type("  希望增加夜间模式  ");
    // Blanks count too: two before, eight characters, two after make 12, and the posted field
    // below must keep them all.
    EXPECT_EQ(page->label_num()->text(), "(12/500)");
    ASSERT_TRUE(ui::drive::tap(*page->btn_Submit()));
    EXPECT_TRUE(Alert::animationView());  // the loading box "正在提交"
    ASSERT_TRUE(wait([&] { return toast() == "提交成功"; }));
    auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        sent[0].formFields, (platformserver::Fields { { "feedback", "  希望增加夜间模式  " } }));
    // The page stays while the success toast shows; the 1.5 s that follow take the user past the
    // about page to the root.
    EXPECT_EQ(top(), page);
    clock->runFor(1.5);
    EXPECT_EQ(top(), root);
}

TEST_F(FeedBackViewControllerTest, RefusedTextsSendNothing)
{
    struct Case {
        const char* name;
        std::string text;
        const char* toast;
    };
    signInZhang();
    for (const Case& c : { Case { "Empty", "", "反馈信息不能为空！" },
             Case { "BlanksAndBreaks", "  \n \n  ", "反馈信息不能为空！" } }) {
        SCOPED_TRACE(c.name);
        openFeedback();
        // The empty case skips typing, so it submits a box that was never edited.
        if (!c.text.empty())
            type(c.text);
        ASSERT_TRUE(ui::drive::tap(*page->btn_Submit()));
        EXPECT_EQ(toast(), c.toast);
        clock->runFor(1.5);
        EXPECT_EQ(top(), page);
    }
    EXPECT_TRUE(posts().empty());
}

TEST_F(FeedBackViewControllerTest, TypingPastTheLimitIsCutTo500)
{
    signInZhang();
    openFeedback();
    std::string text;
    // Alternating one-byte and three-byte characters gives 600 UTF-16 units but 1200 bytes of
    // UTF-8, so a limit counted in bytes would cut elsewhere than at 500 units.
    for (int i = 0; i < 600; ++i)
        text += i % 2 ? "好" : "a";
    type(text);
    EXPECT_EQ(toast(), "字数超过500");
    EXPECT_EQ(foundation::utf16Length(page->text_feedBack()->text()), 500u);
    EXPECT_EQ(page->text_feedBack()->text(), foundation::substringToIndex(text, 500));
    EXPECT_EQ(page->label_num()->text(), "(500/500)");
    clock->runFor(1.5);
    ASSERT_TRUE(ui::drive::tap(*page->btn_Submit()));
    ASSERT_TRUE(wait([&] { return toast() == "提交成功"; }));
    ASSERT_EQ(posts().size(), 1u);
}

TEST_F(FeedBackViewControllerTest, FailedSubmissionKeepsThePageAndText)
{
    signInZhang();
    openFeedback();
    type("很好用");
    // The override changes only the reported status; stopping the server is what makes the request
    // itself fail.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    server_->stop();
    ASSERT_TRUE(ui::drive::tap(*page->btn_Submit()));
    // Without network the request is still tried; its failure is what the user hears.
    ASSERT_TRUE(wait([&] { return toast() == "提交失败"; }));
    EXPECT_FALSE(Alert::animationView());
    clock->runFor(1.5);
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->text_feedBack()->text(), "很好用");
}

TEST_F(FeedBackViewControllerTest, TouchOutsideTheBoxHidesTheKeyboard)
{
    signInZhang();
    openFeedback();
    type("好");
    EXPECT_TRUE(page->text_feedBack()->isFirstResponder());
    // The point is in the page's coordinates, while tapAt takes the window's, hence the
    // conversion.
    ui::drive::tapAt(*window, page->view()->convertPointTo({ 100, 280 }, nullptr));
    EXPECT_FALSE(page->text_feedBack()->isFirstResponder());
}

}  // namespace
}  // namespace shellpagestest
