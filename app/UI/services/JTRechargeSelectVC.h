// "积分兑换", second step: which number the chosen credits recharge (the user's own, or
// another typed in a third row) and "兑换". The button stays disabled while the exchange runs,
// so a double tap sends one request. After an accepted exchange the fresh sign record is
// posted in updateSignRecordNtf. Main thread only.
#pragma once

#include "app/UI/services/JTCreditsSource.h"
#include "app/UI/services/internal/CreditsLook.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <string>

class JTRechargeSelectVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "积分兑换";
    static constexpr const char* kShowText = "100积分兑换10元话费";
    static constexpr const char* kOwnNumberText = "充入当前登录号码";
    static constexpr const char* kOtherNumberText = "充入其他Ravo号码";
    static constexpr const char* kDoneText = "兑换签到积分成功";
    static constexpr const char* kFailedText = "积分兑换失败";

    explicit JTRechargeSelectVC(std::int64_t toExchangeCredits,
        std::shared_ptr<const JTCreditsSource> source = JTCreditsSource::platform());
    [[nodiscard]] std::string className() const override { return "JTRechargeSelectVC"; }

    void exchangeClick();

    [[nodiscard]] std::int64_t toExchangeCredits() const { return toExchangeCredits_; }
    [[nodiscard]] bool isRechargeForOthers() const { return isRechargeForOthers_; }
    [[nodiscard]] long selectRowNums() const { return selectRowNums_; }
    [[nodiscard]] const std::string& rechargePhoneNumber() const { return rechargePhoneNumber_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> rechargeSelectTable() const
    {
        return rechargeSelectTable_;
    }
    [[nodiscard]] std::shared_ptr<ui::TextField> phoneInputField() const
    {
        return phoneInputField_;
    }
    [[nodiscard]] std::shared_ptr<ui::Button> exchangeBtn() const { return exchangeBtn_; }
    [[nodiscard]] std::shared_ptr<ui::Label> exchangeShowLabel() const
    {
        return exchangeShowLabel_;
    }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override
    {
        return selectRowNums_;
    }
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return creditslook::units(30);
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    void exchangeDidSucceed(const foundation::Value& answer);
    void refreshSignRecord();

    std::shared_ptr<const JTCreditsSource> source_;
    std::int64_t toExchangeCredits_ = 0;
    bool isRechargeForOthers_ = false;
    long selectRowNums_ = 2;
    long chosenRow_ = 0;
    std::string rechargePhoneNumber_;
    std::shared_ptr<ui::Label> exchangeShowLabel_;
    std::shared_ptr<ui::TableView> rechargeSelectTable_;
    std::shared_ptr<ui::TableViewCell> numberRow_;
    std::shared_ptr<ui::TextField> phoneInputField_;
    std::shared_ptr<ui::Button> exchangeBtn_;
};
