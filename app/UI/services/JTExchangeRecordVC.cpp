/*
 * Shows past exchanges from a single fetch made when the view loads. viewDidLoad builds the table
 * with the page as data source and delegate, then asks the source for the records. The answer
 * replaces the array and reloads the table, which draws its rows back through cellForRow; until
 * then there are no rows.
 */
#include "app/UI/services/JTExchangeRecordVC.h"

#include "app/UI/services/JTExchangeRecordCell.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

using namespace creditslook;

JTExchangeRecordVC::JTExchangeRecordVC(std::shared_ptr<const JTCreditsSource> source)
    : source_(std::move(source))
{
}

void JTExchangeRecordVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(
        kTitle, std::string("nav_bar_back"), std::nullopt, std::nullopt, std::nullopt);
    // shared_from_this needs a page already owned by a shared_ptr, so this wiring can't move into
    // the constructor.
    auto self = std::static_pointer_cast<JTExchangeRecordVC>(shared_from_this());
    exchangeTable_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, ui::Screen::size().width, usableHeight() }, ui::TableViewStyle::Plain);
    exchangeTable_->separatorStyle = ui::TableViewSeparatorStyle::None;
    exchangeTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    exchangeTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(exchangeTable_);

    // Held weakly, so an answer that comes after the page has gone is dropped.
    std::weak_ptr<JTExchangeRecordVC> weak = self;
    source_->getExchangeRecords(
        [weak](const foundation::Value& answer) {
            auto page = weak.lock();
            if (!page)
                return;
            const foundation::Value& list = answer["exchange_list"];
            page->exchangeRecordArray_ = PXExchangeRecordModel::listFromJSON(list);
            // The difference in size counts the entries the parser left out: 10 in the answer and
            // 8 kept logs 2.
            const std::size_t dropped = list.array().size() - page->exchangeRecordArray_.size();
            if (dropped > 0)
                foundation::logWarning("services",
                    std::to_string(dropped) + " exchange records without a time left out");
            page->exchangeTable_->reloadData();
        },
        [](const JTError& error) {
            foundation::logInfo("services", "exchange records not fetched: " + error.displayText());
        });
}

void JTExchangeRecordVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

std::shared_ptr<ui::TableViewCell> JTExchangeRecordVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<JTExchangeRecordCell>(
        table.dequeueReusableCell(JTExchangeRecordCell::kReuseID));
    // The cast gives null when there is no cell to reuse, and a new one is made.
    if (!cell)
        cell = std::make_shared<JTExchangeRecordCell>();
    // A row outside the array must not be indexed; its cell goes out without a record.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < exchangeRecordArray_.size())
        cell->setRecordInfo(exchangeRecordArray_[static_cast<std::size_t>(path.row)]);
    return cell;
}
