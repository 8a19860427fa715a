// Opening URLs outside the app (browser, dialler, text messages, mail). Only http, https,
// tel, sms and mailto URLs are opened, and only when they are well formed: a dialled or texted
// number holds digits, "+", "-", blanks, "*", "#" and "," alone; a mail address has one "@",
// a dot in its domain and no control characters, and the only fields a mail URL may carry are
// subject and body (so a URL cannot add recipients or inject header lines). Everything else is
// refused. An allowed URL goes to the desktop's handler for its scheme, or is only recorded
// (tests, and machines without a desktop). Opened and refused URLs are recorded. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

// Where an allowed URL goes.
enum class UrlLaunch {
    Desktop,  // the desktop's handler for its scheme
    Record,  // nowhere: it is only recorded
};

class UrlOpener {
public:
    // The app-wide opener: Desktop when a display is there and the setting ORBALT_URL_OPENER
    // (environment) is not "record"; Record otherwise.
    [[nodiscard]] static std::shared_ptr<UrlOpener> shared();
    static void resetShared();
    [[nodiscard]] static UrlLaunch launchFromSettings();

    explicit UrlOpener(UrlLaunch launch = UrlLaunch::Record)
        : launch_(launch)
    {
    }
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Whether openURL would open `url`; records nothing.
    [[nodiscard]] bool canOpenURL(const std::string& url) const;
    // Opens `url` when it passes the checks above; true when opened. A refused URL is
    // recorded as refused; one the desktop has no handler for (tel and sms, usually) answers
    // false and is logged, not recorded.
    bool openURL(const std::string& url);
    [[nodiscard]] UrlLaunch launch() const { return launch_; }

    [[nodiscard]] std::vector<std::string> openedURLs() const;
    [[nodiscard]] std::vector<std::string> refusedURLs() const;

private:
    const UrlLaunch launch_;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
};

}  // namespace device
