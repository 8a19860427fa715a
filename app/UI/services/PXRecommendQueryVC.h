// "查询": what came of the user's recommendations, counted from the list the recommend page
// fetched (RecommendStatistics): this month's successes and their phone credit, the totals,
// and this month's recommendations not yet confirmed. Three rows open the records behind their
// count. Fetches nothing. Main thread only.
#pragma once

#include "app/UI/services/RecommendStatistics.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class PXRecommendQueryVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "查询";
    static constexpr double kRowHeight = 50;
    static constexpr long kRowCount = 5;

    explicit PXRecommendQueryVC(std::vector<PXRecommendUserModel> records);
    [[nodiscard]] std::string className() const override { return "PXRecommendQueryVC"; }

    // Counted afresh from the list and the clock's current month.
    [[nodiscard]] RecommendStatistics statistics() const;
    // Row `row`'s title and value as shown.
    [[nodiscard]] static std::string rowTitle(long row);
    [[nodiscard]] std::string rowValue(long row) const;

    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override { return kRowCount; }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return kRowHeight;
    }
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

private:
    std::vector<PXRecommendUserModel> records_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::TableView> table_;
};
