// The text letter's bubble: the letter's text in an emoticon label (nothing in it can be
// tapped) inside the letter frame, with the shared read counter, send state and resend.
// Main thread only.
#pragma once

#include "app/UI/urgent/JTChatJmxBaseCell.h"
#include "platform/ui/EmoticonLabel.h"

#include <cstdint>
#include <memory>
#include <string>

class JTChatJmxTextCell : public JTChatJmxBaseCell {
public:
    static constexpr const char* kIdentifier = "chatJmxTextCellIdentifier";

    struct Geometry {
        ui::Rect text;
        ui::Rect frame;
    };
    // The pieces around a text of `textSize` (the label's preferred size).
    [[nodiscard]] static Geometry layout(
        ui::Size textSize, bool isLeft, double timeRowBottom, double screenWidth);
    // The text as a letter bubble measures it: 15-point system font, at most 200 points scaled
    // by the layout factor; a text past the bubble's limit is cut with "…".
    [[nodiscard]] static ui::Size measureText(const std::string& text);
    [[nodiscard]] static std::string shownText(const JTJmxObject& letter);

    [[nodiscard]] static std::shared_ptr<JTChatJmxTextCell> create(
        const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
        bool isShowTimeStamp, std::int64_t timeDifference,
        std::weak_ptr<JTChatJmxTextCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::int64_t timeDifference, std::weak_ptr<JTChatJmxTextCellDelegate> delegate);

    explicit JTChatJmxTextCell(std::string reuseIdentifier = kIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatJmxTextCell"; }
    [[nodiscard]] std::shared_ptr<ui::EmoticonLabel> textLabelView() const { return label_; }

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;
    void placeControls(const ui::Rect& frame) override;
    void unreadMembersTapped(
        const std::vector<std::string>& unread, const std::string& creatorID) override;
    void removeTapped() override;

private:
    std::weak_ptr<JTChatJmxTextCellDelegate> delegate_;
    std::shared_ptr<ui::EmoticonLabel> label_;
};
