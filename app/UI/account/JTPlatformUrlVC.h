// The hidden picker through which a tester switches between the test and the production server
// sets: a plain table of the two sets (title, API base); picking one makes it current at once,
// remembers it in platformUrl.plist and pops the picker.
#pragma once

#include "app/api/JTPlatformUrlObject.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

class JTPlatformUrlVC : public ui::ViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    [[nodiscard]] std::string className() const override { return "JTPlatformUrlVC"; }

    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView& table, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(
        ui::TableView& table, ui::IndexPath path) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

    [[nodiscard]] std::shared_ptr<ui::TableView> platformUrlTableView() const
    {
        return platformUrlTableView_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<JTPlatformUrlObject>>& urlObjectArray() const
    {
        return urlObjectArray_;
    }

private:
    std::shared_ptr<ui::TableView> platformUrlTableView_;
    std::vector<std::shared_ptr<JTPlatformUrlObject>> urlObjectArray_;
};
