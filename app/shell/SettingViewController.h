// The older settings list: notification settings (the settings page), cache clean-up,
// password change and logout, the last three being the More page's operations. Unlike the More
// page, the clean-up says "清理成功" when it has finished. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SettingViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    SettingViewController();
    ~SettingViewController() override;
    [[nodiscard]] std::string className() const override { return "SettingViewController"; }

    void clearCaches();

    [[nodiscard]] std::shared_ptr<ui::TableView> SettingTable() const { return table_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Overrides of TableViewDataSource:
    long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(items_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 0.01; }
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.01; }
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    std::vector<std::string> items_;
    std::shared_ptr<ui::TableView> table_;
};
