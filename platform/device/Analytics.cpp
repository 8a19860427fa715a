/*
 * Keeps the reported usage in memory and hands out copies of it. Timed events and page views work
 * alike: a begin call stores a start time under the name, and the matching end call turns it into
 * a finished record and drops the open entry. Each recorder guards its state with its own mutex_,
 * while a separate mutex guards the shared instance.
 */
#include "platform/device/Analytics.h"

#include "platform/foundation/Clock.h"

#include <utility>

namespace device {
namespace {

std::mutex analyticsMutex;
std::shared_ptr<Analytics> sharedAnalytics;

double now()
{
    return foundation::Clock::shared()->monotonic();
}

}  // namespace

std::shared_ptr<Analytics> Analytics::shared()
{
    std::lock_guard lock(analyticsMutex);
    if (!sharedAnalytics)
        sharedAnalytics = std::make_shared<Analytics>();
    return sharedAnalytics;
}

void Analytics::resetShared()
{
    std::lock_guard lock(analyticsMutex);
    sharedAnalytics.reset();
}

void Analytics::setAppVersion(std::string version)
{
    std::lock_guard lock(mutex_);
    appVersion_ = std::move(version);
}

void Analytics::setBackgroundTaskEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    backgroundTask_ = enabled;
}

// Starting again replaces the key and raises the count but clears nothing: recorded events and
// running timings carry on.
void Analytics::start(std::string appKey)
{
    std::lock_guard lock(mutex_);
    appKey_ = std::move(appKey);
    ++starts_;
}

void Analytics::event(
    std::string name, foundation::Dictionary attributes, std::optional<double> durationSeconds)
{
    std::lock_guard lock(mutex_);
    events_.push_back({ std::move(name), std::move(attributes), durationSeconds });
}

void Analytics::beginEvent(const std::string& name)
{
    // The clock is read before taking the lock, so waiting for another thread doesn't shift the
    // start time.
    double start = now();
    std::lock_guard lock(mutex_);
    openEvents_[name] = start;
}

void Analytics::endEvent(const std::string& name)
{
    double end = now();
    std::lock_guard lock(mutex_);
    auto open = openEvents_.find(name);
    if (open == openEvents_.end())
        return;
    // A begin at 10.0 and an end at 12.5 record 2.5 seconds, with no attributes.
    events_.push_back({ name, {}, end - open->second });
    // Once the entry is gone, a second end for the same name records nothing. The erase must
    // follow the line above, which still reads the start time through the iterator.
    openEvents_.erase(open);
}

void Analytics::beginPage(const std::string& page)
{
    double start = now();
    std::lock_guard lock(mutex_);
    openPages_[page] = start;
}

void Analytics::endPage(const std::string& page)
{
    double end = now();
    std::lock_guard lock(mutex_);
    auto open = openPages_.find(page);
    if (open == openPages_.end())
        return;
    pageViews_.push_back({ page, end - open->second });
    openPages_.erase(open);
}

std::string Analytics::appKey() const
{
    std::lock_guard lock(mutex_);
    return appKey_;
}

std::string Analytics::appVersion() const
{
    std::lock_guard lock(mutex_);
    return appVersion_;
}

bool Analytics::isBackgroundTaskEnabled() const
{
    std::lock_guard lock(mutex_);
    return backgroundTask_;
}

int Analytics::startCount() const
{
    std::lock_guard lock(mutex_);
    return starts_;
}

std::vector<AnalyticsEvent> Analytics::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<AnalyticsPageView> Analytics::pageViews() const
{
    std::lock_guard lock(mutex_);
    return pageViews_;
}

std::vector<std::string> Analytics::openPages() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> pages;
    // The map is sorted by key, so pages come out in name order, not in the order they were begun.
    for (const auto& [page, start] : openPages_)
        pages.push_back(page);
    return pages;
}

}  // namespace device
