// The part of every login that follows the login chain's corp list: enter a corp through the
// installed chooser, fetch and store the feature flags, download the corp's contacts, then post
// kZIDLoginSuccessNtf. Shared by the password login and the login by code, so both end the same
// way. Main thread only; every block runs on the main queue.
//
// Also where the saved login password is kept: only in the keychain (the re-login after a
// kick-off needs it), never in the user defaults, and never an SMS code.
#pragma once

#include "app/api/JTError.h"
#include "app/api/models/JTModels.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTLoginChain {
public:
    JTLoginChain() = delete;

    struct Outcome {
        // The list was missing or empty: nothing was entered or posted.
        std::function<void()> noCorp;
        // A step failed (corp entry, flags or contacts): nothing was posted. Runs at most once.
        std::function<void(const JTError& error)> failed;
    };

    // Runs the steps above for `corps`. On success kZIDLoginSuccessNtf is posted and no block
    // runs: the shell replaces the screens (and closes the loading box).
    static void finish(const std::vector<std::shared_ptr<JTCorpInfo>>& corps, Outcome outcome);

    // After a password grant (the grant saved its phone): keeps `password` for the re-login.
    static void rememberPassword(const std::string& password);
    // After a login by code for `phone`: the code is not kept, and a password saved for
    // another phone (`previousPhone`, the saved phone before this login) is dropped, since it
    // no longer matches the saved phone.
    static void forgetPasswordAfterCodeLogin(
        const std::optional<std::string>& previousPhone, const std::string& phone);

    // The error alert of the account screens: title the error's text, no message, "确定".
    static void showErrorAlert(const JTError& error);
};
