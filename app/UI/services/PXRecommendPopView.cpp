/*
 * Shows a small panel over the window with a title, up to five names and a button, and reports the
 * outcome through two callbacks. create builds the view tree once the object has a shared owner,
 * and show puts it in the key window. A touched row goes through didSelectRow and chooseRow to the
 * finish callback; the answer comes back to confirmEnded, which either removes the view or unlocks
 * it. The confirming_ flag spans that round trip. Panel height, table height and button position
 * all follow from visibleRows, so they agree.
 */
#include "app/UI/services/PXRecommendPopView.h"

#include "app/account/JTProfile.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr long kPopLineTag = 7101;

// Points per design unit: a 375-point-wide screen gives 375 / 320 = 1.171875, so a 53-unit row is
// about 62.1 points high.
double popUnit()
{
    return ui::Screen::size().width / 320.0;
}

ui::Color popSkinColour(const char* key)
{
    auto c = JTProfile::shareInstance()->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

}  // namespace

// Built in two steps because build calls shared_from_this, which needs an owning shared_ptr and
// would throw inside the constructor. The constructor is private, so std::make_shared cannot reach
// it and plain new is used.
std::shared_ptr<PXRecommendPopView> PXRecommendPopView::create(const ui::Rect& frame,
    std::vector<PXInvitorModel> recommendUsers, FinishSelectBlock finish, CancelBlock cancel)
{
    auto view = std::shared_ptr<PXRecommendPopView>(new PXRecommendPopView(
        frame, std::move(recommendUsers), std::move(finish), std::move(cancel)));
    view->build();
    return view;
}

PXRecommendPopView::PXRecommendPopView(const ui::Rect& frame,
    std::vector<PXInvitorModel> recommendUsers, FinishSelectBlock finish, CancelBlock cancel)
    : ui::View(frame)
    , users_(std::move(recommendUsers))
    , finish_(std::move(finish))
    , cancel_(std::move(cancel))
{
    setBackgroundColor(ui::Color::clear());
}

long PXRecommendPopView::visibleRows() const
{
    return std::min(static_cast<long>(users_.size()), kMaxRows);
}

void PXRecommendPopView::build()
{
    const double u = popUnit();
    const long n = visibleRows();
    // The 101 is 51 for the title, 25 for the button and 25 left beneath it. Three rows give 53 *
    // 3 + 101 = 260 units, with the button at 51 + 159 = 210.
    const double height = (53.0 * static_cast<double>(n) + 101) * u;

    // Catches the touches outside the panel, which do nothing.
    dimming_ = std::make_shared<ui::View>(bounds());
    dimming_->setBackgroundColor(popSkinColour("cor1"));
    dimming_->setAlpha(0.2);
    addSubview(dimming_);

    panel_ = std::make_shared<ui::View>(
        ui::Rect { 49 * u, (ui::Screen::size().height - height) / 2, 222 * u, height });
    panel_->setBackgroundColor(ui::Color::white());
    panel_->setCornerRadius(5);
    panel_->setClipsToBounds(true);
    addSubview(panel_);

    // The panel clips, so its rounded top corners round the title's too.
    title_ = std::make_shared<ui::Label>(ui::Rect { 0, 0, 222 * u, 51 * u });
    title_->setText(kTitle);
    title_->setTextAlignment(ui::TextAlignment::Center);
    title_->setBackgroundColor(ui::Color::rgb(229, 247, 248));
    title_->setTextColor(ui::Color::rgb(2, 177, 190));
    title_->setFont(ui::Font::system(std::floor(17 * u)));
    panel_->addSubview(title_);

    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 51 * u, 222 * u, 53 * u * static_cast<double>(n) },
        ui::TableViewStyle::Plain);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<PXRecommendPopView>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    panel_->addSubview(table_);

    button_ = std::make_shared<ui::Button>(
        ui::Rect { 56 * u, (51 + 53 * static_cast<double>(n)) * u, 110 * u, 25 * u });
    button_->setTitle(kNeverAgainText);
    button_->setTitleColor(ui::Color::white());
    button_->setBackgroundColor(ui::Color::rgb(202, 65, 58));
    button_->setCornerRadius(5);
    // The button belongs to this view and its action captures the pointer, so a strong capture
    // would close a reference cycle.
    std::weak_ptr<PXRecommendPopView> weak = self;
    button_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto pop = weak.lock())
                pop->cancel();
        },
        ui::ControlEvent::TouchUpInside);
    panel_->addSubview(button_);
}

