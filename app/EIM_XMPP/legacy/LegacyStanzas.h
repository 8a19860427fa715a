// Addresses and stanza pieces of the IM library's older interface. Its stanzas differ from the
// facade's: the message's `attribute` is an XML attribute, group messages go to the conference
// address, and each kind orders its children its own way. Every text child holds its value as
// given: an empty value is an empty element. Pure functions over their arguments and the
// signed-in user's key and the domain; main thread only, like the rest of the IM library.
#pragma once

#include "platform/xmpp/XmlElement.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace legacy {

using Names = std::vector<std::string>;
// Children of the file extension element, in order: (name, text).
using Fields = std::vector<std::pair<std::string, std::string>>;

// Addresses made with the signed-in user's key ("#" + key) and the server domain; nothing when
// the address does not prepare as a JID (a name holding "@" or "/", say).
[[nodiscard]] std::optional<std::string> userAddress(std::string_view userName);  // ".../Smack"
[[nodiscard]] std::optional<std::string> bareUserAddress(std::string_view userName);
[[nodiscard]] std::optional<std::string> conferenceAddress(std::string_view groupId);
[[nodiscard]] std::optional<std::string> groupAddress(std::string_view groupId);
[[nodiscard]] std::string bareDomain();

// <message type="chat|groupchat" to id [attribute]>; `attribute` only when not empty.
[[nodiscard]] xmpp::XmlElement messageHead(
    bool group, std::string_view to, std::string_view id, std::string_view attribute);
// The blind-copy element (`addresses`, one bcc address per entry in list order); nothing for
// an empty list.
void addBccForMessage(xmpp::XmlElement& stanza, const Names& list);
// A child in the parent's namespace holding `text` (empty: an empty element).
xmpp::XmlElement& addText(xmpp::XmlElement& parent, std::string_view name, std::string_view text);
// A receipt request; `typed` asks for "arrive|read".
void addRequest(xmpp::XmlElement& stanza, bool typed);
// The file extension element with `fields` as text children.
void addFileExtension(xmpp::XmlElement& stanza, const Fields& fields);

// "1", or "-1" when the text after the last "." is exactly "gif".
[[nodiscard]] std::string pictureFileType(std::string_view name);

}  // namespace legacy
