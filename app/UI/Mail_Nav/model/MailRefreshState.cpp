/*
 * Decides how the pull-to-refresh header reacts to a drag, keeping just a state and a ring
 * progress. Drag events go through setState(), and each returns an Effects value that the caller
 * must apply, since no view is touched here. The usual path is Normal, Pulling past the trigger
 * distance, then Loading when the finger lifts; the next drag leads back to Normal.
 */
#include "app/UI/Mail_Nav/model/MailRefreshState.h"

#include <algorithm>
#include <cmath>

std::string MailRefreshState::statusText(State state)
{
    switch (state) {
    case State::Pulling:
        return "释放 刷新";
    case State::Normal:
        return "下拉 刷新";
    case State::Loading:
        return "加载中...";
    }
    return {};
}

float MailRefreshState::progressForOffset(double offsetY)
{
    // The sign is dropped, so an offset of 40 counts like one of -40; didScroll() asks only for
    // negative offsets.
    const float pulled = std::fabs(static_cast<float>(offsetY));
    if (pulled > static_cast<float>(kTriggerDistance))
        return 1.0f;
    if (pulled <= static_cast<float>(kRingStart))
        return 0.0f;
    // A pull of 40 points gives (40 - 15) / 50 = 0.5.
    return (pulled - static_cast<float>(kRingStart))
        / static_cast<float>(kTriggerDistance - kRingStart);
}

MailRefreshState::Effects MailRefreshState::setState(State state)
{
    Effects effects;
    // Coming from Pulling the ring keeps its progress, because the same drag is still under way
    // and the next scroll beyond 15 points computes it afresh.
    if (state == State::Normal && state_ != State::Pulling) {
        effects.ringReset = true;
        effects.progressChanged = progress_ != 0.0f;
        progress_ = 0;
    }
    effects.stateChanged = true;
    state_ = state;
    return effects;
}

MailRefreshState::Effects MailRefreshState::willBeginDragging(bool ownerLoading)
{
    if (ownerLoading)
        return {};
    return setState(State::Normal);
}

MailRefreshState::Effects MailRefreshState::didScroll(
    double offsetY, bool dragging, bool ownerLoading, double inset)
{
    Effects effects;
    if (state_ == State::Loading) {
        // The header stays in sight, up to its 60 points, while the list is pulled.
        const double wanted = std::min(std::max(-offsetY, 0.0), kLoadingInset);
        if (wanted != inset)
            effects.inset = wanted;
        return effects;
    }
    if (!dragging)
        return effects;
    // Both bounds are strict: at exactly -65 the state stays Pulling.
    if (state_ == State::Pulling && offsetY > -kTriggerDistance && offsetY < 0 && !ownerLoading) {
        effects = setState(State::Normal);
    } else if (state_ == State::Normal && !ownerLoading && offsetY < -kRingStart) {
        progress_ = progressForOffset(offsetY);
        effects.progressChanged = true;
        if (offsetY < -kTriggerDistance) {
            // Copies just the one flag, as assigning the whole result would lose the
            // progressChanged set above.
            Effects entered = setState(State::Pulling);
            effects.stateChanged = entered.stateChanged;
        }
    }
    // Outside Loading, a drag takes away whatever inset a finished refresh left behind.
    if (inset != 0)
        effects.inset = 0.0;
    return effects;
}

MailRefreshState::Effects MailRefreshState::didEndDragging(double offsetY, bool ownerLoading)
{
    // Exactly -65 does refresh, although didScroll() enters Pulling only beyond it, so Loading can
    // follow Normal directly.
    if (ownerLoading || offsetY > -kTriggerDistance)
        return {};
    Effects effects;
    effects.triggerRefresh = true;
    // Set here because setState() leaves the progress alone when entering Loading.
    progress_ = 1;
    effects.progressChanged = true;
    Effects entered = setState(State::Loading);
    effects.stateChanged = entered.stateChanged;
    effects.inset = kLoadingInset;
    return effects;
}
