// The base screens and shared views as screens of their own (`orbalt --open NAME`), filled with
// stand-in data: the base screen and its bar, swipe cells, the edit page, text inputs, pickers,
// the dismissable sheet and the small widgets.
#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/ButtonTopImageAndBottomTitle.h"
#include "app/common/FooterView.h"
#include "app/common/JTBadgeValueLabel.h"
#include "app/common/JTButton.h"
#include "app/common/JTDatePickerView.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/common/JTTextField.h"
#include "app/common/JTTextFiledVC.h"
#include "app/common/PXPickerView.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/RXTableViewCell.h"
#include "app/common/ScreenRegistry.h"
#include "app/common/UIPlaceHolderTextView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bar background for installNavigation, so the screens below that go through it share one look.
const ui::Color kAccent = ui::Color::rgb(92, 154, 254);

// A navigation controller in the app's bar colours over `root`, with `pushed` on top.
std::shared_ptr<ui::NavigationController> installNavigation(ui::Window& window,
    const std::shared_ptr<ui::ViewController>& root,
    const std::shared_ptr<ui::ViewController>& pushed = nullptr)
{
    auto nav = ui::NavigationController::create(root);
    auto bar = nav->navigationBar();
    bar->barTintColor = kAccent;
    bar->titleColor = ui::Color::white();
    bar->tintColor = ui::Color::white();
    window.setRootViewController(nav);
    // The push comes after the controller has become the window's root and is not animated, so the
    // pushed screen is already on top when the opening function returns and topOf can find it.
    if (pushed)
        nav->pushViewController(pushed, false);
    return nav;
}

// Gets the demo screen back from the window, since the functions that drive a screen receive
// nothing else. The result is null when the root is not a navigation controller or the top screen
// is of another type, so callers test it before use.
template <class T> std::shared_ptr<T> topOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

// A plain screen that carries just a title and lies under the pushed demo screen, so that there is
// something to go back to.
std::shared_ptr<ui::ViewController> titledRoot(const std::string& title)
{
    auto root = std::make_shared<RXBaseViewController>();
    root->setTitle(title);
    return root;
}

// The label becomes a subview of `parent`, so the returned pointer may be dropped, as the callers
// below do. `frame` is in the parent's coordinates.
std::shared_ptr<ui::Label> addLabel(
    ui::View& parent, const ui::Rect& frame, const std::string& text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::rgb(102, 102, 102));
    parent.addSubview(label);
    return label;
}

// Base screen ----

class BaseDemoScreen : public RXBaseViewController {
public:
    [[nodiscard]] std::string className() const override { return "BaseDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        // The title has nine characters, one over the eight named in the label below, so it is
        // long enough to show the shortening.
        initNavigationBar("群聊设置和成员管理", std::nullopt, std::nullopt, std::nullopt, "保存");
        addLabel(*view(), { 15, 20, ui::Screen::size().width - 30, 20 },
            "标题超过8个字时在568点高的屏幕上缩短");
    }
};

// Swipe cells ----

