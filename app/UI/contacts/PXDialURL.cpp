// ";" (wait) is left out too: the device's opener refuses addresses that carry it.
#include "app/UI/contacts/PXDialURL.h"

#include "platform/device/UrlOpener.h"

namespace PXDialURL {

std::string dialableNumber(std::string_view number)
{
    std::string out;
    for (char c : number) {
        // Plain range checks leave out locale rules and drop every byte of a multi-byte character:
        // "(010) 555-0100" gives "0105550100".
        if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',')
            out += c;
    }
    return out;
}

namespace {

std::optional<std::string> withScheme(std::string_view scheme, std::string_view number)
{
    std::string dialable = dialableNumber(number);
    // Checked after filtering, so "n/a" gives nullopt and not a bare scheme with no number behind
    // it.
    if (dialable.empty())
        return std::nullopt;
    return std::string(scheme) + dialable;
}

bool open(const std::optional<std::string>& url)
{
    // The && stops at a missing address, so the opener is asked only when there is one; false
    // covers both a number with nothing dialable and an opener that failed.
    return url && device::UrlOpener::shared()->openURL(*url);
}

}  // namespace

std::optional<std::string> telURL(std::string_view number)
{
    return withScheme("tel://", number);
}

std::optional<std::string> smsURL(std::string_view number)
{
    return withScheme("sms://", number);
}

std::optional<std::string> telColonURL(std::string_view number)
{
    return withScheme("tel:", number);
}

bool openTel(std::string_view number)
{
    return open(telURL(number));
}

bool openSms(std::string_view number)
{
    return open(smsURL(number));
}

}  // namespace PXDialURL
