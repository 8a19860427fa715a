// The chat screen: a thin view over JTChatModel. It owns the model on the conversation copy it
// was given, applies the model's changes to its table (one row per message, the bubble of the
// message's kind, heights from the row rules), hosts the input bar and its pads, moves bar and
// table over the keyboard and the pads, and opens the settings, the member picker and the cloud
// history. Leaving back to the list hands the copy to its JTChatDelegate. Main thread only.
#pragma once

#include "app/UI/chat/JTChatActionPad.h"
#include "app/UI/chat/JTChatMessageDelegates.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/common/JTEmotionPad.h"
#include "app/common/RXBaseViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTAudioPlayerManager;
class JTSessionInfo;

// Told when the chat goes back to the list's root with the changed conversation copy.
class JTChatDelegate {
public:
    virtual ~JTChatDelegate() = default;
    virtual void willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session) = 0;
};

class JTChatVC : public RXBaseViewController,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public JTChatToolbarDelegate,
                 public JTChatActionPadDelegate,
                 public JTEmotionPadDelegate,
                 public JTChatMessageTextCellDelegate,
                 public JTChatMessageImageCellDelegate,
                 public JTChatMessageAudioCellDelegate,
                 public JTChatMessageFileCellDelegate,
                 public JTChatMessageRichTextCellDelegate,
                 public JTVoiceTableViewCellDelegate,
                 public JTChatJmxTextCellDelegate,
                 public JTChatJmxAudioCellDelegate {
public:
    static constexpr double kActionPadHeight = 125;
    static constexpr double kEmotionPadHeight = 200;
    static constexpr double kBarHeight = 60;
    // A row's height before it is measured: a one-line text bubble with its time row.
    static constexpr double kEstimatedRowHeight = 70;
    static constexpr const char* kNotMemberText = "您已不是该群成员";
    static constexpr const char* kNotInContactsText = "成员已不在通讯录中，功能无法使用";
    // Forwarding without the user's own contact record.
    static constexpr const char* kNoOwnContactText = "通讯录获取失败";

    // The urgent-letter entry of the action pad: its introduction (shown once per
    // installation) or its composer, as a view over the chat's window. `chat` is the screen
    // that hands the letter on and closes the composer (JMXClosed); the entry keeps it weakly.
    // Urgent letters install it; until then the entry only logs.
    using UrgentLetterEntry = std::function<std::shared_ptr<ui::View>(bool introduction,
        const std::shared_ptr<JTSessionInfo>& session, std::weak_ptr<JTChatVC> chat)>;
    static void installUrgentLetterEntry(UrgentLetterEntry entry);

    // The member picker: shown over the chat; calls `picked` once (nullopt: closed).
    using MemberPicker
        = std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<JTSessionInfo> session,
            std::function<void(std::optional<JTChatMember>)> picked)>;

    // `copy` is the opener's copy of the conversation; the screen and its model change it.
    [[nodiscard]] static std::shared_ptr<JTChatVC> create(
        std::shared_ptr<JTSessionInfo> copy, JTChatBridge bridge = JTChatBridge::standard());
    JTChatVC(std::shared_ptr<JTSessionInfo> copy, JTChatBridge bridge);
    ~JTChatVC() override;
    [[nodiscard]] std::string className() const override { return "JTChatVC"; }

    void setDelegate(std::weak_ptr<JTChatDelegate> delegate) { delegate_ = std::move(delegate); }
    // The picker "@" opens; JTGroupChatSelectorVC::memberSelector unless replaced.
    void setMemberPicker(MemberPicker picker) { memberPicker_ = std::move(picker); }
    // Server-minus-device clock offset for urgent-letter rows.
    std::int64_t timeDifference = 0;

    // State ----
    [[nodiscard]] const std::shared_ptr<JTChatModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& chatTableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<JTChatToolbar>& toolbar() const { return toolbar_; }
    [[nodiscard]] const std::shared_ptr<JTChatActionPad>& actionPad() const { return actionPad_; }
    [[nodiscard]] const std::shared_ptr<JTEmotionPad>& emotionPad() const { return emotionPad_; }
    [[nodiscard]] bool isKeyBoardShow() const { return isKeyBoardShow_; }
    [[nodiscard]] bool isActionPadShow() const { return isActionPadShow_; }
    [[nodiscard]] bool isEmotionPadShow() const { return isEmotionPadShow_; }
    // How far the table must move up so that `row` ends just above whichever cover is up.
    [[nodiscard]] double deltaYForRow(std::size_t row) const;
    // The buttons of the long-press menu on `row` (without "取消"), and pressing one.
    [[nodiscard]] std::vector<std::string> menuButtons(std::size_t row) const;
    void pressMenuButton(std::size_t row, const std::string& title);
    // The screen at the bottom of the navigation stack when the chat last appeared.
    [[nodiscard]] std::shared_ptr<ui::ViewController> rootScreen() const
    {
        return rootScreen_.lock();
    }
    // The settings button.
    void chatSettingPressed();
    // The close gesture on the table: keyboard or pad goes.
    void tapGestureAction();

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> estimatedHeightForRow(ui::TableView&, ui::IndexPath path) override;
    // Near the first loaded row, the older page is read; near the last, a newer one.
    void scrollViewDidScroll(ui::ScrollView&) override;

    // Overrides of JTChatToolbarDelegate:
    void showEmotionPad(std::int64_t location) override;
    void hideEmotionPad() override;
    void showActionPad() override;
    void hideActionPad() override;
    void sendText(const std::string& text) override;
    void startRecording() override { }
    void cancelRecording() override { }
    void sendAudio(const std::string& name, const std::string& path) override;
    void cancelEnable(bool) override { }
    void selectMember(foundation::TextRange range, bool keyBoardType) override;
    void changeTableViewContentOffest(double offset) override;
    void inputTextDidChange(const std::string& text) override;

    // Overrides of JTChatActionPadDelegate:
    void sendImage(const std::shared_ptr<ui::Image>& image, double compressionQuality) override;
    // The pad never shows file, conference, voice-call or location items on this screen
    // (its urgent-letter set is off): these only log.
    void sendFile(const std::shared_ptr<void>&) override;
    void sendSecret(const std::shared_ptr<void>&) override;
    void startTeleConference() override;
    void showHistory() override;
    void startVoice() override;
    void sendLocation() override;
    // The urgent-letter composer's backing view while it is open.
    [[nodiscard]] const std::shared_ptr<ui::View>& backView() const { return backView_; }
    // Removes the composer's backing view (and the composer on it) from the window; nothing
    // when none is open.
    void JMXClosed();

    // Overrides of JTEmotionPadDelegate:
    void inputEmotion(const std::string& key) override;
    void deleteWithEmotionPad() override;
    void sendMessageWithEmotionPad() override;

    // Overrides of the bubble delegates:
    // A long press on a bubble: the model's menu for its kind as an action sheet.
    void showActionDelegate(const std::shared_ptr<MessageModel>& message) override;
    void showActionSheetDelegate(const std::shared_ptr<MessageModel>& message) override
    {
        showActionDelegate(message);
    }
    // The contact page of a bubble's sender, or an alert when the contacts store lost him.
    void showContacter(const std::string& contacterID) override;
    // A picture's tap: the browser over the conversation's pictures, from the tapped rectangle.
    void showImageBrowserWithMessageModel(
        const std::shared_ptr<MessageModel>& message, const ui::Rect& rect) override;
    // A link card's tap: its http or https address in the in-app web page; other schemes do
    // nothing.
    void showRichTextContent(const std::string& link) override;
    void copyMessage(const std::shared_ptr<MessageModel>& message) override;
    void forwardMessage(const std::shared_ptr<MessageModel>& message) override;
    void removeMessage(const std::shared_ptr<MessageModel>& message) override;
    // An own letter's read counter: the installed unread sheet over the chat's window.
    void showUnreadMemberList(
        const std::vector<std::string>& unread, const std::string& creatorID) override;

