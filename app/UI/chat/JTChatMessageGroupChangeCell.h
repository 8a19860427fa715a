// A group-change notice: the message's text centred in a rounded grey box across the chat,
// with the frame's time row above it when asked. No avatar, side, state or gesture.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class MessageModel;

class JTChatMessageGroupChangeCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "chatMessageGroupChangeCellIdentifier";

    struct Geometry {
        ui::Rect label, box;
        double cornerRadius = 0;
        bool multiLine = false;  // lines 5 apart; a single line has no spacing
        double rowHeight = 0;  // the screens' row, time row included
    };
    [[nodiscard]] static Geometry measure(
        const std::string& text, double timeRowBottom, double screenWidth);

    [[nodiscard]] static std::shared_ptr<JTChatMessageGroupChangeCell> create(
        std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message,
        bool isShowTimeStamp);
    void reuseCell(const std::shared_ptr<MessageModel>& message, bool isShowTimeStamp);

    explicit JTChatMessageGroupChangeCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTChatMessageGroupChangeCell"; }

    [[nodiscard]] const std::shared_ptr<ui::Label>& timeStampLabel() const { return time_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& groupChangeLabel() const { return label_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& backView() const { return box_; }

private:
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> box_;
};
