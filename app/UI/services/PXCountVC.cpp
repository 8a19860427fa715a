/*
 * Lists recommendation records in a table, one fixed-height row per record. The constructor takes
 * the records and resolves a phone for each into a second list with the same indexes; cellForRow
 * later joins the two by row number. Cells are reused, so what differs between records is set in
 * fill, while the cell's constructor sets only layout and colours.
 */
#include "app/UI/services/PXCountVC.h"

#include "app/UI/services/RecommendStatistics.h"
#include "app/account/JTProfile.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Screen.h"

#include <utility>

// Row ----------------------------------------------------------------------------------------

PXCountCell::PXCountCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    const double width = ui::Screen::size().width;
    name_ = std::make_shared<ui::Label>(ui::Rect { 10, 0, 120, 32 });
    // Ends at width - 10, the same right edge as the time label below: on a 320-point screen it
    // spans 130 to 310.
    phone_ = std::make_shared<ui::Label>(ui::Rect { 130, 0, width - 140, 32 });
    phone_->setTextAlignment(ui::TextAlignment::Right);
    time_ = std::make_shared<ui::Label>(ui::Rect { 0, 32, width - 10, 32 });
    time_->setTextAlignment(ui::TextAlignment::Right);
    // Lies in the last point of the row, from 63 to 64.
    line_ = std::make_shared<ui::View>(ui::Rect { 0, kHeight - 1, width, 1 });
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    line_->setBackgroundColor(ui::Color { c.red, c.green, c.blue, c.alpha });
    // The casts give the list one element type, which the braces need in order to deduce it.
    for (const auto& v :
        { std::static_pointer_cast<ui::View>(name_), std::static_pointer_cast<ui::View>(phone_),
            std::static_pointer_cast<ui::View>(time_), line_ })
        contentView().addSubview(v);
}

void PXCountCell::fill(const PXRecommendUserModel& record, const std::string& phone, bool isLast)
{
    name_->setText(record.invitee_name);
    phone_->setText(phone);
    time_->setText(RecommendStatistics::rowTime(record));
    line_->setHidden(isLast);
}

// Page ---------------------------------------------------------------------------------------

PXCountVC::PXCountVC(std::vector<PXRecommendUserModel> records)
    : records_(std::move(records))
{
    // The store may be null; then, as for an invitee it doesn't know, the phone is an empty
    // string. An entry is pushed in either case, because skipping one would shift every later
    // phone to the wrong record.
    auto store = JTContactsDatabase::create();
    phones_.reserve(records_.size());
    for (const auto& record : records_) {
        auto person = store ? store->getLocalContacterWithContactID(record.invitee) : nullptr;
        phones_.push_back(person ? person->phone : "");
    }
}

std::string PXCountVC::getFormatedTime(const std::string& millisText)
{
    return RecommendStatistics::formattedTime(millisText);
}

void PXCountVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const ui::Size screen = ui::Screen::size();
    // A 736-point screen leaves 736 - 62 = 674 points for the table, a 667-point one 667 - 64 =
    // 603.
    const double barHeight = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - barHeight }, ui::TableViewStyle::Plain);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    // Needs the page to be owned by a shared_ptr already, so this can't move into the constructor.
    auto self = std::static_pointer_cast<PXCountVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

std::shared_ptr<ui::TableViewCell> PXCountVC::cellForRow(ui::TableView& table, ui::IndexPath path)
{
    auto cell
        = std::dynamic_pointer_cast<PXCountCell>(table.dequeueReusableCell(PXCountCell::kReuseID));
    if (!cell)
        cell = std::make_shared<PXCountCell>();
    const auto row = static_cast<std::size_t>(path.row);
    // A negative row becomes a huge unsigned value and fails this test too. With three records,
    // row 2 is the last and hides its line.
    if (row < records_.size())
        cell->fill(records_[row], phones_[row], row + 1 == records_.size());
    return cell;
}
