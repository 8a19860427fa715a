// Opening URLs outside the app (browser, dialler, text messages, mail). Only http, https,
// tel, sms and mailto URLs are opened, and only when they are well formed: a dialled or texted
// number holds digits, "+", "-", blanks, "*", "#" and "," alone; a mail address has one "@",
// a dot in its domain and no control characters, and the only fields a mail URL may carry are
// subject and body (so a URL cannot add recipients or inject header lines). Everything else is
// refused. Nothing is launched from here: opened and refused URLs are recorded. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

class UrlOpener {
public:
    [[nodiscard]] static std::shared_ptr<UrlOpener> shared();
    static void resetShared();

    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Whether openURL would open `url`; records nothing.
    [[nodiscard]] bool canOpenURL(const std::string& url) const;
    // Opens `url` when it passes the checks above; true when opened. A refused URL is
    // recorded as refused.
    bool openURL(const std::string& url);

    [[nodiscard]] std::vector<std::string> openedURLs() const;
    [[nodiscard]] std::vector<std::string> refusedURLs() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> refused_;
};

}  // namespace device
