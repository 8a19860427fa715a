// The link card: a message whose body is a JSON object with "subject" (the title), "preview"
// (the link text) and "picture" (the thumbnail's address), drawn as a title, a square with the
// thumbnail and the link text inside a bubble. A tap anywhere on the row hands the link text
// to the screen. Missing keys give empty texts and the "doc" picture. Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "platform/foundation/Value.h"
#include "platform/ui/EmoticonLabel.h"

#include <memory>
#include <string>

class JTChatMessageRichTextCell : public JTChatMessageBaseCell {
public:
    static constexpr const char* kIdentifier = "chatMessageRichTextCellIdentifier";

    struct Card {
        std::string subject, preview, picture;
    };
    // The card of a body; a body that is no JSON object gives an empty card.
    [[nodiscard]] static Card cardFromBody(const std::string& msg);
    // The thumbnail's address: http and https only, "http://" before a bare host; empty else.
    [[nodiscard]] static std::string pictureURL(const std::string& picture);

    struct Geometry {
        ui::Rect title, box, thumbnail, link, bubble;
        double rowHeight = 0;  // the screens' fixed row, time row included
    };
    [[nodiscard]] static Geometry measure(const Card& card, bool isLeft, double timeRowBottom,
        double screenWidth, double screenHeight = 0);

    [[nodiscard]] static std::shared_ptr<JTChatMessageRichTextCell> create(
        std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageRichTextCellDelegate> delegate);
    void reuseCell(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::weak_ptr<JTChatMessageRichTextCellDelegate> delegate);

    explicit JTChatMessageRichTextCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatMessageRichTextCell"; }

    // The row's tap.
    void messageTap();

    [[nodiscard]] const Card& card() const { return card_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& subjectTextLabel() const
    {
        return title_;
    }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& contentTextLabel() const
    {
        return link_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& backGroudView() const { return box_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& contentImageView() const
    {
        return thumbnail_;
    }

protected:
    ui::Rect layoutContent() override;
    [[nodiscard]] std::shared_ptr<JTChatMessageCommonDelegate> commonDelegate() const override;
    void resend() override;
    [[nodiscard]] ui::Size badgeSize() const override { return { 0, 0 }; }

private:
    std::weak_ptr<JTChatMessageRichTextCellDelegate> delegate_;
    Card card_;
    std::shared_ptr<ui::EmoticonLabel> title_;
    std::shared_ptr<ui::EmoticonLabel> link_;
    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::ImageView> thumbnail_;
};