void PXRecommendPopView::show()
{
    auto window = ui::Application::shared().keyWindow();
    if (!window)
        return;
    // Set before the view joins the window; the block queued below then animates from 1.2 back to
    // identity in a later turn of the main queue.
    setTransform(ui::AffineTransform::scale(1.2, 1.2));
    window->addSubview(shared_from_this());
    std::weak_ptr<ui::View> weak = shared_from_this();
    foundation::DispatchQueue::main()->async([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        ui::View::animate(0.2, 0, ui::AnimationOptions { ui::AnimationCurve::EaseOut },
            [view] { view->setTransform(ui::AffineTransform::identity()); });
    });
}

void PXRecommendPopView::cancel()
{
    // The superview may hold the last reference, so removal could destroy this object before
    // cancel_ is read.
    auto keep = shared_from_this();
    removeFromSuperview();
    if (cancel_)
        cancel_();
}

void PXRecommendPopView::chooseRow(long row)
{
    // One confirmation at a time: a second touch while it runs would send it again.
    if (confirming_ || row < 0 || row >= visibleRows() || !finish_)
        return;
    // The flag and both locks are set before finish_ runs: if it answers at once, confirmEnded has
    // already lifted them when the call returns, and nothing afterwards sets them again.
    confirming_ = true;
    table_->setUserInteractionEnabled(false);
    button_->setEnabled(false);
    // The answer may arrive after the pop-up is gone; the weak pointer then fails to lock and the
    // answer is dropped.
    std::weak_ptr<PXRecommendPopView> weak
        = std::static_pointer_cast<PXRecommendPopView>(shared_from_this());
    finish_(users_[static_cast<std::size_t>(row)], [weak](bool confirmed) {
        if (auto pop = weak.lock())
            pop->confirmEnded(confirmed);
    });
}

void PXRecommendPopView::confirmEnded(bool confirmed)
{
    confirming_ = false;
    if (confirmed) {
        removeFromSuperview();
        return;
    }
    // Kept open: the user may try again once the server is back.
    table_->setUserInteractionEnabled(true);
    button_->setEnabled(true);
    auto alert = std::make_shared<ui::AlertView>("", kFailedText,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

std::shared_ptr<ui::TableViewCell> PXRecommendPopView::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const double u = popUnit();
    auto cell = table.dequeueReusableCell(kRowID);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kRowID);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        auto line = std::make_shared<ui::View>(ui::Rect { 13 * u, 0, 196 * u, 1 * u });
        line->setTag(kPopLineTag);
        line->setBackgroundColor(popSkinColour("cor2"));
        cell->contentView().addSubview(line);
    }
    cell->textLabel().setTextColor(ui::Color::rgb(47, 50, 56));
    cell->textLabel().setFont(ui::Font::system(std::floor(14 * u)));
    const auto row = static_cast<std::size_t>(path.row);
    cell->textLabel().setText(row < users_.size() ? users_[row].name : "");
    // A reused cell may come from another row, so the line is shown or hidden on every pass; the
    // first row has none, as it adjoins the title.
    if (auto line = cell->contentView().viewWithTag(kPopLineTag))
        line->setHidden(path.row == 0);
    return cell;
}

// Must stay equal to the 53 units that build reserves per row, or the table would show a cut row
// or a gap.
std::optional<double> PXRecommendPopView::heightForRow(ui::TableView&, ui::IndexPath)
{
    return 53 * popUnit();
}

void PXRecommendPopView::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    chooseRow(path.row);
}
