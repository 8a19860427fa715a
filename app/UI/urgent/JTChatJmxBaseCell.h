// What the two urgent-letter bubbles share on top of the chat's bubble frame: the letter parsed
// from the row's message, the letter frame pictures, the clock correction, and for an own
// letter the read counter beside the frame, evaluated when the bubble is built or rebound and
// refreshed (never made tappable again) when a reader report changes the member lists. The
// counter shows only for a sent letter (send state 0) and never with the no-counter marker.
// Main thread only.
#pragma once

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/urgent/JTJmxRules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTChatJmxBaseCell : public JTChatMessageBaseCell {
public:
    [[nodiscard]] const JTJmxObject& jmxObject() const { return *letter_; }
    [[nodiscard]] std::shared_ptr<ui::Button> msgUnreadMemberBtn() const { return counter_; }
    [[nodiscard]] const JTJmxRules::ReadCounter& readCounter() const { return counterState_; }
    [[nodiscard]] std::int64_t timeDifference() const { return timeDifference_; }

    // Takes the message's new letter record (a reader report) and re-evaluates the counter's
    // title only. False when `message` is not this bubble's message.
    bool refreshCell(const std::shared_ptr<MessageModel>& message);
    // The counter's tap: the unread ids and the creator to the delegate.
    void checkUnreadMember();
    // The menu's delete.
    void remove();
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }

protected:
    explicit JTChatJmxBaseCell(std::string reuseIdentifier);

    // Parses the letter and builds the whole row.
    void bind(const std::shared_ptr<MessageModel>& message,
        const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
        std::int64_t timeDifference);
    // Places the spinner, the retry mark and the counter beside `frame`.
    virtual void placeControls(const ui::Rect& frame) = 0;
    virtual void unreadMembersTapped(
        const std::vector<std::string>& unread, const std::string& creatorID)
        = 0;
    virtual void removeTapped() = 0;

    void placeCounter(double x, double y);
    void placeMark(double y);
    [[nodiscard]] ui::Size badgeSize() const override { return { 0, 0 }; }
    // A letter's counter appears when its send completes.
    void sendStateChanged() override { showCounter(); }

private:
    static constexpr double kCounterHeight = 17;
    void showCounter();

    std::shared_ptr<const JTJmxObject> letter_ = JTJmxObject::parsed("");
    std::int64_t timeDifference_ = 0;
    JTJmxRules::ReadCounter counterState_;
    std::shared_ptr<ui::Button> counter_;
};

// The ids of a member list as texts; entries that are not texts are left out.
[[nodiscard]] std::vector<std::string> memberIDs(const foundation::Value& list);
