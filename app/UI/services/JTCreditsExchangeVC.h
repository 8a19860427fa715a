// "积分兑换", first step: the user's figures, the five tiers and "下一步", which opens the
// recharge target page when the credits left cover the chosen tier. The figures and the check
// follow updateSignRecordNtf, so a second exchange is checked against what is left after the
// first. Main thread only.
#pragma once

#include "app/UI/services/JTCreditsSource.h"
#include "app/UI/services/internal/CreditsLook.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>

class JTCreditsExchangeVC : public RXBaseViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "积分兑换";
    static constexpr const char* kNotEnoughText = "兑换积分不足";
    static constexpr const char* kRulesText
        = "1.积分不会清零，可一直累积。\n"
          "2.当月成功提交积分兑换后，将由后台进行审核，审核通过后，所兑换话费将于次月充入本机或送费"
          "手机号码。\n"
          "3.于2016年8月及8月以前提交兑换的话费，有效期至2016年12月31日；于2016年9月及9月以后提交"
          "兑换的话费，有效期至2017年12月31日\n"
          "4.本兑换规则暂定于2017年12月31日前有效，后期兑换规则，以活动公布信息为准。";

    // `record` none (the sign-in page had no answer yet) reads as every figure 0.
    explicit JTCreditsExchangeVC(std::optional<PXSignRecordModel> record,
        std::shared_ptr<const JTCreditsSource> source = JTCreditsSource::platform());
    ~JTCreditsExchangeVC() override;
    [[nodiscard]] std::string className() const override { return "JTCreditsExchangeVC"; }

    // Refills the figures and the check from a fresh record.
    void resetView(const PXSignRecordModel& record);
    void nextStepClick();

    [[nodiscard]] int selectedRowIndex() const { return selectedRowIndex_; }
    [[nodiscard]] const std::optional<PXSignRecordModel>& signRecordModel() const
    {
        return signRecordModel_;
    }
    [[nodiscard]] const creditslook::FigureLabels& figures() const { return figures_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> exchangeTableView() const
    {
        return exchangeTableView_;
    }
    [[nodiscard]] std::shared_ptr<ui::Button> nextButton() const { return nextButton_; }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return creditslook::units(40);
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    void showFigures();

    std::shared_ptr<const JTCreditsSource> source_;
    std::optional<PXSignRecordModel> signRecordModel_;
    int selectedRowIndex_ = 0;
    creditslook::FigureLabels figures_;
    std::shared_ptr<ui::TableView> exchangeTableView_;
    std::shared_ptr<ui::Button> nextButton_;
};
