// The pile of open urgent-letter pop-ups over the conversation list. A new pop-up takes one of
// four slots down the screen; from the fourth on, the older ones restack in a tight column
// near the top; closing one drops that one from the pile and moves the rest to their places.
// Positions are centres in window points, computed from the screen size (unscaled). Main thread
// only.
#pragma once

#include "app/UI/conversations/JTConversationNeighbours.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

class SessionListLetterPile {
public:
    static constexpr int kLastSlot = 3;

    // Slot k (clamped to 0…3): ((0.5 + 0.01·k)·W, (k + 3)·0.1111·H).
    [[nodiscard]] static ui::Point slotCentre(int k, ui::Size screen);
    // Pop-up i of a pile of four or more, all but the newest: (0.5·W, (0.3333 + 0.0222·i)·H).
    [[nodiscard]] static ui::Point stackedCentre(int i, ui::Size screen);

    // Adds a pop-up made at its slot, then restacks the older ones when there are four or more.
    void add(std::shared_ptr<JTJMXReadPopup> popup, ui::Size screen);
    // `popup` closed: it leaves the pile (an unknown or null one: the newest does) and the rest
    // take their places again: slots by age while three or fewer are open, else the crowded
    // column with the newest in the last slot.
    void closed(const JTJMXReadPopup* popup, ui::Size screen);

    [[nodiscard]] int JMXNum() const { return JMXNum_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTJMXReadPopup>>& JMXReadViewArray() const
    {
        return JMXReadViewArray_;
    }

private:
    void resetJMXPopReadView(ui::Size screen);

    int JMXNum_ = 0;
    std::vector<std::shared_ptr<JTJMXReadPopup>> JMXReadViewArray_;  // oldest first
};