class SwipeDemoScreen : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public RXTableViewCellDelegate {
public:
    static constexpr double kRowHeight = 64;
    [[nodiscard]] std::string className() const override { return "SwipeDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("消息", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        auto size = ui::Screen::size();
        // The 64 taken off the screen height is separate from kRowHeight, which happens to have
        // the same value. On a screen 568 high the table is 504 high, and the five rows of 64 take
        // 320 of it.
        table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, size.width, size.height - 64 });
        // shared_from_this works only once a shared_ptr owns the screen, so the table is wired up
        // here and not in a constructor. The casts below pick the base class that each setter
        // expects.
        auto self = std::static_pointer_cast<SwipeDemoScreen>(shared_from_this());
        table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        table_->rowHeight = kRowHeight;
        view()->addSubview(table_);
    }
    long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(names_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override
    {
        auto delegate = std::static_pointer_cast<SwipeDemoScreen>(shared_from_this());
        // Titles and colours pair up by position, so both lists must keep the same length and
        // order: 置顶 is grey and 删除 is red.
        std::vector<std::string> titles { "置顶", "删除" };
        std::vector<ui::Color> colors { ui::Color::rgb(199, 199, 204),
            ui::Color::rgb(255, 61, 31) };
        // A recycled cell was set up for another row, so reuseCell gets the same values as the
        // constructor, the path included. Without that the cell would go on reporting its former
        // row.
        auto cell = std::dynamic_pointer_cast<RXTableViewCell>(table.dequeueReusableCell("swipe"));
        if (cell)
            cell->reuseCell(titles, colors, kRowHeight, path, delegate);
        else
            cell = std::make_shared<RXTableViewCell>(ui::TableViewCellStyle::Subtitle, "swipe",
                titles, colors, kRowHeight, path, delegate);
        // Set for new and recycled cells alike, otherwise a recycled one would show the name of
        // its former row. The index is in range because numberOfRowsInSection returns the size of
        // names_.
        cell->textLabel().setText(names_[static_cast<std::size_t>(path.row)]);
        cell->detailTextLabel().setText("向左滑动可以置顶或删除");
        return cell;
    }
    // Closes every visible swipe cell without singling out the one that asked. Cells of another
    // type are skipped by the cast.
    void closeOtherCellLeftSwipe() override
    {
        for (auto& cell : table_->visibleCells())
            if (auto swipe = std::dynamic_pointer_cast<RXTableViewCell>(cell))
                swipe->closeSwipe();
    }
    // Lets the step that drives this screen reach a cell to swipe; null until viewDidLoad has run.
    [[nodiscard]] std::shared_ptr<ui::TableView> table() const { return table_; }

private:
    std::shared_ptr<ui::TableView> table_;
    std::vector<std::string> names_ { "产品讨论组", "张伟", "李娜", "王芳", "项目周会" };
};

// Text inputs ----

class TextInputsDemoScreen : public RXBaseViewController {
public:
    [[nodiscard]] std::string className() const override { return "TextInputsDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("意见反馈", std::nullopt, std::nullopt, std::nullopt, "提交");
        double w = ui::Screen::size().width;
        phone_ = std::make_shared<JTTextField>(ui::Rect { 20, 20, w - 40, 44 });
        phone_->placeholder = "请输入手机号";
        view()->addSubview(phone_);
        auto password = std::make_shared<JTTextField>(ui::Rect { 20, 74, w - 40, 44 });
        password->placeholder = "请输入密码";
        password->secureTextEntry = true;
        view()->addSubview(password);
        feedback_ = std::make_shared<UIPlaceHolderTextView>(ui::Rect { 15, 140, w - 30, 150 });
        feedback_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
        feedback_->setPlaceholder("请输入您的意见或建议，我们会尽快处理");
        view()->addSubview(feedback_);
    }
    // Both fields are null until viewDidLoad makes them. phone_ is public because the step that
    // drives this screen gives it the focus.
    std::shared_ptr<JTTextField> phone_;
    std::shared_ptr<UIPlaceHolderTextView> feedback_;
};

// Pickers ----

class NumberColumn : public PXPickerViewDelegate {
public:
    // `format` must take exactly one long, because titles are made by passing it the row number.
    // Just the pointer is kept, so the string has to outlive the column; the string literals used
    // below do.
    NumberColumn(long count, const char* format)
        : count_(count)
        , format_(format)
    {
    }
    long PXPickerViewNumberOfRows(PXPickerView&) override { return count_; }
    std::optional<std::string> PXPickerViewTitleForRow(PXPickerView&, long row) override
    {
        char text[32];
        // Row 9 with "%02ld 时" gives "09 时", which is 6 bytes in UTF-8. A result over 31 bytes
        // would be cut to fit the buffer, possibly inside a character.
        std::snprintf(text, sizeof text, format_, row);
        return std::string(text);
    }

private:
    long count_;
    const char* format_;
};

