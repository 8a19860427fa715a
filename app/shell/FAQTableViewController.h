// The older questions list "常见问题": two rows, the first opening the help web page of the
// current server set, the second answered by nothing yet. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class FAQTableViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "reuseIden";

    FAQTableViewController();
    ~FAQTableViewController() override;
    [[nodiscard]] std::string className() const override { return "FAQTableViewController"; }

    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TableViewDataSource:
    long numberOfRowsInSection(ui::TableView&, long) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    std::shared_ptr<ui::TableView> tableView_;
};
