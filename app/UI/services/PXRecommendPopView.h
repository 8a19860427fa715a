// "请选择您的推荐人": the pop-up in which a recommended user, entering his first corp, names who
// recommended him. Lists the first five recommenders; a row sends the confirmation through the
// finish block and the pop-up waits for its end with the rows disabled: it closes when the
// server took it, and stays (after an alert) for another try when not. "不再提示" closes it and
// calls the cancel block, which stores that the user wants no more prompts. Sizes are in units
// of a 320-point-wide design. Main thread only.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PXRecommendPopView : public ui::View,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "请选择您的推荐人";
    static constexpr const char* kNeverAgainText = "不再提示";
    static constexpr const char* kFailedText = "推荐确认失败";
    static constexpr const char* kRowID = "recommendUsersCell";
    static constexpr long kMaxRows = 5;

    // Sends the confirmation of `inviter`; `done` must run once, on the main queue, with
    // whether the server took it.
    using FinishSelectBlock
        = std::function<void(const PXInvitorModel& inviter, std::function<void(bool)> done)>;
    using CancelBlock = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<PXRecommendPopView> create(const ui::Rect& frame,
        std::vector<PXInvitorModel> recommendUsers, FinishSelectBlock finish, CancelBlock cancel);
    [[nodiscard]] std::string className() const override { return "PXRecommendPopView"; }

    // On the key window, above everything, scaled in from 1.2 over 0.2 s.
    void show();
    // "不再提示".
    void cancel();
    // What a touch on row `row` does.
    void chooseRow(long row);

    [[nodiscard]] const std::vector<PXInvitorModel>& recommendUsers() const { return users_; }
    [[nodiscard]] long visibleRows() const;
    [[nodiscard]] bool isConfirming() const { return confirming_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& panel() const { return panel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& neverAgainButton() const { return button_; }

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override
    {
        return visibleRows();
    }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

private:
    PXRecommendPopView(const ui::Rect& frame, std::vector<PXInvitorModel> recommendUsers,
        FinishSelectBlock finish, CancelBlock cancel);
    void build();
    void confirmEnded(bool confirmed);

    std::vector<PXInvitorModel> users_;
    FinishSelectBlock finish_;
    CancelBlock cancel_;
    bool confirming_ = false;
    std::shared_ptr<ui::View> dimming_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Button> button_;
};
