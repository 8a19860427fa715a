// The provider list "添加邮箱账号": five logos. The operator's row leads to its presets, the
// others to the login screen with their hosts (the other-mailbox row with none).
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTAddMailAccountVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "添加邮箱账号";

    [[nodiscard]] std::string className() const override { return "JTAddMailAccountVC"; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource:
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.01; }
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    std::shared_ptr<ui::TableView> table_;
};
