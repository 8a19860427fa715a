// The people a conversation's bubbles show, read from the contacts store once per person and
// kept until any contacts store of the process writes. A chat screen refills every visible
// row on each scroll and reload; each store read opens the file (its schema and write-ahead
// log) and costs several times the row's own layout and drawing.
//
// Kept per conversation of the signed-in user and corp, for the few conversations seen last;
// a switch of user or corp reads afresh. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JTContacter;

namespace chatbubble {

// The record of `contacterID` in the current user's contacts store (own corp preferred), or
// nullptr when nobody is signed in or the store has no such person; read again once the store
// has changed since it was read. The record is shared by the bubbles of the conversation.
[[nodiscard]] std::shared_ptr<JTContacter> memoizedContact(
    std::string_view sessionID, const std::string& contacterID);

// Keeps `records` (contacter id and record, nullptr for nobody) for the conversation as if
// memoizedContact had read them, for a caller that read them off the main thread with
// JTContactsDatabase::changeCount() noted before the read as `changeCount`. Nothing is kept
// when the store has written since, or the user or corp is no longer `userID` / `corpID`.
void keepMemoizedContacts(std::string_view sessionID, const std::string& userID,
    const std::string& corpID, std::uint64_t changeCount,
    const std::vector<std::pair<std::string, std::shared_ptr<JTContacter>>>& records);

// Drops every kept record.
void forgetMemoizedContacts();

}  // namespace chatbubble
