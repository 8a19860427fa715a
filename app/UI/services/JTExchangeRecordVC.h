// "兑换记录": the user's past exchanges in the server's order, read once when the page loads.
// A failed read leaves the list empty without a message. Main thread only.
#pragma once

#include "app/UI/services/JTCreditsSource.h"
#include "app/UI/services/internal/CreditsLook.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

class JTExchangeRecordVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "兑换记录";

    explicit JTExchangeRecordVC(
        std::shared_ptr<const JTCreditsSource> source = JTCreditsSource::platform());
    [[nodiscard]] std::string className() const override { return "JTExchangeRecordVC"; }

    [[nodiscard]] const std::vector<PXExchangeRecordModel>& exchangeRecordArray() const
    {
        return exchangeRecordArray_;
    }
    [[nodiscard]] std::shared_ptr<ui::TableView> exchangeTable() const { return exchangeTable_; }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override
    {
        return static_cast<long>(exchangeRecordArray_.size());
    }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return creditslook::units(105);
    }

private:
    std::shared_ptr<const JTCreditsSource> source_;
    std::vector<PXExchangeRecordModel> exchangeRecordArray_;
    std::shared_ptr<ui::TableView> exchangeTable_;
};