class PickerDemoScreen : public RXBaseViewController {
public:
    [[nodiscard]] std::string className() const override { return "PickerDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("会议时间", std::nullopt, std::nullopt, std::nullopt, "确定");
        // Each picker is seven rows high, so its height follows PXPickerView's own row height.
        double w = ui::Screen::size().width, rows = PXPickerView::rowHeight() * 7;
        addLabel(*view(), { 20, 20, w - 40, 20 }, "开始时间（时 : 分）");
        for (int i = 0; i < 2; ++i) {
            // The pickers split the width left after 40 points on each side. On a screen 320 wide
            // each is 120 wide, at x 40 and x 160, so they touch without overlapping.
            auto picker = PXPickerView::create({ 40 + i * (w - 80) / 2, 50, (w - 80) / 2, rows });
            picker->setBorderWidth(0.5);
            picker->setBorderColor(ui::Color::rgb(229, 229, 229));
            // The order matters: the delegate supplies the row count and titles, the reload reads
            // them, and only then is there a row to select.
            picker->setDelegate(columns_[i]);
            picker->reloadPickerView();
            // Rows count from zero and the titles print the row number, so rows 9 and 30 read "09
            // 时" and "30 分".
            picker->selectRow(i == 0 ? 9 : 30, false);
            view()->addSubview(picker);
        }
    }

private:
    // Hours run from 0 to 23 and minutes from 0 to 59. The columns are made with the screen,
    // before viewDidLoad hands them to the pickers, and the screen keeps them alive.
    std::shared_ptr<NumberColumn> columns_[2] { std::make_shared<NumberColumn>(24, "%02ld 时"),
        std::make_shared<NumberColumn>(60, "%02ld 分") };
};

class DateDemoScreen : public RXBaseViewController, public JTDatePickerViewDelegate {
public:
    [[nodiscard]] std::string className() const override { return "DateDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("任务详情", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        addLabel(*view(), { 20, 20, ui::Screen::size().width - 40, 20 }, "截止时间：点击修改");
    }
    // The first change of date closes the picker. The new date is not used, so the label on the
    // screen stays as it was.
    void datePickerViewDidChageDate(JTDatePickerView& picker, foundation::Date) override
    {
        picker.hide();
    }
};

// Small widgets ----

class WidgetsDemoScreen : public RXBaseViewController {
public:
    [[nodiscard]] std::string className() const override { return "WidgetsDemoScreen"; }
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        initNavigationBar("小控件", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        auto& root = *view();
        double w = ui::Screen::size().width;
        addLabel(root, { 20, 15, 200, 20 }, "未读数");
        double x = 100;
        // Counts of one, two and three digits show how the badge copes with longer numbers; they
        // start at x 100, 150 and 200.
        for (long count : { 3L, 12L, 100L }) {
            root.addSubview(JTBadgeValueLabel::create({ x, 20 }, count));
            x += 50;
        }
        // The next three buttons are 44 high and start 54 apart, which leaves gaps of 10. They
        // show the enabled state, the disabled state and a button given its own colour.
        auto enabled = std::make_shared<JTButton>(ui::Rect { 20, 50, w - 40, 44 });
        enabled->setTitle("登录");
        enabled->setEnabled(true);
        root.addSubview(enabled);
        auto disabled = std::make_shared<JTButton>(ui::Rect { 20, 104, w - 40, 44 });
        disabled->setTitle("下一步");
        disabled->setEnabled(false);
        root.addSubview(disabled);
        auto outlined = std::make_shared<JTButton>(
            ui::Rect { 20, 158, w - 40, 44 }, ui::Color::rgb(255, 61, 31));
        outlined->setTitle("退出企业");
        root.addSubview(outlined);

        addLabel(root, { 20, 215, 200, 20 }, "分享到");
        // Four squares with three gaps of 20 fill the width between margins of 20. On a screen 320
        // wide a side is 55, the buttons start at 20, 95, 170 and 245, and the last ends at 300.
        double side = (w - 40 - 3 * 20) / 4;
        const char* names[] = { "微信好友", "朋友圈", "短信", "复制链接" };
        for (int i = 0; i < 4; ++i) {
            // The extra 26 points of height are the 6 of kTitleGap and 20 for the title line.
            auto target = std::make_shared<ButtonTopImageAndBottomTitle>(
                ui::Rect { 20 + i * (side + 20), 245, side, side + 26 });
            target->setTitle(names[i]);
            target->setImageWithName("", "public_avatar_s");
            root.addSubview(target);
        }
        // The fixed top of 360 clears the share targets as long as 245 + side + 26 is no more than
        // that, which holds for screens up to 456 wide. The label added below is placed relative
        // to the footer, not to the page.
        auto footer = std::make_shared<FooterView>(ui::Rect { 0, 360, w, 60 });
        footer->setViewHeight(60);
        addLabel(*footer, { 20, 20, w - 40, 20 }, "没有更多了");
        root.setBackgroundColor(ui::Color::rgb(245, 245, 245));
        root.addSubview(footer);
    }
};

}  // namespace

