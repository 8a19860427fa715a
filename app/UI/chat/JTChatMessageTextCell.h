// The text bubble: a message's text in an emoticon label inside the shared frame. Also shows
// system notices and the upgrade text of kinds this version cannot show (the screens replace
// the text). Web addresses and phone numbers can be tapped; the menu offers copy, forward and
// remove. Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "platform/ui/EmoticonLabel.h"

#include <cstddef>
#include <memory>
#include <string>

class JTChatMessageTextCell : public JTChatMessageBaseCell, public ui::EmoticonLabelDelegate {
public:
    static constexpr const char* kIdentifier = "chatMessageTextCellIdentifier";
    static constexpr double kMaxTextWidth = 200;

    // Where the pieces of a text bubble go; the bubble's layout and the chat screen's row
    // heights both come from here.
    struct Geometry {
        ui::Rect text;
        ui::Rect bubble;
        double rowHeight = 0;  // the screen's row, time row included
    };
    // `timeRowBottom` is 20 with a time row, 0 without; `screenWidth` is W.
    [[nodiscard]] static Geometry measure(const MessageModel& message, bool isLeft, bool isGroup,
        double timeRowBottom, double screenWidth);
    // The longest text a bubble shows, in UTF-16 units: as much as the input bar sends. Longer
    // texts from peers show their start and "…"; copying still takes the whole message.
    static constexpr std::size_t kMaxShownUnits = 3000;
    // The text as shown: on the own side the mention escapes (0x1B) are removed when the
    // message mentions anyone; cut after kMaxShownUnits.
    [[nodiscard]] static std::string shownText(const MessageModel& message, bool isLeft);
    // The emoticon table's picture for a token, or nullptr.
    [[nodiscard]] static std::shared_ptr<ui::Image> emoticonPicture(const std::string& token);

    [[nodiscard]] static std::shared_ptr<JTChatMessageTextCell> create(std::string reuseIdentifier,
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::weak_ptr<JTChatMessageTextCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageTextCellDelegate> delegate);

    explicit JTChatMessageTextCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatMessageTextCell"; }

    [[nodiscard]] std::shared_ptr<ui::EmoticonLabel> textLabelView() const { return label_; }

    // Menu actions ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void copy();
    void forward();
    void remove();

    // Overrides of EmoticonLabelDelegate:
    void emoticonLabelDidSelectLink(
        ui::EmoticonLabel& label, const std::string& link, ui::EmoticonLinkType type) override;

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;

private:
    std::weak_ptr<JTChatMessageTextCellDelegate> delegate_;
    std::shared_ptr<ui::EmoticonLabel> label_;
};

// Opens a tapped link of a bubble: a web address through the URL opener ("http://" put in front
// when it holds no "http"), a phone number as "tel:" with only [0-9+*#,;] kept (nothing when
// none is left); other kinds do nothing. True when something was opened.
bool openBubbleLink(const std::string& link, ui::EmoticonLinkType type);
