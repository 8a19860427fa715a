// "推荐有礼": the recommend-a-colleague page. "我要参加" offers the current corp and its related
// corps, fetches the people of the chosen corp whom the user may recommend, lets him pick up to
// ten in the people picker (himself shown chosen and greyed) and sends their ids joined by ",".
// The bar's record button opens the statistics of his recommendations. Ids that go into REST
// paths must be digits. Main thread only; server answers arrive on the main queue and hold the
// page only weakly.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/common/JTContactSelector.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PXRecommendHomeVC : public RXBaseViewController {
public:
    static constexpr const char* kTitle = "推荐有礼";
    static constexpr const char* kJoinText = "我要参加";
    static constexpr const char* kCorpChoiceTitle = "可推荐企业";
    static constexpr const char* kNoNetworkText = "网络连接失败，请检查网络后再重试";
    static constexpr const char* kLoadingText = "正在获取可推荐用户";
    static constexpr const char* kLoadFailedText = "获取可推荐用户失败";
    static constexpr const char* kSentText = "用户推荐成功";
    static constexpr const char* kSendFailedText = "用户推荐失败";
    static constexpr const char* kQueryFailedText = "请求失败";
    static constexpr const char* kPageName = "ravo_recommend";
    static constexpr const char* kJoinEvent = "icon_recommend";
    static constexpr long kSelectedLimit = 10;

    PXRecommendHomeVC() = default;
    [[nodiscard]] std::string className() const override { return "PXRecommendHomeVC"; }

    // "我要参加".
    void joinClick();
    // Fetches the people of `corpID` whom the user may recommend and opens the picker.
    void certainCorp(const std::string& corpID);

    // The corps offered by the last choice, current first: (id, name).
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& arrCorpsFromNET() const
    {
        return corps_;
    }
    // The disabled set given to the last picker.
    [[nodiscard]] const JTContacterMap& disabledSet() const { return disabled_; }
    [[nodiscard]] bool isSending() const { return sending_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& joinButton() const { return joinButton_; }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollView() const { return scroll_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }

    // Overrides of ViewControllerBase and ViewController:
    void leftBtnPressed() override;
    // The statistics of the user's recommendations.
    void rightBtnPressed() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void offerCorps(const std::vector<PXRelateCorpInfoModel>& related);
    void send(const std::string& corpID, const JTContacterMap& picked);
    [[nodiscard]] std::weak_ptr<PXRecommendHomeVC> weakSelf();

    std::vector<std::pair<std::string, std::string>> corps_;
    JTContacterMap disabled_;
    bool sending_ = false;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Button> joinButton_;
};
