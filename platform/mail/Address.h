// One mail address with its display name, as the screens and the builder pass it around.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct Address {
    std::string displayName;  // decoded UTF-8; may be empty
    std::string mailbox;  // "user@host"

    // "Name <user@host>" with the name encoded as RFC 2047 words when it is not ASCII.
    [[nodiscard]] std::string rfc822String() const;
    // The same with the name left as UTF-8, for display.
    [[nodiscard]] std::string nonEncodedRfc822String() const;

    // One address from header text (encoded words decoded); nullopt when there is none.
    // `charset`, the one the message declares, reads raw 8-bit names that are not UTF-8.
    [[nodiscard]] static std::optional<Address> parse(
        std::string_view text, std::string_view charset = {});
    // A comma-separated list (groups flattened); unreadable items are skipped. An item that
    // names several mailboxes without brackets ("a@x.test b@y.test") gives each of them.
    [[nodiscard]] static std::vector<Address> parseList(
        std::string_view text, std::string_view charset = {});

    bool operator==(const Address&) const = default;
};

}  // namespace mail
