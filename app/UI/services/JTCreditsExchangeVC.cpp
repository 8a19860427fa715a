/*
 * Shows the user's credit figures and a list of exchange tiers, and leads on to the recharge page
 * with the credits of the chosen tier. signRecordModel_ feeds both the figures and the check in
 * nextStepClick, and selectedRowIndex_ decides both which row looks selected and which amount is
 * handed on. A notification with a new sign record replaces the old one through resetView. The
 * labels are created in viewDidLoad, so showFigures and resetView may run only after it.
 */
#include "app/UI/services/JTCreditsExchangeVC.h"

#include "app/UI/services/JTCreditsRules.h"
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTRechargeSelectVC.h"
#include "app/UI/services/internal/CreditsRows.h"
#include "app/common/Alert.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

using namespace creditslook;

JTCreditsExchangeVC::JTCreditsExchangeVC(
    std::optional<PXSignRecordModel> record, std::shared_ptr<const JTCreditsSource> source)
    : source_(std::move(source))
    , signRecordModel_(std::move(record))
{
}

JTCreditsExchangeVC::~JTCreditsExchangeVC()
{
    // The observer is registered under this raw pointer, so its entry must not outlast the page.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTCreditsExchangeVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::string("nav_bar_back"), std::string("icon_record_"),
        std::nullopt, std::nullopt);
    const double width = ui::Screen::size().width;
    // Needs the page to be held by a shared_ptr already, which is why this wiring is done here and
    // not in the constructor.
    auto self = std::static_pointer_cast<JTCreditsExchangeVC>(shared_from_this());

    auto head = std::make_shared<ui::View>(ui::Rect { 0, 0, width, units(55) });
    figures_ = addFigureLabels(*head, 14);
    auto line = std::make_shared<ui::View>(ui::Rect { 0, units(54), width, 1 });
    line->setBackgroundColor(skinColor("linecor1"));
    head->addSubview(line);
    view()->addSubview(head);

    auto middle = std::make_shared<ui::View>(ui::Rect { 0, units(55), width, units(200) });
    exchangeTableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, width, units(200) }, ui::TableViewStyle::Plain);
    exchangeTableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    // The table has a fixed height of 200 units, so the tier rows have to fit into it to be
    // reachable.
    exchangeTableView_->scrollEnabled = false;
    exchangeTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    exchangeTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    middle->addSubview(exchangeTableView_);
    view()->addSubview(middle);

    // The 55 units of the head plus the 200 of the table; a change to either height has to be
    // repeated here.
    const double top = units(255);
    // On a screen too short for the part above, the height stops at 0 instead of going negative.
    auto bottom = std::make_shared<ui::View>(
        ui::Rect { 0, top, width, std::max(0.0, usableHeight() - top) });
    auto rules = makeLabel({ units(10), units(10), width - units(20), 0 }, unitFont(14, true),
        ui::Color::rgb(230, 0, 18), kRulesText);
    // The text may wrap to as many lines as it needs, so the label starts with no height, is
    // measured at its final width and then gets the height found.
    rules->setNumberOfLines(0);
    const ui::Size fits = rules->sizeThatFits({ width - units(20), ui::kUnlimited });
    rules->setFrame({ units(10), units(10), width - units(20), fits.height });
    bottom->addSubview(rules);
    // Placed relative to the bottom view, so the button ends flush with that view's lower edge.
    nextButton_ = std::make_shared<ui::Button>(
        ui::Rect { 0, bottom->frame().height() - units(49), width, units(49) });
    nextButton_->setBackgroundColor(skinColor("bgcor6"));
    nextButton_->setTitle("下一步");
    nextButton_->setTitleColor(ui::Color::white());
    nextButton_->titleLabel().setFont(unitFont(16));
    std::weak_ptr<JTCreditsExchangeVC> weak = self;
    nextButton_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->nextStepClick();
        },
        ui::ControlEvent::TouchUpInside);
    bottom->addSubview(nextButton_);
    view()->addSubview(bottom);

    // The callback holds the page weakly, and a notification from which no record can be read
    // leaves the shown figures as they are.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kUpdateSignRecordNtf, [weak](const foundation::Notification& note) {
            auto page = weak.lock();
            auto record = signRecordOf(note);
            if (page && record)
                page->resetView(*record);
        });
    showFigures();
}

void JTCreditsExchangeVC::showFigures()
{
    const credits::Figures f = credits::figuresOf(signRecordModel_);
    figures_.canExchange->setText(f.canExchange);
    figures_.restExchange->setText(f.restExchange);
    figures_.hasExchangeFee->setText(f.hasExchangeFee);
    figures_.totleAchieve->setText(f.totleAchieve);
    figures_.totleCredits->setText(f.totleCredits);
}

void JTCreditsExchangeVC::resetView(const PXSignRecordModel& record)
{
    // The check follows too: credits spent by an exchange must not be offered again.
    signRecordModel_ = record;
    showFigures();
}

void JTCreditsExchangeVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

// Opens the exchange records with the same source this page was given, as the recharge page also
// gets it.
void JTCreditsExchangeVC::rightBtnPressed()
{
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTExchangeRecordVC>(source_), true);
}

void JTCreditsExchangeVC::nextStepClick()
{
    // Checks the record held at the moment of the press, so an update that arrived after the row
    // was chosen counts. When the credits do not cover the tier, a notice appears and the page
    // stays.
    if (!credits::canExchange(signRecordModel_, selectedRowIndex_)) {
        Alert::showPopInfoWithTimeout(view(), kNotEnoughText);
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTRechargeSelectVC>(
                                    credits::creditsOfTier(selectedRowIndex_), source_),
            true);
}

long JTCreditsExchangeVC::numberOfRowsInSection(ui::TableView&, long)
{
    return credits::kTierCount;
}

std::shared_ptr<ui::TableViewCell> JTCreditsExchangeVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<creditsrows::TierCell>(
        table.dequeueReusableCell(creditsrows::TierCell::kReuseID));
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another type.
    if (!cell)
        cell = std::make_shared<creditsrows::TierCell>();
    // The selected state is set on each use, or a reused cell could still look selected for its
    // former row.
    cell->setTier(static_cast<int>(path.row), path.row == selectedRowIndex_);
    return cell;
}

void JTCreditsExchangeVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    // The row is kept as the tier index for nextStepClick, so a value outside the tiers must not
    // get in.
    if (path.row < 0 || path.row >= credits::kTierCount)
        return;
    selectedRowIndex_ = static_cast<int>(path.row);
    // Goes through all visible cells, because the row chosen before has to lose its mark as well
    // as the new one gain it. Rows not visible now get the right state in cellForRow.
    for (const auto& visible : table.visibleCells()) {
        auto cell = std::dynamic_pointer_cast<creditsrows::TierCell>(visible);
        auto at = cell ? table.indexPathForCell(*cell) : std::nullopt;
        if (cell && at)
            cell->setTier(static_cast<int>(at->row), at->row == selectedRowIndex_);
    }
}
