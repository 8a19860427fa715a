/*
 * Keeps the open pop-ups and their count in step and works out where each one sits. Both add and
 * closed change the list first and then move pop-ups through refreshPosition. The age order of the
 * list decides each place, so entries must stay oldest first.
 */
#include "app/UI/conversations/internal/SessionListLetterPile.h"

#include <algorithm>
#include <cassert>
#include <utility>

ui::Point SessionListLetterPile::slotCentre(int k, ui::Size screen)
{
    // Out-of-range slots fall back to the nearest one: k = 7 becomes 3, which gives (0.53·W,
    // 0.6666·H).
    k = std::clamp(k, 0, kLastSlot);
    return { (0.5 + 0.01 * k) * screen.width, (k + 3) * 0.1111 * screen.height };
}

ui::Point SessionListLetterPile::stackedCentre(int i, ui::Size screen)
{
    return { 0.5 * screen.width, (0.3333 + 0.0222 * i) * screen.height };
}

void SessionListLetterPile::add(std::shared_ptr<JTJMXReadPopup> popup, ui::Size screen)
{
    assert(popup && "the pile holds made pop-ups only");
    ++JMXNum_;
    JMXReadViewArray_.push_back(std::move(popup));
    resetJMXPopReadView(screen);
}

void SessionListLetterPile::resetJMXPopReadView(ui::Size screen)
{
    // Up to three pop-ups keep the slots they were made at.
    if (JMXNum_ < 4)
        return;
    // Leaves out the newest, which stays in its own slot: with 5 open, indices 0 to 3 move. The
    // list size also bounds the loop, so no index can pass its end.
    int older = std::min(JMXNum_ - 1, static_cast<int>(JMXReadViewArray_.size()) - 1);
    for (int i = 0; i < older; ++i) {
        ui::Point c = stackedCentre(i, screen);
        JMXReadViewArray_[static_cast<std::size_t>(i)]->refreshPosition(c.x, c.y);
    }
}

void SessionListLetterPile::closed(const JTJMXReadPopup* popup, ui::Size screen)
{
    auto it = std::find_if(JMXReadViewArray_.begin(), JMXReadViewArray_.end(),
        [popup](const auto& p) { return p.get() == popup; });
    if (it == JMXReadViewArray_.end() && !JMXReadViewArray_.empty())
        it = std::prev(JMXReadViewArray_.end());
    if (it != JMXReadViewArray_.end())
        JMXReadViewArray_.erase(it);
    // Taken from the list rather than counted down, so a close on an empty pile leaves 0.
    JMXNum_ = static_cast<int>(JMXReadViewArray_.size());
    if (JMXNum_ >= 4) {
        resetJMXPopReadView(screen);
        // The restack skips the newest. When the former newest has just closed, its successor
        // still sits in the column and has to be moved here.
        ui::Point c = slotCentre(kLastSlot, screen);
        JMXReadViewArray_.back()->refreshPosition(c.x, c.y);
        return;
    }
    // Three or fewer: each back in the slot of its age, so the next letter takes the slot
    // after the newest.
    for (int k = 0; k < JMXNum_; ++k) {
        ui::Point c = slotCentre(k, screen);
        JMXReadViewArray_[static_cast<std::size_t>(k)]->refreshPosition(c.x, c.y);
    }
}
