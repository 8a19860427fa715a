// The screen from which the user picks one member of a group to @-mention: it asks the IM
// server for the members, owner and admins, lists those in the contacts store apart from the
// user, and hands a tapped member (or nil for "取消") to its callback. It never closes itself.
// Main thread only; the bridge answers on the main queue.
#pragma once

#include "app/UI/chat/model/JTChatGroupSettingModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContacter;
class JTSessionInfo;
class RoomInfoModel;

namespace ui {
class ImageView;
}

class JTGroupChatSelectorVC : public RXBaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    using CallBack = std::function<void(const std::shared_ptr<JTContacter>& picked)>;
    static constexpr const char* kFailedToast = "加载失败，请稍后重试";
    static constexpr const char* kMentionTitle = "请选择@的人";

    [[nodiscard]] static std::shared_ptr<JTGroupChatSelectorVC> create(
        std::shared_ptr<JTSessionInfo> session, std::string title, bool isGroup, CallBack callBack,
        JTChatGroupSettingBridge bridge = JTChatGroupSettingBridge::standard());
    JTGroupChatSelectorVC(std::shared_ptr<JTSessionInfo> session, std::string title,
        CallBack callBack, JTChatGroupSettingBridge bridge);
    [[nodiscard]] std::string className() const override { return "JTGroupChatSelectorVC"; }

    // The chat screen's member picker: this screen titled "请选择@的人" in a navigation
    // controller of its own, over `session`.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> memberSelector(
        std::shared_ptr<JTSessionInfo> session, CallBack callBack);

    // The contact ids to list from `room`: owner, admins and members, each once, without
    // `ownUID` and without entries lacking an id.
    [[nodiscard]] static std::vector<std::string> contactIDs(
        const RoomInfoModel& room, const std::string& ownUID);

    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& members() const
    {
        return memberArray_;
    }
    [[nodiscard]] bool showsFailure() const;
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void leftBtnPressed() override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath p) override;
    // Overrides of ui::TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return 55;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    void load();
    void collect(const std::shared_ptr<RoomInfoModel>& room);
    void failed();

    std::shared_ptr<JTSessionInfo> session_;
    std::string vcTitle_;
    CallBack callBack_;
    JTChatGroupSettingBridge bridge_;
    std::vector<std::shared_ptr<JTContacter>> memberArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> placeholderImageView_;
    bool requested_ = false;
};
