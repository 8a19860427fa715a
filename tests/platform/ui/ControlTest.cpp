/*
 * Checks buttons and small controls: switch, segmented control, page control, progress bar and
 * activity indicator. Most tests put a control in the fixture's window, attach a log with record
 * and send touches through drive or straight to the window. They then compare the logged events,
 * in order or by count, with the control's state. Layout tests skip the touches and compare frames
 * worked out from fixed sizes; the last two tests need no window at all.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Drive.h"
#include "platform/ui/SmallControls.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class ControlTest : public testing::UiTest {
protected:
    std::shared_ptr<Button> addButton(const std::string& title, Rect frame = { 20, 100, 100, 44 })
    {
        auto b = std::make_shared<Button>(frame);
        b->setTitle(title);
        window->addSubview(b);
        return b;
    }
    // The actions hold log by reference, so it must stay alive while events can arrive. Only the
    // five events listed are logged; others leave no trace.
    void record(Control& c, std::vector<std::string>& log)
    {
        struct E {
            unsigned e;
            const char* name;
        };
        // Each action takes its own copy of the name pointer, because e is gone after its turn of
        // the loop, while the literal it points to stays.
        for (auto e :
            { E { ControlEvent::TouchDown, "down" }, E { ControlEvent::TouchUpInside, "up-in" },
                E { ControlEvent::TouchUpOutside, "up-out" },
                E { ControlEvent::TouchDragExit, "exit" },
                E { ControlEvent::ValueChanged, "value" } })
            c.addAction([&log, name = e.name](Control&) { log.push_back(name); }, e.e);
    }
};

TEST_F(ControlTest, TapSendsTouchDownThenTouchUpInside)
{
    auto b = addButton("确定");
    std::vector<std::string> log;
    record(*b, log);
    EXPECT_TRUE(drive::tapButton(*window, "确定"));
    // The whole list is compared, so a stray exit or a second release would fail the test as well.
    EXPECT_EQ(log, (std::vector<std::string> { "down", "up-in" }));
    EXPECT_FALSE(b->isHighlighted());
}

TEST_F(ControlTest, DragFarOutsideThenReleaseIsTouchUpOutside)
{
    auto b = addButton("确定");
    std::vector<std::string> log;
    record(*b, log);
    // The point lies inside the button, which spans 20 to 120 across and 100 to 144 down. The move
    // then goes 256 points below it.
    window->touchDown(0, { 70, 120 });
    EXPECT_TRUE(b->isHighlighted());
    window->touchMove(0, { 70, 400 });
    EXPECT_FALSE(b->isHighlighted());
    window->touchUp(0, { 70, 400 });
    // Leaving is reported once, on the move; the release is then judged by where the finger is,
    // not by where it went down.
    EXPECT_EQ(log, (std::vector<std::string> { "down", "exit", "up-out" }));
}

TEST_F(ControlTest, DisabledButtonSendsNothingAndShowsItsDisabledTitle)
{
    auto b = addButton("保存");
    b->setTitle("不可用", ControlState::Disabled);
    b->setTitleColor(Color::white(1, 0.4), ControlState::Disabled);
    b->setEnabled(false);
    std::vector<std::string> log;
    record(*b, log);
    drive::tap(*b);
    // Not even the touch down may be logged: a disabled button ignores the touch from its start.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(b->currentTitle(), "不可用");
    EXPECT_EQ(b->titleLabel().textColor(), Color::white(1, 0.4));
}

TEST_F(ControlTest, StateValuesFallBackToNormal)
{
    auto b = addButton("普通");
    b->setTitle("选中", ControlState::Selected);
    struct Case {
        bool selected;
        bool highlighted;
        const char* title;
    };
    // No title is set for the highlighted state. Highlighted alone falls back to the normal title,
    // while selected and highlighted together falls back to the selected one.
    for (auto c : { Case { false, false, "普通" }, Case { false, true, "普通" },
             Case { true, false, "选中" }, Case { true, true, "选中" } }) {
        b->setSelected(c.selected);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentTitle(), c.title) << c.selected << c.highlighted;
    }
}

TEST_F(ControlTest, ActionsOfAGoneTargetAreSkipped)
{
    auto b = addButton("发送");
    int calls = 0;
    auto target = std::make_shared<int>(0);
    // The test owns the only strong reference to target. If the button kept it alive, the tap
    // after the reset would raise calls to 2.
    b->addTarget(
        target, [&](Control&) { ++calls; }, ControlEvent::TouchUpInside);
    drive::tap(*b);
    target.reset();
    drive::tap(*b);
    EXPECT_EQ(calls, 1);
}

TEST_F(ControlTest, ButtonLaysOutImageBeforeTitleInsideInsets)
{
    // The fixed measurer makes the sizes independent of real fonts: half the font size per
    // character and the full size in height. It has to be in place before the title is measured.
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(0.5, 1.0));
    auto b = addButton("abcd", { 0, 0, 200, 40 });
    b->titleLabel().setFont(Font::system(20));  // 4 × 10 wide, 20 high
    b->setImage(Image::placeholder({ 30, 30 }, "icon"));
    b->contentEdgeInsets = { 0, 10, 0, 0 };
    b->layoutIfNeeded();
    // Image 30 + title 40 = 70, centred in the 190 points right of the inset.
    EXPECT_EQ(b->imageView().frame(), (Rect { 70, 5, 30, 30 }));
    // The image starts at 10 + (190 − 70) / 2 = 70 and the title right behind it at 100. Each is
    // centred in height on its own: (40 − 30) / 2 = 5 and (40 − 20) / 2 = 10.
    EXPECT_EQ(b->titleLabel().frame(), (Rect { 100, 10, 40, 20 }));
    b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    // The button is already laid out, so a new pass is requested explicitly before the new
    // alignment is checked.
    b->setNeedsLayout();
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView().frame().x(), 10);
}

// Fill on an axis stretches the image over the content rectangle there (a banner picture
// smaller than its page covers the page); the other alignments keep its own size.
TEST_F(ControlTest, ButtonFillStretchesTheImageOverTheContent)
{
    struct Case {
        ContentHorizontalAlignment horizontal;
        ContentVerticalAlignment vertical;
        Rect image;
    };
    // The left inset leaves a content rectangle of { 10, 0, 190, 40 }. Fill takes its full extent
    // on that axis; centred, the image keeps its 30 points and starts at 10 + (190 − 30) / 2 = 90
    // or (40 − 30) / 2 = 5.
    for (const Case& c : {
             Case { ContentHorizontalAlignment::Fill, ContentVerticalAlignment::Fill,
                 { 10, 0, 190, 40 } },
             Case { ContentHorizontalAlignment::Fill, ContentVerticalAlignment::Center,
                 { 10, 5, 190, 30 } },
             Case { ContentHorizontalAlignment::Center, ContentVerticalAlignment::Fill,
                 { 90, 0, 30, 40 } },
             Case { ContentHorizontalAlignment::Center, ContentVerticalAlignment::Center,
                 { 90, 5, 30, 30 } },
         }) {
        // The tens digit is the horizontal alignment and the units digit the vertical one, so a
        // failure names its pair.
        SCOPED_TRACE(static_cast<int>(c.horizontal) * 10 + static_cast<int>(c.vertical));
        auto b = addButton("", { 0, 0, 200, 40 });
        b->setImage(Image::placeholder({ 30, 30 }, "banner"));
        b->contentEdgeInsets = { 0, 10, 0, 0 };
        b->contentHorizontalAlignment = c.horizontal;
        b->contentVerticalAlignment = c.vertical;
        b->layoutIfNeeded();
        EXPECT_EQ(b->imageView().frame(), c.image);
        // All cases share one window, so each button is taken out before the next is added.
        b->removeFromSuperview();
    }
}

TEST_F(ControlTest, SwitchTogglesOnTap)
{
    auto s = std::make_shared<Switch>(Rect { 10, 10, 0, 0 });
    window->addSubview(s);
    std::vector<std::string> log;
    record(*s, log);
    drive::tap(*s);
    EXPECT_TRUE(s->isOn());
    drive::tap(*s);
    EXPECT_FALSE(s->isOn());
    // The taps log touch events too, so only the value changes are counted.
    EXPECT_EQ(std::count(log.begin(), log.end(), "value"), 2);
    s->setOn(true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "value"), 2);  // code changes send nothing
}

TEST_F(ControlTest, SegmentedControlSelectsTheTappedSegmentOnce)
{
    auto seg = std::make_shared<SegmentedControl>(
        std::vector<std::string> { "全部", "未读", "@我" }, Rect { 0, 50, 300, 30 });
    window->addSubview(seg);
    std::vector<std::string> log;
    record(*seg, log);
    EXPECT_EQ(seg->selectedSegmentIndex(), -1);
    // Three segments share 300 points, 100 each, so x = 250 falls in the third, index 2. Before
    // the first tap the index is −1 for no selection.
    drive::tapAt(*window, { 250, 65 });
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    drive::tapAt(*window, { 250, 65 });
    // The second tap hits the segment that is already selected and must not report a change.
    EXPECT_EQ(std::count(log.begin(), log.end(), "value"), 1);
}

TEST_F(ControlTest, PageControlStepsTowardsTheTappedSide)
{
    auto pc = std::make_shared<PageControl>(Rect { 0, 300, 200, 30 });
    pc->setNumberOfPages(3);
    window->addSubview(pc);
    // The middle is at x = 100, so 180 steps forward by one page. Three taps from page 0 end at
    // page 2, because the last page holds.
    drive::tapAt(*window, { 180, 315 });
    drive::tapAt(*window, { 180, 315 });
    drive::tapAt(*window, { 180, 315 });
    EXPECT_EQ(pc->currentPage(), 2);
    drive::tapAt(*window, { 10, 315 });
    EXPECT_EQ(pc->currentPage(), 1);
    // A page beyond the end is clamped to the last one, 2, not refused; otherwise the page would
    // stay at 1.
    pc->setCurrentPage(99);
    EXPECT_EQ(pc->currentPage(), 2);
}

// A banner sets its page on every step of a scroll: the same page again draws nothing.
TEST_F(ControlTest, PageControlRedrawsOnlyForAnotherPage)
{
    auto pc = std::make_shared<PageControl>(Rect { 0, 300, 200, 30 });
    pc->setNumberOfPages(3);
    window->addSubview(pc);
    // The rows run in order on one control, so each redraw depends on the page before it. 99 is
    // clamped to 2, which is already shown, and so draws nothing.
    for (auto [page, redraws] : std::vector<std::pair<int, bool>> {
             { 1, true }, { 1, false }, { 2, true }, { 99, false }, { 0, true } }) {
        SCOPED_TRACE(page);
        const unsigned before = pc->displayVersion();
        pc->setCurrentPage(page);
        EXPECT_EQ(pc->displayVersion() != before, redraws);
    }
    EXPECT_EQ(pc->currentPage(), 0);
}

TEST_F(ControlTest, ProgressIsClamped)
{
    ProgressView p({ 0, 0, 100, 2 });
    // NaN passes through no ordinary comparison, so it has a row of its own: it must give 0, like
    // a value below the range.
    for (auto [in, out] : std::vector<std::pair<double, double>> {
             { 0.5, 0.5 }, { -1, 0 }, { 2, 1 }, { std::nan(""), 0 } }) {
        p.setProgress(in);
        EXPECT_EQ(p.progress(), out);
    }
}

TEST_F(ControlTest, ActivityIndicatorShowsOnlyWhileAnimating)
{
    ActivityIndicatorView a;
    EXPECT_TRUE(a.isHidden());
    a.startAnimating();
    EXPECT_FALSE(a.isHidden());
    double t0 = clock->monotonic();
    // The turn is computed from the time passed in, so two times can be compared without running
    // the clock.
    EXPECT_NE(a.presentationTransform(t0 + 0.25), a.presentationTransform(t0));
    a.stopAnimating();
    EXPECT_TRUE(a.isHidden());
}

}  // namespace
}  // namespace ui
