// The pop-up over the whole window that lists a person's numbers: the mobile number first, then
// the short, fixed and other numbers and the phone book's further numbers (blank ones left
// out). A tap on a number dials its dialable characters and closes the pop-up; a tap beside
// the card closes it. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

class PXContactUIModel;

class PXCallPopView : public ui::View,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate {
public:
    // Fills the model's otherPhones afresh.
    [[nodiscard]] static std::shared_ptr<PXCallPopView> create(
        const ui::Rect& frame, std::shared_ptr<PXContactUIModel> model);
    [[nodiscard]] std::string className() const override { return "PXCallPopView"; }

    // Adds the pop-up to the key window.
    void show();
    void hide();

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& card() const { return card_; }
    // The numbers of the rows, in order.
    [[nodiscard]] std::vector<std::string> numbers() const;
    // What a tap on row `row` does.
    void selectNumberAt(long row);

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    explicit PXCallPopView(const ui::Rect& frame);
    void initView();

    std::shared_ptr<PXContactUIModel> model_;
    std::shared_ptr<ui::View> dimming_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::TableView> tableView_;
};
