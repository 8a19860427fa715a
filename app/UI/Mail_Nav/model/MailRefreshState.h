// The state machine of the mailbox list's pull-to-refresh header, without views: what a drag
// of the list does to the header's state, its ring and the list's top inset. Offsets are the
// list's vertical content offset (negative while pulled down). The ring fills from 15 to 65
// points of pull; letting go at 65 or more starts a refresh, which keeps 60 points of inset
// while it runs. The loading state (and its text) lasts until the next drag begins.
#pragma once

#include <optional>
#include <string>

class MailRefreshState {
public:
    enum class State { Pulling = 0, Normal = 1, Loading = 2 };

    static constexpr double kRingStart = 15;
    static constexpr double kTriggerDistance = 65;
    static constexpr double kLoadingInset = 60;

    [[nodiscard]] static std::string statusText(State state);
    // The ring's progress for a pull of `offsetY` (32-bit, as the ring stores it).
    [[nodiscard]] static float progressForOffset(double offsetY);

    // What the header's view does after an event.
    struct Effects {
        bool stateChanged = false;
        // The ring was emptied on the way into normal (left from normal or loading).
        bool ringReset = false;
        bool progressChanged = false;
        // Set the list's top inset to this (at once, or animated by the caller).
        std::optional<double> inset;
        // Ask the delegate to refresh.
        bool triggerRefresh = false;
    };

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] float progress() const { return progress_; }

    // Enters a state; normal from normal or loading empties the ring.
    Effects setState(State state);
    // A drag begins; the header goes back to normal unless the owner is loading.
    Effects willBeginDragging(bool ownerLoading);
    // The list scrolled to `offsetY` with `inset` as its top inset.
    Effects didScroll(double offsetY, bool dragging, bool ownerLoading, double inset);
    // The user let go at `offsetY`.
    Effects didEndDragging(double offsetY, bool ownerLoading);

private:
    State state_ = State::Normal;
    float progress_ = 0;
};
