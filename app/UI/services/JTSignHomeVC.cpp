// The sign-in page. One load when the page is built and one after each sign-in; the figures
// also follow the exchange's updateSignRecordNtf. Completions reach the page through a weak
// pointer, so a page left before its answer ignores it.
#include "app/UI/services/JTSignHomeVC.h"

#include "app/UI/services/JTCreditsCell.h"
#include "app/UI/services/JTCreditsExchangeVC.h"
#include "app/UI/services/JTCreditsRules.h"
#include "app/common/Alert.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

using namespace creditslook;

namespace {

constexpr const char* kSignPage = "ravo_sign";
constexpr const char* kSignEvent = "icon_sign";

std::shared_ptr<ui::View> redDot(double x, double y)
{
    auto dot = std::make_shared<ui::View>(unitRect(x, y, 10, 10));
    dot->setBackgroundColor(ui::Color::rgb(230, 60, 50));
    // Half the 10-unit side, which rounds the square into a circle.
    dot->setCornerRadius(units(5));
    return dot;
}

}  // namespace

JTSignHomeVC::JTSignHomeVC(std::shared_ptr<const JTCreditsSource> source)
    : source_(std::move(source))
{
}

JTSignHomeVC::~JTSignHomeVC()
{
    // The observer is registered under the raw this pointer, so it must be removed before that
    // address can belong to another object.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTSignHomeVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(
        kTitle, std::string("nav_bar_back"), std::string("icon_gift_"), std::nullopt, std::nullopt);
    const double width = ui::Screen::size().width;
    signScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, width, usableHeight() });
    signScrollView_->setBackgroundColor(ui::Color::white());
    signScrollView_->showsVerticalScrollIndicator = false;
    // The three blocks below stack without gaps: 240 + 170 + 170 = 580 units. A change to one
    // block's height also shifts the tops of those under it and this total.
    signScrollView_->setContentSize({ width, units(580) });
    view()->addSubview(signScrollView_);

    auto head = std::make_shared<ui::View>(ui::Rect { 0, 0, width, units(240) });
    auto middle = std::make_shared<ui::View>(ui::Rect { 0, units(240), width, units(170) });
    auto bottom = std::make_shared<ui::View>(ui::Rect { 0, units(410), width, units(170) });
    // The three builders create the labels, the button and the table that resetView writes to
    // without null checks, so they must run before the observer is added and the first load
    // starts.
    buildHead(*head);
    buildMiddle(*middle);
    buildBottom(*bottom);
    signScrollView_->addSubview(head);
    signScrollView_->addSubview(middle);
    signScrollView_->addSubview(bottom);

    std::weak_ptr<JTSignHomeVC> weak = std::static_pointer_cast<JTSignHomeVC>(shared_from_this());
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kUpdateSignRecordNtf, [weak](const foundation::Notification& note) {
            auto self = weak.lock();
            auto record = signRecordOf(note);
            // A post without a record is ignored; passing none to resetView would enable the
            // button.
            if (self && record)
                self->resetView(record);
        });
    // Comes last, so every view exists even if the source answers at once.
    reloadView();
}

void JTSignHomeVC::buildHead(ui::View& head)
{
    figures_ = addFigureLabels(head, 12);
    const double side = units(140);
    // A square centred across the screen: with a width of 320 and a side of 140, it starts at (320
    // - 140) / 2 = 90.
    const ui::Rect centre { (ui::Screen::size().width - side) / 2, units(50), side, side };
    backImageView_ = std::make_shared<ui::ImageView>(centre);
    backImageView_->setImage(skinIcon("icon_sign_dis"));
    head.addSubview(backImageView_);

    // Shares the picture's frame and is added after it, so it lies on top and takes the taps.
    signBtn_ = std::make_shared<ui::Button>(centre);
    signBtn_->titleLabel().setFont(unitFont(25));
    signBtn_->setEnabled(false);  // until the first record says whether he signed in today
    std::weak_ptr<JTSignHomeVC> weak = std::static_pointer_cast<JTSignHomeVC>(shared_from_this());
    // The handler holds the page weakly, since the page owns the button that keeps the handler.
    signBtn_->addTarget(
        shared_from_this(),
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->signClick();
        },
        ui::ControlEvent::TouchUpInside);
    head.addSubview(signBtn_);

    continualSignLabel_ = makeLabel({ centre.x(), centre.maxY() + units(15), side, units(20) },
        unitFont(16), ui::Color::white(0.5), "已连续签到0天");
    continualSignLabel_->setTextAlignment(ui::TextAlignment::Center);
    head.addSubview(continualSignLabel_);
}

void JTSignHomeVC::buildMiddle(ui::View& middle)
{
    const double width = ui::Screen::size().width;
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 1 });
    line->setBackgroundColor(skinColor("linecor1"));
    middle.addSubview(line);
    middle.addSubview(redDot(15, 15));
    middle.addSubview(makeLabel(
        unitRect(30, 10, 100, 20), unitFont(12, true), ui::Color::white(0.5), "活动规则:"));
    auto rules = makeLabel({ units(15), units(30), width - units(30), 0 }, unitFont(12),
        ui::Color::white(0.2), kRulesText);
    // Zero lines means no limit. It is set before measuring, so that the text is measured wrapped
    // over as many lines as it needs.
    rules->setNumberOfLines(0);
    // The label was made with height 0; its width is fixed and the height left open, and the
    // result becomes the real frame.
    const ui::Size fits = rules->sizeThatFits({ width - units(30), ui::kUnlimited });
    rules->setFrame({ units(15), units(30), width - units(30), fits.height });
    middle.addSubview(rules);
}

