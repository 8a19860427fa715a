// URL checks before anything leaves the app. A URL comes from messages, web pages and server
// data, so every part that another program would act on (the number it dials, the address and
// header fields of a mail) is decoded and checked here, not in the caller.
#include "platform/device/UrlOpener.h"
#include "platform/foundation/TextUnits.h"

#include "platform/device/internal/DesktopLauncher.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace device {
namespace {

std::mutex urlOpenerMutex;
std::shared_ptr<UrlOpener> sharedOpener;

// Takes an unsigned char because plain char may be signed: a UTF-8 byte such as 0xC3 would then be
// negative and count as below 0x20.
bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

bool hasControl(std::string_view text)
{
    return std::any_of(
        text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

bool hasBlank(std::string_view text)
{
    return text.find_first_of(" \t") != std::string_view::npos;
}

// Percent-decoding; nullopt for a broken escape.
std::optional<std::string> decoded(std::string_view text)
{
    // Decoding is done in one pass, so "%2541" gives "%41". A "+" is left as it is, which a
    // dialled number needs.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it is
        // refused, while "%41" has size 3 and yields 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = foundation::hexDigitValue(text[i + 1]),
            low = foundation::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool isWebURL(std::string_view rest)
{
    if (rest.substr(0, 2) != "//" || hasBlank(rest) || rest.find('\\') != std::string_view::npos)
        return false;
    // The authority runs from after "//" to the first "/", "?" or "#": in "//host/x" the search
    // finds 6, so four characters are taken. With none found, npos - 2 is still huge and substr()
    // clamps it to the end.
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !authority.empty();
}

// Checks the decoded text, so "%2B49" passes as "+49" and an escaped letter is refused like a
// plain one. A "?" is not in the allowed set, so an sms URL with a body query is refused. At least
// one digit is required; "+-" alone fails.
bool isPhoneNumber(std::string_view rest)
{
    if (rest.substr(0, 2) == "//")
        rest.remove_prefix(2);
    auto number = decoded(rest);
    if (!number || number->empty())
        return false;
    bool digit = false;
    for (char c : *number) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view("+-*#, ").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

bool isMailAddress(const std::string& address)
{
    if (address.empty() || hasControl(address) || hasBlank(address))
        return false;
    std::size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || address.find('@', at + 1) != std::string::npos)
        return false;
    std::string_view domain = std::string_view(address).substr(at + 1);
    std::size_t dot = domain.find('.');
    return dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}

bool isMailURL(std::string_view rest)
{
    std::size_t question = rest.find('?');
    auto address = decoded(rest.substr(0, question));
    if (!address || !isMailAddress(*address))
        return false;
    if (question == std::string_view::npos)
        return true;
    std::string_view query = rest.substr(question + 1);
    // Fields are split before they are decoded, so "%26" in a value stays part of that value
    // instead of starting a new field.
    while (!query.empty()) {
        std::string_view field = query.substr(0, query.find('&'));
        // The + 1 drops the "&" as well, and min() covers the last field, which has none. For
        // "subject=Hi&body=x" 11 of 17 characters go first, then min(6, 7) = 6 empties the query.
        query.remove_prefix(std::min(query.size(), field.size() + 1));
        if (field.empty())
            continue;
        std::size_t eq = field.find('=');
        // The name is decoded before it is compared, so "%63c" is seen as "cc" and refused.
        auto name = decoded(field.substr(0, eq));
        auto value = decoded(eq == std::string_view::npos ? "" : field.substr(eq + 1));
        if (!name || !value)
            return false;
        // Any other field (to, cc, bcc, from, a made-up header) would reach the mail headers.
        std::string key = foundation::asciiLowercase(*name);
        if (key == "subject") {
            if (hasControl(*value))
                return false;
        } else if (key == "body") {
            // Line breaks and tabs belong in a body; other control characters do not.
            if (std::any_of(value->begin(), value->end(), [](char c) {
                    return isControl(static_cast<unsigned char>(c)) && c != '\r' && c != '\n'
                        && c != '\t';
                }))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool isOpenable(const std::string& url)
{
    if (url.empty() || hasControl(url))
        return false;
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme = foundation::asciiLowercase(std::string_view(url).substr(0, colon));
    std::string_view rest = std::string_view(url).substr(colon + 1);
    if (scheme == "http" || scheme == "https")
        return isWebURL(rest);
    if (scheme == "tel" || scheme == "sms")
        return isPhoneNumber(rest);
    if (scheme == "mailto")
        return isMailURL(rest);
    return false;
}

}  // namespace

std::shared_ptr<UrlOpener> UrlOpener::shared()
{
    std::lock_guard lock(urlOpenerMutex);
    // The environment is read only when an instance is made, so a changed setting takes effect
    // after resetShared().
    if (!sharedOpener)
        sharedOpener = std::make_shared<UrlOpener>(launchFromSettings());
    return sharedOpener;
}

UrlLaunch UrlOpener::launchFromSettings()
{
    const char* setting = std::getenv("ORBALT_URL_OPENER");
    if (setting && std::string_view(setting) == "record")
        return UrlLaunch::Record;
    // Without a display there is no desktop session whose handlers could show anything.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    bool display = (x && *x) || (wayland && *wayland);
    return display ? UrlLaunch::Desktop : UrlLaunch::Record;
}

void UrlOpener::resetShared()
{
    std::lock_guard lock(urlOpenerMutex);
    sharedOpener.reset();
}

bool UrlOpener::canOpenURL(const std::string& url) const
{
    return isOpenable(url);
}

bool UrlOpener::openURL(const std::string& url)
{
    if (!isOpenable(url)) {
        std::lock_guard lock(mutex_);
        refused_.push_back(url);
        return false;
    }
    // launch_ is const and needs no lock. The handler is started without holding mutex_, so a slow
    // start does not block other threads that read the records.
    if (launch_ == UrlLaunch::Desktop) {
        std::string error;
        if (!internal::launchDesktopHandler(url, &error)) {
            // The scheme only: a URL may carry a token or a number.
            foundation::logInfo("device.url",
                "no desktop handler opened a " + url.substr(0, url.find(':')) + " URL: " + error);
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return true;
}

std::vector<std::string> UrlOpener::openedURLs() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> UrlOpener::refusedURLs() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

}  // namespace device
