// Every identity rule of the IM library in one place: the IM user name of a platform user, the
// address node `user#key`, the XMPP domain learned at connect, the fixed resource, the user,
// group and service addresses, and the two ways of cutting the user part out of an address.
#pragma once

#include <string>
#include <string_view>

namespace ImAddress {

// The IM user name of a platform user in a corp: "<uid>_<corp>".
[[nodiscard]] std::string userNameFor(std::string_view uid, std::string_view corpId);

// The XMPP domain from the server's stream header, learned at connect ("" before).
void setDomain(std::string domain);
[[nodiscard]] std::string domain();

// The IM server's host name as the server writes it into room addresses and `fromFullJID`
// (deployment configuration; the parsers cut at it rather than at the learned domain).
void setImServerHostName(std::string host);
[[nodiscard]] std::string imServerHostName();
inline constexpr const char* kDefaultImServerHostName = "orbalt.test";

// Address forms. `appkey` is "#" + key; the overloads without it use the signed-in user's.
// A missing piece is written as "(null)", as the address formats always did.
[[nodiscard]] std::string node(std::string_view user, std::string_view appkey);
[[nodiscard]] std::string fullUserAddress(std::string_view user, std::string_view appkey);
[[nodiscard]] std::string fullUserAddress(std::string_view user);
[[nodiscard]] std::string bareUserAddress(std::string_view user, std::string_view appkey);
[[nodiscard]] std::string bareUserAddress(std::string_view user);
[[nodiscard]] std::string groupAddress(std::string_view groupId, std::string_view appkey);
[[nodiscard]] std::string groupAddress(std::string_view groupId);
[[nodiscard]] std::string groupService();
[[nodiscard]] std::string searchService();
[[nodiscard]] std::string pushSilenceService();

// The text before the first "#" (the whole text without one): the user name or group id of an
// address such as "alice#key@domain/res".
[[nodiscard]] std::string userPartBeforeHash(std::string_view address);
// The text before the first "#<key>" (`appkey` is "#" + key; the whole text without it).
[[nodiscard]] std::string userPartBeforeAppkey(std::string_view address, std::string_view appkey);
[[nodiscard]] std::string userPartBeforeAppkey(std::string_view address);

// The address without its resource (the text before the first "/").
[[nodiscard]] std::string bare(std::string_view address);
// The last piece of `address` split at "<host>/": the resource after the host; the whole text
// when the separator does not occur.
[[nodiscard]] std::string lastPieceAfterHost(std::string_view address, std::string_view host);

// "%@" as the platform writes a text: "(null)" for an absent (empty) value.
[[nodiscard]] std::string formatted(std::string_view text);

}  // namespace ImAddress
