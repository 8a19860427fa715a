// The read pop-up of a received urgent letter: a window-wide view with a white card that shows
// the letter's text (scrolling past 141 points) or a voice button, the creation time and where
// the letter comes from, and one button: "我读过啦" for a text letter, "稍后再听" for a voice
// letter, which is otherwise answered by playing it to its end.
//
// The buttons report first and close on the server's answer, success or failure; playing to
// the end closes first and reports afterwards. Reports go through JTJMXReadReports, which keeps
// a failed "read" to send again. A voice pop-up registers its own player over a copy of its
// conversation that holds its letter, listening while the pop-up lives, so any pop-up of the
// pile can play. The origin line names the IM sender of the message; the body's creator id is
// trusted only when it names the same person. Main thread only.
#pragma once

#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

class JTAudioPlayerManager;
class JTSessionInfo;
class MessageModel;

class JTJMXReadPopupView : public ui::View, public JTJMXReadPopup {
public:
    static constexpr long kReadTag = 1111;
    static constexpr long kReadLaterTag = 2222;
    static constexpr long kVoiceTag = 3333;
    static constexpr double kTextMaxHeight = 141;
    static constexpr double kScrollHeight = 142;
    static constexpr double kCardHeightBeforeLayout = 265;

    // The pop-up over the screen's bounds with its card centred at `centre`.
    [[nodiscard]] static std::shared_ptr<JTJMXReadPopupView> create(ui::Point centre,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        std::weak_ptr<JTJMXReadPopupViewDelegate> delegate);
    JTJMXReadPopupView(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session,
        std::weak_ptr<JTJMXReadPopupViewDelegate> delegate);
    ~JTJMXReadPopupView() override;
    [[nodiscard]] std::string className() const override { return "JTJMXReadPopupView"; }

    // Every living pop-up's player stops and stops listening (the messages tab goes away).
    static void stopAllVoices();

    // "HH:mm" in local time of `milliseconds` since 1970 (divided by 1000, cut toward zero).
    [[nodiscard]] static std::string calculateTimestamp(std::int64_t milliseconds);
    // The origin line's sender: the message's sendUserName, else its from, before "_".
    [[nodiscard]] static std::string senderID(const MessageModel& message);

    // Overrides of JTJMXReadPopup:
    std::shared_ptr<ui::View> view() override { return shared_from_this(); }
    // Moves the card's centre there in 0.5 s.
    void refreshPosition(double centreX, double centreY) override;

    // Actions ----
    void readBtnAction(ui::Button& button);
    void audioPlayAction();

    // State and views, for tests and the gallery ----
    [[nodiscard]] const JTJmxObject& JMXObject() const { return letter_; }
    [[nodiscard]] bool isVoice() const { return isVoice_; }
    [[nodiscard]] std::shared_ptr<ui::View> JMXContentView() const { return card_; }
    [[nodiscard]] std::shared_ptr<ui::Button> readBtn() const { return readBtn_; }
    [[nodiscard]] std::shared_ptr<ui::EmoticonLabel> JMXContentLabel() const { return text_; }
    [[nodiscard]] std::shared_ptr<ui::ScrollView> JMXContentSrollLabel() const { return scroll_; }
    [[nodiscard]] std::shared_ptr<ui::Label> JMXFromLabel() const { return from_; }
    [[nodiscard]] std::shared_ptr<ui::Button> JMXAudioContentView() const { return voice_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> audioPlayImageView() const { return speaker_; }
    [[nodiscard]] std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView() const
    {
        return spinner_;
    }
    [[nodiscard]] const std::string& JMXTimeStamp() const { return timeStamp_; }
    [[nodiscard]] double JMXContentHeight() const { return contentHeight_; }
    [[nodiscard]] const std::string& speakerImageName() const { return speakerName_; }
    [[nodiscard]] int imageCount() const { return imageCount_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    [[nodiscard]] const std::shared_ptr<JTAudioPlayerManager>& player() const { return player_; }
    [[nodiscard]] const std::shared_ptr<MessageModel>& JMXMessageModel() const { return message_; }

private:
    void build(ui::Point centre);
    void buildVoice(double top);
    void buildText(double top);
    void showVoiceReady(double leftInset);
    void fetchVoice();
    void observePlayback();
    void didStartPlay(const std::string& messageID);
    void didEndPlay();
    void playedToTheEnd(const std::string& messageID);
    void timerAction();
    void showSpeaker(const std::string& name);
    // Removes the pop-up and tells the delegate, once.
    void close();

    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate_;
    std::shared_ptr<MessageModel> message_;
    std::shared_ptr<JTSessionInfo> session_;
    JTJmxObject letter_;
    bool isVoice_ = false;
    std::string jid_;
    std::string timeStamp_;
    double contentHeight_ = 0;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Button> readBtn_;
    std::shared_ptr<ui::EmoticonLabel> text_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> from_;
    std::shared_ptr<ui::Button> voice_;
    std::shared_ptr<ui::ImageView> speaker_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<foundation::Timer> timer_;
    std::shared_ptr<JTAudioPlayerManager> player_;
    std::string speakerName_;
    int imageCount_ = 0;
    bool fetching_ = false;
    bool reporting_ = false;
    bool closed_ = false;
};
