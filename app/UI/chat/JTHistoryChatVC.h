// The cloud history screen ("云消息记录"): a conversation's server history in the chat's own
// bubbles, a page of 20 more each time the list is pulled down. The pages stay in memory
// (HistoryPager); deleting takes a row off this screen only. From the bubbles the user opens a
// member's contact page, browses pictures, plays voice messages, copies, forwards and deletes.
// Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageDelegates.h"
#include "app/UI/chat/model/HistoryPager.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTAudioPlayerManager;
class JTSessionInfo;
class MessageModel;

namespace ui {
class ActionSheet;
class RefreshHeader;
}  // namespace ui

class JTHistoryChatVC : public RXBaseViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public JTChatMessageTextCellDelegate,
                        public JTChatMessageImageCellDelegate,
                        public JTChatMessageAudioCellDelegate,
                        public JTChatMessageFileCellDelegate,
                        public JTChatMessageRichTextCellDelegate,
                        public JTVoiceTableViewCellDelegate,
                        public JTChatJmxTextCellDelegate,
                        public JTChatJmxAudioCellDelegate {
public:
    using MessagePtr = std::shared_ptr<MessageModel>;
    static constexpr const char* kTitle = "云消息记录";
    static constexpr const char* kFailedToast = "云消息获取失败，请稍后重试";
    static constexpr const char* kNotInContacts = "成员已不在通讯录中，功能无法使用";
    static constexpr const char* kNoOwnContact = "通讯录获取失败";
    static constexpr const char* kForwardMissingFile = "文件不存在，无法转发";
    static constexpr const char* kGatewayContact = "80716";

    // What the chat screen's cloud-history item pushes for its conversation.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> makeForSession(
        const JTSessionInfo& session);
    // `session` is the stored conversation; the screen works on a copy of it. `request` sends
    // the page requests (empty: the IM library's history service).
    explicit JTHistoryChatVC(const JTSessionInfo& session, HistoryPager::Request request = {});
    ~JTHistoryChatVC() override;
    [[nodiscard]] std::string className() const override { return "JTHistoryChatVC"; }

    // Starts a page load as the pull does (the header shows it refreshing).
    void loadHistory();

    [[nodiscard]] const std::shared_ptr<HistoryPager>& pager() const { return pager_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& chatTableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::RefreshHeader>& refreshWidget() const
    {
        return refresh_;
    }
    [[nodiscard]] const std::shared_ptr<ui::ActionSheet>& actionSheet() const { return sheet_; }
    // Failed pulls the user was told of.
    [[nodiscard]] int failuresShown() const { return failuresShown_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;

    // Overrides of the bubbles' delegates:
    void showContacter(const std::string& contacterID) override;
    void showActionDelegate(const MessagePtr& message) override;
    void showActionSheetDelegate(const MessagePtr& message) override;
    void copyMessage(const MessagePtr& message) override;
    void forwardMessage(const MessagePtr& message) override;
    void removeMessage(const MessagePtr& message) override;
    void showImageBrowserWithMessageModel(const MessagePtr& message, const ui::Rect& rect) override;

private:
    void pageEnded(bool failed);
    [[nodiscard]] std::shared_ptr<JTHistoryChatVC> self();

    std::shared_ptr<HistoryPager> pager_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::RefreshHeader> refresh_;
    std::shared_ptr<JTAudioPlayerManager> audioPlayerManager_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    MessagePtr actionMessageModel_;
    int failuresShown_ = 0;
};
