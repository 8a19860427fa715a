// The people the conversation rows show, read from the contacts store once and kept until any
// contacts store of the process writes. The list refills a row for every row that scrolls in;
// each store read opens the file (about a millisecond), several times the row's own work.
// Kept for the signed-in user and corp; a switch of either reads afresh. Main thread only.
#pragma once

#include <memory>
#include <string>

class JTContacter;

namespace sessionrow {

// The record of `contacterID` (own corp preferred), or null when nobody is signed in or the
// store has no such person; a missing person is remembered as missing too.
[[nodiscard]] std::shared_ptr<JTContacter> rowContact(const std::string& contacterID);

// Drops every kept record.
void forgetRowContacts();

}  // namespace sessionrow
