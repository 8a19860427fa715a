/*
 * Shows five figures counted from a fixed list of records, in a table between a greeting and a
 * closing note. statistics counts the list against the clock, cellForRow takes its value from
 * there through rowValue, and didSelectRow opens the matching records in a PXCountVC. Row numbers
 * tie this together: both title tables, the switch in rowValue and the choice in didSelectRow must
 * keep the same order, with even rows opening a list and odd rows showing money.
 */
#include "app/UI/services/PXRecommendQueryVC.h"

#include "app/UI/services/PXCountVC.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <utility>

namespace {

constexpr const char* kQueryRowID = "PXRecommendQueryRow";
constexpr const char* kQueryTitles[PXRecommendQueryVC::kRowCount] = { "当月邀请成功的人数",
    "下月可获赠话费", "累计邀请成功人数", "累计获赠话费(仅供参考)", "本月邀请未成功人数" };
// Indexed by row like kQueryTitles. The entries of rows 1 and 3 just keep the places: didSelectRow
// returns before it would use them.
constexpr const char* kListTitles[PXRecommendQueryVC::kRowCount]
    = { "本月成功邀请列表", "", "累计成功邀请列表", "", "本月未成功邀请列表" };

std::shared_ptr<ui::View> queryTextBox(double width, const std::string& text, ui::Color colour)
{
    auto box = std::make_shared<ui::View>(ui::Rect { 0, 0, width, PXRecommendQueryVC::kRowHeight });
    auto label = std::make_shared<ui::Label>(box->bounds());
    label->setText(text);
    label->setTextColor(colour);
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    box->addSubview(label);
    return box;
}

}  // namespace

PXRecommendQueryVC::PXRecommendQueryVC(std::vector<PXRecommendUserModel> records)
    : records_(std::move(records))
{
}

// Nothing is cached: rowValue counts the whole list again for each row, and a month that turns
// while the page is open shows once the rows are asked for again.
RecommendStatistics PXRecommendQueryVC::statistics() const
{
    return RecommendStatistics::count(records_, foundation::Clock::shared()->now());
}

// The range check comes first because kQueryTitles is a bare array; an unknown row gives an empty
// title, as the default case in rowValue gives an empty value.
std::string PXRecommendQueryVC::rowTitle(long row)
{
    return row >= 0 && row < kRowCount ? kQueryTitles[row] : "";
}

std::string PXRecommendQueryVC::rowValue(long row) const
{
    const RecommendStatistics s = statistics();
    switch (row) {
    case 0:
        return recommendtext::people(s.monthSuccesses());
    case 1:
        return recommendtext::yuan(s.monthSuccesses() * RecommendStatistics::kYuanPerSuccess);
    case 2:
        return recommendtext::people(s.totalSuccesses());
    case 3:
        return recommendtext::yuan(s.totalSuccesses() * RecommendStatistics::kYuanPerSuccess);
    case 4:
        return recommendtext::people(s.monthPending());
    default:
        return "";
    }
}

void PXRecommendQueryVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(
        kTitle, std::string("nav_bar_back"), std::nullopt, std::nullopt, std::nullopt);
    const ui::Size screen = ui::Screen::size();
    // A screen 736 points high gives 736 - 62 = 674; other heights lose 64, so 667 gives 603.
    const ui::Rect frame { 0, 0, screen.width, screen.height - (screen.height == 736 ? 62 : 64) };
    scroll_ = std::make_shared<ui::ScrollView>(frame);
    scroll_->setBackgroundColor(ui::Color::white());
    view()->addSubview(scroll_);
    table_ = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table_->setTableHeaderView(queryTextBox(
        screen.width, "    尊敬的用户：\n    以下是您近期邀请的人数统计：", ui::Color::black()));
    table_->setTableFooterView(queryTextBox(screen.width,
        "        以上数据仅供参考，具体详情请与您的客户经理联系", ui::Color::rgb(255, 0, 0)));
    auto self = std::static_pointer_cast<PXRecommendQueryVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    scroll_->addSubview(table_);
}

void PXRecommendQueryVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

std::shared_ptr<ui::TableViewCell> PXRecommendQueryVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = table.dequeueReusableCell(kQueryRowID);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kQueryRowID);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel().setText(rowTitle(path.row));
    // The rows that open a list are marked by their colour.
    cell->textLabel().setTextColor(
        path.row % 2 == 0 ? ui::Color::rgb(0, 168, 200) : ui::Color::black());
    cell->detailTextLabel().setText(rowValue(path.row));
    return cell;
}

void PXRecommendQueryVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (path.row % 2 != 0 || path.row < 0 || path.row >= kRowCount)
        return;
    // Counted at the touch, not taken from the rows on show. records refers into s, so s must live
    // until the list controller has been built.
    const RecommendStatistics s = statistics();
    const auto& records = path.row == 0 ? s.currentMonthConfirmCountArr
        : path.row == 2                 ? s.confirmCountArr
                                        : s.currentMonthNotConfirmCountArr;
    auto list = std::make_shared<PXCountVC>(records);
    list->setTitle(kListTitles[path.row]);
    if (auto nav = navigationController())
        nav->pushViewController(list, true);
}
