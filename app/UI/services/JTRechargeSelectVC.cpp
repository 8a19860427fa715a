// The recharge target page. The number row is built once and kept, so what was typed survives
// switching between the two choices. The exchange's completion and the record fetched after it
// reach the page through a weak pointer; the notification goes out even when the page has
// gone, since the pages beneath it still show the figures.
#include "app/UI/services/JTRechargeSelectVC.h"

#include "app/UI/services/internal/CreditsRows.h"
#include "app/common/Alert.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

using namespace creditslook;

namespace {

// The third row, there only while another number is to be recharged; rows 0 and 1 are the two
// choices.
constexpr long kNumberRow = 2;

}  // namespace

JTRechargeSelectVC::JTRechargeSelectVC(
    std::int64_t toExchangeCredits, std::shared_ptr<const JTCreditsSource> source)
    : source_(std::move(source))
    , toExchangeCredits_(toExchangeCredits)
{
}

void JTRechargeSelectVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(
        kTitle, std::string("nav_bar_back"), std::nullopt, std::nullopt, std::nullopt);
    // A source may leave ownPhone unset, and calling an empty std::function throws, so it is
    // tested first.
    rechargePhoneNumber_ = source_->ownPhone ? source_->ownPhone() : "";
    const double width = ui::Screen::size().width;
    auto self = std::static_pointer_cast<JTRechargeSelectVC>(shared_from_this());

    exchangeShowLabel_
        = makeLabel(unitRect(20, 10, 300, 20), unitFont(15), ui::Color::black(), kShowText);
    view()->addSubview(exchangeShowLabel_);

    // Room for five rows of 30 units. At most three are shown, so the table needs no scrolling.
    rechargeSelectTable_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, units(35), width, units(150) }, ui::TableViewStyle::Plain);
    rechargeSelectTable_->separatorStyle = ui::TableViewSeparatorStyle::None;
    rechargeSelectTable_->scrollEnabled = false;
    rechargeSelectTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    rechargeSelectTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(rechargeSelectTable_);

    // Built here even though the row starts hidden: exchangeDidSucceed may clear the field without
    // the row ever having been shown.
    numberRow_ = std::make_shared<ui::TableViewCell>();
    numberRow_->selectionStyle = ui::TableViewCellSelectionStyle::None;
    phoneInputField_ = std::make_shared<ui::TextField>(unitRect(20, 5, 280, 30));
    phoneInputField_->font = unitFont(15);
    phoneInputField_->placeholder = "请输入充值手机号码";
    // An empty view 10 wide, which keeps the text off the field's left border.
    phoneInputField_->setLeftView(std::make_shared<ui::View>(ui::Rect { 0, 0, 10, 10 }));
    phoneInputField_->leftViewMode = ui::TextFieldViewMode::Always;
    phoneInputField_->setCornerRadius(5);
    phoneInputField_->setBorderWidth(1);
    phoneInputField_->setBorderColor(skinColor("linecor3"));
    numberRow_->contentView().addSubview(phoneInputField_);

    // Placed from the bottom of the usable area and outside the table, so adding the number row
    // doesn't move it.
    exchangeBtn_ = std::make_shared<ui::Button>(
        ui::Rect { 0, usableHeight() - units(50), width, units(50) });
    exchangeBtn_->setBackgroundColor(skinColor("bgcor6"));
    exchangeBtn_->setTitle("兑换");
    exchangeBtn_->setTitleColor(ui::Color::white());
    exchangeBtn_->titleLabel().setFont(unitFont(15));
    // The page owns the button and the button keeps this handler, so a strong capture would form a
    // reference cycle.
    std::weak_ptr<JTRechargeSelectVC> weak = self;
    exchangeBtn_->addTarget(
        self,
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->exchangeClick();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(exchangeBtn_);
}

void JTRechargeSelectVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

std::shared_ptr<ui::TableViewCell> JTRechargeSelectVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // The number row bypasses the reuse pool, because exchangeClick reads the text from this one
    // field.
    if (path.row == kNumberRow)
        return numberRow_;
    auto cell = std::dynamic_pointer_cast<creditsrows::ChoiceCell>(
        table.dequeueReusableCell(creditsrows::ChoiceCell::kReuseID));
    if (!cell)
        cell = std::make_shared<creditsrows::ChoiceCell>();
    // Text and mark are both set each time, since a reused cell may have served the other choice.
    cell->setChoice(path.row == 0 ? kOwnNumberText : kOtherNumberText, path.row == chosenRow_);
    return cell;
}

void JTRechargeSelectVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    if (path.row > 1)
        return;  // the number row: its field takes the taps
    chosenRow_ = path.row;
    // Moves the mark on the cells in place, without a reload. A row that has no cell now is
    // skipped and gets its mark from cellForRow, which reads chosenRow_.
    for (long row = 0; row < 2; ++row) {
        if (auto cell = std::dynamic_pointer_cast<creditsrows::ChoiceCell>(
                table.cellForRowAtIndexPath({ 0, row })))
            cell->setChoice(row == 0 ? kOwnNumberText : kOtherNumberText, row == chosenRow_);
    }
    // Tapping the choice already in force leaves the row count alone. On a real switch
    // selectRowNums_ changes before the table is told, so numberOfRowsInSection already agrees
    // with the change: 3 becomes 2 for the one row deleted, and 2 becomes 3 for the one inserted
    // below.
    if (path.row == 0 && isRechargeForOthers_) {
        isRechargeForOthers_ = false;
        selectRowNums_ = 2;
        table.deleteRows({ { 0, kNumberRow } }, ui::TableViewRowAnimation::Top);
    } else if (path.row == 1 && !isRechargeForOthers_) {
        isRechargeForOthers_ = true;
        selectRowNums_ = 3;
        table.insertRows({ { 0, kNumberRow } }, ui::TableViewRowAnimation::Top);
    }
}

void JTRechargeSelectVC::exchangeClick()
{
    // The disabled button doubles as the mark of a running exchange. The test covers direct calls
    // too, as this method is public.
    if (!exchangeBtn_->isEnabled())
        return;
    // The typed number goes out as typed, even empty: the server decides what is a number.
    rechargePhoneNumber_ = isRechargeForOthers_ ? phoneInputField_->text()
                                                : (source_->ownPhone ? source_->ownPhone() : "");
    // Must come before the call: a completion enables the button again, and disabling it
    // afterwards could undo that and leave it locked.
    exchangeBtn_->setEnabled(false);
    std::weak_ptr<JTRechargeSelectVC> weak
        = std::static_pointer_cast<JTRechargeSelectVC>(shared_from_this());
    source_->exchange(
        toExchangeCredits_, rechargePhoneNumber_,
        [weak](const foundation::Value& answer) {
            if (auto page = weak.lock())
                page->exchangeDidSucceed(answer);
        },
        [weak](const JTError& error) {
            // Logged before the page is looked up, so the failure is on record even if the page
            // has gone.
            foundation::logInfo("services", "exchange failed: " + error.displayText());
            auto page = weak.lock();
            if (!page)
                return;
            page->exchangeBtn_->setEnabled(true);
            Alert::showPopInfoWithTimeout(page->view(), kFailedText);
        });
}

void JTRechargeSelectVC::exchangeDidSucceed(const foundation::Value& answer)
{
    exchangeBtn_->setEnabled(true);
    // A non-empty message from the server is shown as it is, and the typed number stays. When it
    // is missing, empty or not a string, the fixed text is shown and the field is cleared.
    const foundation::Value& message = answer["message"];
    std::string shown;
    if (message.isString() && !message.string().empty()) {
        shown = message.string();
    } else {
        shown = kDoneText;
        phoneInputField_->setText("");
    }
    Alert::showPopInfoWithTimeout(view(), shown);
    // The figures are not worked out from the exchange's answer; a new record is fetched for them.
    refreshSignRecord();
}

void JTRechargeSelectVC::refreshSignRecord()
{
    // Neither block captures the page, so closing it during this fetch doesn't stop the post.
    source_->getSignRecord(
        [](const foundation::Value& answer) {
            // An unreadable record is logged and not posted, so listening pages keep the figures
            // they have.
            if (auto record = PXSignRecordModel::fromJSON(answer["signin"]))
                postUpdateSignRecord(*record);
            else
                foundation::logWarning("services", "sign record after the exchange unreadable");
        },
        [](const JTError& error) {
            foundation::logInfo(
                "services", "sign record after the exchange not fetched: " + error.displayText());
        });
}
