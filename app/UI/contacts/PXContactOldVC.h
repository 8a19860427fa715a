// The older phone-book list: the phone's people in letter groups under a section index that
// starts with the search symbol, a call button on every row, and the person's page on a tap.
// The groups are taken once, when the view loads. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactOldCell.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableIndexSearch.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class PXContactGroupModel;
class PXContactManager;

class PXContactOldVC : public RXBaseViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public PXCallBtnClickDelegate {
public:
    static constexpr const char* kCellID = "contactCellID";
    // The first entry of the section index: a tap on it goes back to the top of the list.
    static constexpr const char* kIndexSearchSymbol = ui::kTableViewIndexSearch;

    PXContactOldVC();
    [[nodiscard]] std::string className() const override { return "PXContactOldVC"; }

    [[nodiscard]] const std::vector<std::shared_ptr<PXContactGroupModel>>& groups() const
    {
        return groupDataSourceModelsArr_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& mainTableView();
    // Redraws the list from the groups held, on the main queue; nothing once the screen is gone.
    void reloadTableView();

    // Overrides of PXCallBtnClickDelegate:
    void callBtnClick(const std::shared_ptr<PXContactModel>& person) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<std::string> titleForHeaderInSection(
        ui::TableView&, long section) override;
    [[nodiscard]] std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    [[nodiscard]] long sectionForSectionIndexTitle(
        ui::TableView&, const std::string& title, long index) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override
    {
        return 22.0;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.1;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<PXContactManager> manager_;
    std::vector<std::shared_ptr<PXContactGroupModel>> groupDataSourceModelsArr_;
    std::shared_ptr<ui::TableView> mainTableView_;
};