private:
    // Readies off the main queue what the chat's first row would otherwise build on it.
    void prepareFirstRows();
    void apply(const JTChatChange& change);
    // Reads the next page the scroll position asks for, on a main-queue turn of its own.
    void schedulePageLoad();
    [[nodiscard]] bool wantsOlderPage() const;
    [[nodiscard]] bool wantsNewerPage() const;
    void willShowKeyboard(const foundation::Notification& n);
    void willHideKeyboard(const foundation::Notification& n);
    void moveCovers(double tableOffset, double barOffset, double duration);
    [[nodiscard]] double coverHeight() const;
    [[nodiscard]] JTChatRules::RowContext rowContext() const;
    [[nodiscard]] std::optional<std::size_t> rowOf(const MessageModel& message) const;
    // The row's own message for one a bubble handed back (a stand-in text's bubble holds a
    // copy); null when no row has its id.
    [[nodiscard]] std::shared_ptr<MessageModel> held(
        const std::shared_ptr<MessageModel>& message) const;
    void setGesturesEnabled(bool enabled);
    // Slides a pad of `height` up under the bar (closing the keyboard), or back down.
    void raisePad(const std::shared_ptr<ui::View>& pad, double height);
    void lowerPad(const std::shared_ptr<ui::View>& pad);
    // Puts the bar's bottom `height` points above the bottom of the page.
    void liftBar(double height);

    std::shared_ptr<JTChatModel> model_;
    // The voice player's registration for this chat's rows, listening while the chat shows.
    std::shared_ptr<JTAudioPlayerManager> voicePlayer_;
    std::weak_ptr<JTChatDelegate> delegate_;
    MemberPicker memberPicker_;
    std::weak_ptr<ui::ViewController> rootScreen_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<JTChatToolbar> toolbar_;
    std::shared_ptr<JTChatActionPad> actionPad_;
    std::shared_ptr<JTEmotionPad> emotionPad_;
    std::vector<std::shared_ptr<ui::GestureRecognizer>> gestures_;
    std::shared_ptr<ui::View> backView_;
    std::size_t numOfRows_ = 0;
    // While the model loads: its ReloadAll waits for the scroll that follows, so the table
    // lays out only the rows it opens at.
    bool loading_ = false;
    bool reloadPending_ = false;
    bool pageLoadPending_ = false;
    double keyboardHeight_ = 0;
    double keyboardDuration_ = ui::kKeyboardAnimationDuration;
    std::int64_t emotionLocation_ = -1;
    bool isKeyBoardShow_ = false;
    bool isActionPadShow_ = false;
    bool isEmotionPadShow_ = false;
};
