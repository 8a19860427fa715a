// The people a conversation's bubbles show, read from the contacts store once per person and
// kept until any contacts store of the process writes. A chat screen refills every visible
// row on each scroll and reload; each store read opens the file (its schema and write-ahead
// log) and costs several times the row's own layout and drawing.
//
// Kept per conversation of the signed-in user and corp, for the few conversations seen last;
// a switch of user or corp reads afresh. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class JTContacter;

namespace chatbubble {

// The record of `contacterID` in the current user's contacts store (own corp preferred), or
// nullptr when nobody is signed in or the store has no such person; read again once the store
// has changed since it was read. The record is shared by the bubbles of the conversation.
[[nodiscard]] std::shared_ptr<JTContacter> memoizedContact(
    std::string_view sessionID, const std::string& contacterID);

// Drops every kept record.
void forgetMemoizedContacts();

}  // namespace chatbubble
