// The people that list rows show (conversation rows, search results), read from the contacts
// store once and kept until any contacts store of the process writes. A list refills a row for
// every row that scrolls in or every keystroke; each store read opens the file (about a
// millisecond), several times the row's own work. Kept for the signed-in user and corp; a
// switch of either reads afresh. Main thread only.
#pragma once

#include <memory>
#include <string>

class JTContacter;

class JTRowContacts {
public:
    // The record of `contacterID` (own corp preferred), or null when nobody is signed in or the
    // store has no such person; a missing person is remembered as missing too.
    [[nodiscard]] static std::shared_ptr<JTContacter> contactWithID(const std::string& contacterID);

    // Drops every kept record.
    static void forget();
};
