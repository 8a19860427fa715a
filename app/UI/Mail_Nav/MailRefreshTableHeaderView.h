// The mailbox list's pull-to-refresh header: 50 points just above the list's content, a green
// ring that fills as the list is pulled, a status line and the time of the last refresh. The
// owner forwards its list's drag events and says when its refresh is over; the header never
// starts anything itself. The rules live in MailRefreshState. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/model/MailRefreshState.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Label;
class ScrollView;
}  // namespace ui

class CircleView;
class MailRefreshTableHeaderView;

class MailRefreshTableHeaderDelegate {
public:
    virtual ~MailRefreshTableHeaderDelegate() = default;
    // The user pulled far enough and let go.
    virtual void egoRefreshTableHeaderDidTriggerRefresh(MailRefreshTableHeaderView& header) = 0;
    [[nodiscard]] virtual bool egoRefreshTableHeaderDataSourceIsLoading(
        MailRefreshTableHeaderView& header)
        = 0;
    // The moment to show as the last update; nullopt leaves the line empty.
    [[nodiscard]] virtual std::optional<foundation::Date>
    egoRefreshTableHeaderDataSourceLastUpdated(MailRefreshTableHeaderView&)
    {
        return std::nullopt;
    }
};

class MailRefreshTableHeaderView : public ui::View {
public:
    static constexpr double kHeight = 50;
    static constexpr const char* kLastRefreshKey = "EGORefreshTableView_LastRefresh";
    static constexpr const char* kRotationKey = "rotateAnimation";
    // The ring stops turning this long after the refresh is over.
    static constexpr double kStopDelaySeconds = 0.2;

    // The owner gives 0, -50, its list's width, 50. Starts in state normal.
    explicit MailRefreshTableHeaderView(const ui::Rect& frame);
    ~MailRefreshTableHeaderView() override;
    [[nodiscard]] std::string className() const override { return "MailRefreshTableHeaderView"; }

    void setDelegate(std::weak_ptr<MailRefreshTableHeaderDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // "最后更新: <MM/dd/yyyy hh:mm:上午|下午>" from the delegate's date, also kept in the user
    // defaults; empty when the delegate gives none.
    void refreshLastUpdatedDate();
    void setState(MailRefreshState::State state);
    [[nodiscard]] MailRefreshState::State state() const { return machine_.state(); }

    // Scroll events of the owner's list ----
    void egoRefreshScrollViewWillBeginScroll(ui::ScrollView& scroll);
    void egoRefreshScrollViewDidScroll(ui::ScrollView& scroll);
    void egoRefreshScrollViewDidEndDragging(ui::ScrollView& scroll);
    // The owner's refresh is over: the inset goes back, the ring stops 0.2 s later; the state
    // and its text stay until the next drag.
    void egoRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scroll);

    [[nodiscard]] const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& lastUpdatedLabel() const
    {
        return lastUpdatedLabel_;
    }
    [[nodiscard]] const std::shared_ptr<CircleView>& circleView() const { return circleView_; }
    [[nodiscard]] bool isRingTurning() const;

    // The last-update line for `date` (zone and locale: the current ones unless given).
    [[nodiscard]] static std::string lastUpdatedText(
        foundation::Date date, std::string_view timeZone = {});

private:
    void apply(const MailRefreshState::Effects& effects, ui::ScrollView* scroll);
    void startTurning();
    [[nodiscard]] bool ownerLoading();

    std::weak_ptr<MailRefreshTableHeaderDelegate> delegate_;
    MailRefreshState machine_;
    std::shared_ptr<ui::Label> lastUpdatedLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<CircleView> circleView_;
    foundation::TimerID stopTimer_ = 0;
};
