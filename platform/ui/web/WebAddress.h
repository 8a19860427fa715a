// An http(s) address read the way the web engine reads it (the URL standard's parser for
// special schemes): blanks and control characters around it dropped, tabs and line breaks
// inside it removed, the scheme in any case, any run of "/" and "\" after "scheme:" taken as
// "//", the host ending at the first "/", "\", "?" or "#" and following the last "@" before
// it, a default port dropped. So " https:approve.corp.test/x" is https://approve.corp.test,
// and "https://evil.test\@approve.corp.test/" is evil.test. Where the engine would turn the
// host into another one (percent escapes, international names, numbers it reads as an IPv4
// address such as 0x7f.1, IPv6 literals) the address is not taken at all, so what is read
// here is never another host than the engine's. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string userInfo;  // before the host's "@", as written; empty when none
    std::string host;  // lower case: a name, or an IPv4 address in dotted decimal
    std::optional<int> port;  // absent for the scheme's default
    std::string rest;  // the path (starting with "/", "\" as "/"), query and fragment

    // "scheme://host[:port]".
    [[nodiscard]] std::string origin() const;
    // The whole address written plainly, as the engine will load it.
    [[nodiscard]] std::string href() const;

    // nullopt for an address that is no http(s) address, has no host, or whose host or port
    // this reader does not take (see above).
    [[nodiscard]] static std::optional<WebAddress> read(std::string_view url);
};

}  // namespace ui