// Each entry has a name, a description, a function that builds the screen in a window and, where
// the state to show needs input, a second function that acts on the screen once it is there.
// Entries with nullptr are complete as soon as they are built.
void registerBaseScreens(ScreenRegistry& registry)
{
    registry.add({ "base-screen", "the base screen: bar title (cut on 568), text bar button",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("会话"), std::make_shared<BaseDemoScreen>());
        },
        nullptr });
    registry.add({ "swipe-cell", "swipe cells: a row slid open to 置顶 and 删除",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("首页"), std::make_shared<SwipeDemoScreen>());
        },
        [](ui::Window& window) {
            auto screen = topOf<SwipeDemoScreen>(window);
            if (!screen)
                return;
            // The table makes its cells during layout, so without this the lookup on the next line
            // could find no cell.
            window.layoutIfNeeded();
            if (auto cell = screen->table()->cellForRowAtIndexPath({ 0, 1 })) {
                // Converting to a null view gives window coordinates, which the swipe needs. The
                // drag runs leftwards at mid height, from 20 points inside the right edge to 40
                // points inside the left one: from x 300 to x 40 for a cell 320 wide.
                ui::Rect f = cell->convertRectTo(cell->bounds(), nullptr);
                ui::drive::swipe(window, { f.maxX() - 20, f.midY() }, { f.x() + 40, f.midY() });
            }
        } });
    // The save callback does nothing, so an edited name is dropped. The driving step types without
    // giving a field the focus, and so relies on the page having done that itself.
    registry.add({ "text-edit-page", "the one-field edit page (更改名字, 1 to 20 characters)",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("个人信息"),
                std::make_shared<JTTextFiledVC>(
                    "更改名字", "姓名", "张伟", 1, 20, false, [](const std::string&) {}));
        },
        [](ui::Window& window) { window.typeText("明"); } });
    registry.add({ "text-inputs", "text fields with a hairline and a placeholder text view",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("设置"), std::make_shared<TextInputsDemoScreen>());
        },
        [](ui::Window& window) {
            if (auto screen = topOf<TextInputsDemoScreen>(window)) {
                // Typed text goes to whatever has the focus, so the phone field must take it
                // before the digits are typed.
                screen->phone_->becomeFirstResponder();
                window.typeText("1380013");
            }
        } });
    registry.add({ "picker-view", "two list pickers snapped to 09 时 30 分",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("会议"), std::make_shared<PickerDemoScreen>());
        },
        nullptr });
    registry.add({ "date-picker", "the shared date picker slid up over a task",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("任务"), std::make_shared<DateDemoScreen>());
        },
        [](ui::Window& window) {
            // The picker is not part of the screen: this step shows it, with no initial date and
            // with the screen as the delegate that will close it.
            if (auto screen = topOf<DateDemoScreen>(window))
                JTDatePickerView::showWithInitialDate(
                    std::nullopt, std::static_pointer_cast<DateDemoScreen>(screen));
        } });
    registry.add({ "global-action-sheet", "an action sheet closed by globalDismissNtf",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("邮件"), std::make_shared<RXBaseViewController>());
        },
        [](ui::Window& window) {
            // The controller itself is needed here, not its top screen, because the sheet is shown
            // in the controller's view, which holds the bar as well as the page.
            auto nav
                = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
            if (!nav)
                return;
            // The empty weak pointer means that no delegate hears which button was tapped.
            auto sheet = std::make_shared<JTGlobalActionSheet>("",
                std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "删除",
                std::vector<std::string> { "回复", "转发" });
            // Opts this sheet in to the dismissal named in the entry's description. The step only
            // shows the sheet and posts no notification.
            sheet->setCanGlobalDismiss(true);
            sheet->showInView(nav->view());
        } });
    registry.add({ "small-widgets", "badges, skin buttons, share targets and a footer",
        [](ui::Window& window) {
            installNavigation(window, titledRoot("更多"), std::make_shared<WidgetsDemoScreen>());
        },
        nullptr });
}
