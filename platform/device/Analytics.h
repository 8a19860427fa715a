// The usage-analytics recorder: start with an application key, named events with attributes,
// timed events and page views. Nothing is uploaded; everything is kept in memory so tests can
// see what a screen reported. Durations are measured on foundation::Clock. Thread-safe.
#pragma once

#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct AnalyticsEvent {
    std::string name;
    foundation::Dictionary attributes;
    std::optional<double> durationSeconds;  // for timed events
};

struct AnalyticsPageView {
    std::string page;
    double durationSeconds = 0;
};

class Analytics {
public:
    [[nodiscard]] static std::shared_ptr<Analytics> shared();
    static void resetShared();

    Analytics() = default;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Set-up -------------------------------------------------------------------------------
    void setAppVersion(std::string version);
    void setBackgroundTaskEnabled(bool enabled);
    // Starts (again) with `appKey`; the app does this on every activation.
    void start(std::string appKey);

    // Events -------------------------------------------------------------------------------
    // A named event; `durationSeconds` when the caller measured it.
    void event(std::string name, foundation::Dictionary attributes = {},
        std::optional<double> durationSeconds = std::nullopt);
    // A timed event runs from beginEvent to endEvent of the same name and is recorded at the
    // end; an end without a begin records nothing, a second begin restarts the timing.
    void beginEvent(const std::string& name);
    void endEvent(const std::string& name);
    // A page is viewed from beginPage to endPage; the same rules as timed events.
    void beginPage(const std::string& page);
    void endPage(const std::string& page);

    // What was recorded --------------------------------------------------------------------
    [[nodiscard]] std::string appKey() const;
    [[nodiscard]] std::string appVersion() const;
    [[nodiscard]] bool isBackgroundTaskEnabled() const;
    [[nodiscard]] int startCount() const;
    [[nodiscard]] std::vector<AnalyticsEvent> events() const;
    [[nodiscard]] std::vector<AnalyticsPageView> pageViews() const;
    // Pages begun and not yet ended.
    [[nodiscard]] std::vector<std::string> openPages() const;

private:
    mutable std::mutex mutex_;
    std::string appKey_;
    std::string appVersion_;
    bool backgroundTask_ = false;
    int starts_ = 0;
    std::vector<AnalyticsEvent> events_;
    std::vector<AnalyticsPageView> pageViews_;
    std::map<std::string, double> openEvents_;  // name → monotonic start
    std::map<std::string, double> openPages_;
};

}  // namespace device
