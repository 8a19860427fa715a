// The update a reader report makes to a stored urgent letter's body: a named reader leaves
// "unread_members"; a report without one (or on a letter nobody is left in) moves whoever is
// still unread into "read_members". Pure: no store, no queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace letterreport {

// The letter's "jid" as a report names it: a text as it is, a whole number in decimal.
[[nodiscard]] std::string jidText(std::string_view body);
// The body after the report of `reader` ("" for none) on letter `letterID`; nullopt when the
// body is empty, no JSON object, or another letter's.
[[nodiscard]] std::optional<std::string> apply(
    std::string_view body, const std::string& reader, const std::string& letterID);

}  // namespace letterreport
