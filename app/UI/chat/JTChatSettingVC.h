// The settings screen of a one-to-one conversation ("聊天详情"): the peer with the button that
// makes a group from this chat, pin and silence switches, and clearing the history. A thin view
// over JTChatSettingModel. Main thread only.
#pragma once

#include "app/UI/chat/internal/ChatSettingTable.h"
#include "app/UI/chat/model/JTChatSettingModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTContacter;
class JTSessionInfo;

// Told when the settings cleared the conversation's history.
class JTChatBuddySessionSetting {
public:
    virtual ~JTChatBuddySessionSetting() = default;
    virtual void sessionClear() = 0;
};

class JTChatSettingVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "聊天详情";

    // `session` is the chat screen's own conversation object.
    [[nodiscard]] static std::shared_ptr<JTChatSettingVC> create(
        std::shared_ptr<JTSessionInfo> session,
        JTChatSettingBridge bridge = JTChatSettingBridge::standard());
    JTChatSettingVC(std::shared_ptr<JTSessionInfo> session, JTChatSettingBridge bridge);
    [[nodiscard]] std::string className() const override { return "JTChatSettingVC"; }

    void setDelegate(std::weak_ptr<JTChatBuddySessionSetting> delegate)
    {
        delegate_ = std::move(delegate);
    }

    void switchAction(int tag, bool on);
    void clearTapped();
    void peerTapped();
    void addTapped();
    void createGroupSession(const std::vector<std::shared_ptr<JTContacter>>& contacts);

    [[nodiscard]] const std::shared_ptr<JTChatSettingModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] bool isClear() const { return isClear_; }

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 2; }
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
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    [[nodiscard]] std::shared_ptr<ui::View> makeHeader();

    std::shared_ptr<JTChatSettingModel> model_;
    std::weak_ptr<JTChatBuddySessionSetting> delegate_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<JTContacter> peer_;
    bool isClear_ = false;
};
