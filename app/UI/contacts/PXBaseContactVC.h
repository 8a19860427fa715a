// A plain base screen for a searchable contact list: a search bar as the header of a table
// that stays empty until a derived screen answers the table's questions. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class PXBaseContactVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    [[nodiscard]] std::string className() const override { return "PXBaseContactVC"; }

    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    // Made on first use.
    [[nodiscard]] const std::shared_ptr<ui::TableView>& mainTableView();

    // Overrides of TableViewDataSource: nothing until a derived screen answers.
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 0; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override { return 0; }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath) override;

    // Overrides of ViewController:
    void viewDidLoad() override;

protected:
    // Builds the search bar, makes it the table's header and adds the table to the view.
    virtual void setupUI();

private:
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> mainTableView_;
};
