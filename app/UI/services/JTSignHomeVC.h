// "签到有礼": the daily sign-in. Shows the user's credit figures, the rules and the board of
// the five best, signs in once a day and leads on to the exchange. The figures follow
// updateSignRecordNtf; the board and the record handed on stay those of the last load.
// Main thread only.
#pragma once

#include "app/UI/services/JTCreditsSource.h"
#include "app/UI/services/internal/CreditsLook.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>

class JTSignHomeVC : public RXBaseViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "签到有礼";
    static constexpr const char* kLoadFailedText = "签到记录获取失败";
    static constexpr const char* kRulesText
        = "      1.每天可签到一次。\n"
          "      2.连续签到，第一天积1分，第二天积2分...第八天积8分，此后每天签到均积8分，"
          "如果连续签到被中断，则从第一天积1分重新开始积分。\n"
          "      3.积分的使用，可点击右上角“礼盒”申请兑换手机话费，兑换的手机话费可送给本机，"
          "也可送给亲朋好友（限Ravo用户）。当月兑换成功后，次月30号左右兑换话费到账。";

    explicit JTSignHomeVC(
        std::shared_ptr<const JTCreditsSource> source = JTCreditsSource::platform());
    ~JTSignHomeVC() override;
    [[nodiscard]] std::string className() const override { return "JTSignHomeVC"; }

    // Fetches the record and the board and shows them; a failure toasts and changes nothing.
    void reloadView();
    // Fills the figures, the button and the run from `record`; none sets only the button.
    void resetView(const std::optional<PXSignRecordModel>& record);
    void signClick();

    [[nodiscard]] const std::optional<PXSignRecordModel>& signRecord() const { return signRecord_; }
    [[nodiscard]] const creditslook::FigureLabels& figures() const { return figures_; }
    [[nodiscard]] std::shared_ptr<ui::Button> signBtn() const { return signBtn_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> backImageView() const { return backImageView_; }
    [[nodiscard]] std::shared_ptr<ui::Label> continualSignLabel() const
    {
        return continualSignLabel_;
    }
    [[nodiscard]] std::shared_ptr<ui::TableView> creditsTableView() const
    {
        return creditsTableView_;
    }
    [[nodiscard]] std::shared_ptr<ui::ScrollView> signScrollView() const { return signScrollView_; }

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return creditslook::units(30);
    }

private:
    void buildHead(ui::View& head);
    void buildMiddle(ui::View& middle);
    void buildBottom(ui::View& bottom);

    std::shared_ptr<const JTCreditsSource> source_;
    std::optional<PXSignRecordModel> signRecord_;
    std::shared_ptr<ui::ScrollView> signScrollView_;
    creditslook::FigureLabels figures_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<ui::Button> signBtn_;
    std::shared_ptr<ui::Label> continualSignLabel_;
    std::shared_ptr<ui::TableView> creditsTableView_;
};
