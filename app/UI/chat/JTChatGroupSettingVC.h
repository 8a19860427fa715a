// The settings screen of a group conversation ("群设置"): the member grid as the table's header,
// the name row, pin and silence switches, clear history, and leave. A thin view over
// JTChatGroupSettingModel, which talks to the server and the store. Main thread only.
#pragma once

#include "app/UI/chat/JTMemberManagerView.h"
#include "app/UI/chat/internal/ChatSettingTable.h"
#include "app/UI/chat/internal/GroupPictureMaker.h"
#include "app/UI/chat/model/JTChatGroupSettingModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTContacter;
class JTSessionInfo;

// Told when the settings cleared the conversation's history.
class JTChatSettingDelegate {
public:
    virtual ~JTChatSettingDelegate() = default;
    virtual void sessionClear() = 0;
};

class JTChatGroupSettingVC : public RXBaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public JTMemberManagerViewDelegate {
public:
    static constexpr const char* kTitle = "群设置";

    // `session` is the chat screen's own conversation object.
    [[nodiscard]] static std::shared_ptr<JTChatGroupSettingVC> create(
        std::shared_ptr<JTSessionInfo> session,
        JTChatGroupSettingBridge bridge = JTChatGroupSettingBridge::standard());
    JTChatGroupSettingVC(std::shared_ptr<JTSessionInfo> session, JTChatGroupSettingBridge bridge);
    [[nodiscard]] std::string className() const override { return "JTChatGroupSettingVC"; }

    void setDelegate(std::weak_ptr<JTChatSettingDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // What the rows do, for the table and for tests ----
    void switchAction(int tag, bool on);
    void renameTapped();
    void clearTapped();
    void leaveTapped();
    // Asks with a sheet whose one destructive button runs `action` on the model.
    void confirmThen(
        const std::string& destructiveTitle, void (JTChatGroupSettingModel::*action)());

    [[nodiscard]] const std::shared_ptr<JTChatGroupSettingModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<JTMemberManagerView>& memberManagerView() const
    {
        return memberManagerView_;
    }
    [[nodiscard]] bool isEditing() const { return isEditing_; }

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;
    void rightBtnPressed() override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 4; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath p) override;
    // Overrides of ui::TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return chatsetting::kRowHeight;
    }
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override
    {
        return 5;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.1;
    }
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(
        ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;
    // The member grid lays out the part of it the table shows.
    void scrollViewDidScroll(ui::ScrollView&) override;

    // Overrides of JTMemberManagerViewDelegate:
    void showContacterDetail(const std::shared_ptr<JTContacter>& contacter) override;
    void addBuddyToGroup() override;
    void groupMemberEditBegin() override;
    void groupMemberEditEnd() override;

private:
    void handle(const JTChatGroupSettingEvent& event);
    void rebuildGrid();
    void showGridPart();
    // The group's composite picture from its first three members in the contacts store, stored
    // in the conversation's folder; only when one of the looked-up members has a picture. Built
    // off the main thread; a picture of a member list changed meanwhile, or one that comes after
    // the screen is gone, is dropped.
    void makeNewGroupSessionAvatar();
    void showErrorHeader(const std::string& text);
    void toast(const std::string& text);

    std::shared_ptr<JTChatGroupSettingModel> model_;
    std::weak_ptr<JTChatSettingDelegate> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<JTMemberManagerView> memberManagerView_;
    std::shared_ptr<ui::View> errorView_;
    std::shared_ptr<GroupPictureMaker> pictureMaker_;
    bool isEditing_ = false;
};
