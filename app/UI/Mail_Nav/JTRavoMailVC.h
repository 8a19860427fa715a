// The operator's presets "Ravo邮箱": the standard mailbox, then the 32 regional ones. Each
// row leads to the login screen with the operator's hosts and the row's address suffix.
#pragma once

#include "app/UI/Mail_Nav/JTMailServerObject.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class JTRavoMailVC : public RXBaseViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "Ravo邮箱";
    static constexpr const char* kCellIdentifier = "MailSettingTableViewCell";

    [[nodiscard]] std::string className() const override { return "JTRavoMailVC"; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::vector<JTMailServerObject>& regions() const { return regions_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource:
    long numberOfSections(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long section) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.01; }
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    std::vector<JTMailServerObject> regions_;
    std::shared_ptr<ui::TableView> table_;
};
