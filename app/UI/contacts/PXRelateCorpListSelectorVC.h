// The related corps a conference picking may continue in: the downloaded related corps of the
// current corp, one row each; a tap opens that corp's contacts root in select mode, which adds
// to the same shared picking (its "确定" ends the whole picking). Main thread only.
#pragma once

#include "app/UI/contacts/PXContactPickState.h"
#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PXRelateCorpListSelectorVC : public RXBaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 65;
    // The corps' row (downloaded look, no download button); the corp screens install it. Without
    // one the row shows the corp's name, id and number of people held.
    using CellFactory = std::function<std::shared_ptr<ui::TableViewCell>(
        ui::TableView& table, const PXRelateCorpInfoModel& corp)>;
    static void installCell(CellFactory factory);

    PXRelateCorpListSelectorVC(std::vector<PXRelateCorpInfoModel> hasDownLoadCorps,
        std::shared_ptr<PXContactPickState> pick);
    [[nodiscard]] std::string className() const override { return "PXRelateCorpListSelectorVC"; }

    [[nodiscard]] const std::vector<PXRelateCorpInfoModel>& hasDownLoadCorpsArray() const
    {
        return corps_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& corpsTableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<PXContactPickState>& pickState() const { return pick_; }
    // What a row's tap does.
    void openCorp(long row);

    // Overrides of ViewController, TableViewDataSource and TableViewDelegate:
    void viewDidLoad() override;
    long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(corps_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    std::vector<PXRelateCorpInfoModel> corps_;
    std::shared_ptr<PXContactPickState> pick_;
    std::shared_ptr<ui::TableView> table_;
};
