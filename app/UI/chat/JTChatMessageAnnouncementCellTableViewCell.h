// A team announcement: a white card with the title, the date, a large picture and a two-line
// summary. Built from the message alone; no time row, delegate, gesture or refill.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class MessageModel;

class JTChatMessageAnnouncementCellTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "chatMessageTextCellIdentifier";

    struct Geometry {
        ui::Rect card, title, date, picture, summary;  // all but the card in card coordinates
        double rowHeight = 0;  // the screens' row, without a time row
    };
    [[nodiscard]] static Geometry measure(const MessageModel& message, double screenWidth);
    // "yy/MM/dd/ HH:mm" for a time 365 days or more before today's start, else "MM月dd日 HH:mm",
    // in the current time zone and locale; `now` in seconds since 1970.
    [[nodiscard]] static std::string dateText(std::int64_t timeStamp, double now);

    [[nodiscard]] static std::shared_ptr<JTChatMessageAnnouncementCellTableViewCell> create(
        std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message);

    explicit JTChatMessageAnnouncementCellTableViewCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override
    {
        return "JTChatMessageAnnouncementCellTableViewCell";
    }

    double heightForCell = 0;
    [[nodiscard]] const std::shared_ptr<ui::View>& backGroudView() const { return card_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeStampLabel() const { return date_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }
    [[nodiscard]] const std::shared_ptr<ui::EmoticonLabel>& contentLabel() const
    {
        return summary_;
    }

private:
    void build(const MessageModel& message);

    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> date_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::EmoticonLabel> summary_;
};