void JTSignHomeVC::buildBottom(ui::View& bottom)
{
    const double width = ui::Screen::size().width;
    bottom.addSubview(redDot(15, 5));
    bottom.addSubview(
        makeLabel(unitRect(30, 0, 100, 20), unitFont(12, true), ui::Color::white(0.5), "积分榜:"));
    // The 20 units of the heading and these 150 fill the 170-unit block exactly.
    creditsTableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, units(20), width, units(150) }, ui::TableViewStyle::Plain);
    creditsTableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<JTSignHomeVC>(shared_from_this());
    creditsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    creditsTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    bottom.addSubview(creditsTableView_);
}

void JTSignHomeVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Paired with endPage in viewWillDisappear; both must pass the same name. Opening the exchange
    // page ends the visit, and coming back begins a new one.
    device::Analytics::shared()->beginPage(kSignPage);
}

void JTSignHomeVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage(kSignPage);
}

void JTSignHomeVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void JTSignHomeVC::rightBtnPressed()
{
    // Hands over the page's own source, so a canned one stays in use on the next page. The record
    // is none until a load has succeeded.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTCreditsExchangeVC>(signRecord_, source_), true);
}

void JTSignHomeVC::reloadView()
{
    std::weak_ptr<JTSignHomeVC> weak = std::static_pointer_cast<JTSignHomeVC>(shared_from_this());
    source_->getSignRecord(
        [weak](const foundation::Value& answer) {
            auto self = weak.lock();
            if (!self)
                return;
            // The warning doesn't end the update: whatever fromSignAnswer makes of the answer is
            // still stored and shown.
            if (!answer.isDictionary() || !answer["signin"].isDictionary())
                foundation::logWarning(
                    "services", "sign record answer without a \"signin\" object: shown empty");
            // Stored before resetView, because the reload there takes its rows from signRecord_
            // and not from the record passed in.
            self->signRecord_ = PXSignRecordModel::fromSignAnswer(answer);
            self->resetView(self->signRecord_);
        },
        [weak](const JTError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Nothing is cleared on a failure, so figures from an earlier load stay on the page
            // under the message.
            foundation::logInfo("services", "sign record not fetched: " + error.displayText());
            Alert::showPopInfoWithTimeout(self->view(), kLoadFailedText);
        });
}

void JTSignHomeVC::resetView(const std::optional<PXSignRecordModel>& record)
{
    // Without a record the day counts as not signed in. Picture, title, colour and enabled state
    // all follow this one value, so they can't disagree.
    const bool signedToday = record && record->isToday;
    backImageView_->setImage(skinIcon(signedToday ? "icon_sign_dis" : "icon_sign"));
    signBtn_->setEnabled(!signedToday);
    signBtn_->setTitle(signedToday ? "已签到" : "签到");
    signBtn_->setTitleColor(skinColor(signedToday ? "cor3" : "cor8"));
    // The figures are left as they are when there is no record to fill them from.
    if (!record)
        return;
    // The yuan figures come out in whole yuan: 125 credits left show as 12.
    const credits::Figures f = credits::figuresOf(record);
    figures_.canExchange->setText(f.canExchange);
    figures_.restExchange->setText(f.restExchange);
    figures_.hasExchangeFee->setText(f.hasExchangeFee);
    figures_.totleAchieve->setText(f.totleAchieve);
    figures_.totleCredits->setText(f.totleCredits);
    continualSignLabel_->setText(
        "已连续签到" + std::to_string(record->continuedSigninTimes) + "天");
    creditsTableView_->reloadData();
}

void JTSignHomeVC::signClick()
{
    // Sent before the request, so it counts taps and not accepted sign-ins.
    device::Analytics::shared()->event(kSignEvent);
    std::weak_ptr<JTSignHomeVC> weak = std::static_pointer_cast<JTSignHomeVC>(shared_from_this());
    // Success changes nothing on the page directly. It starts a new load, and the record that
    // comes back sets the button, the day count and the figures together.
    source_->sign(
        [weak] {
            if (auto self = weak.lock())
                self->reloadView();
        },
        [](const JTError& error) {
            // The page stays as it was: the button is still there to try again.
            foundation::logInfo("services", "sign-in refused: " + error.displayText());
        });
}

long JTSignHomeVC::numberOfRowsInSection(ui::TableView&, long)
{
    // No rows before the first record arrives, so the table can be wired up while the page is
    // still being built.
    return signRecord_ ? static_cast<long>(signRecord_->top5.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTSignHomeVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<JTCreditsCell>(
        table.dequeueReusableCell(JTCreditsCell::kReuseID));
    // Made only when the table has no cell to hand back.
    if (!cell)
        cell = std::make_shared<JTCreditsCell>();
    // Checks the record as well as the row, so that a request without a matching entry gives a
    // cell that has not been filled here.
    if (signRecord_ && path.row >= 0
        && static_cast<std::size_t>(path.row) < signRecord_->top5.size())
        cell->setCreditInfo(signRecord_->top5[static_cast<std::size_t>(path.row)]);
    return cell;
}
