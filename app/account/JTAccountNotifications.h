// The account-life notices (object nil, no user info). Screens, the request layer and the IM
// engine post them; the shell routes them and the per-user engines end with them. Declared here
// once, in the lowest library every sender and listener links: never copy a name's string.
//
// Per-user teardown, one rule: a store that keeps one user's (or one corp's) data is released
// by the shell alone, from its one list (kPerUserStores in app/shell/AppRouterRoads.cpp), in that
// list's order: all of it at logout, the corp's part at a corp change. Such a store offers a static
// releaseShareInstance() that drops its instance and removes what it stored, and never observes
// these notices itself. A new per-user store adds its line to that list. The engines are not
// stores but work in flight (the mail sessions, the IM session): they observe these notices and
// stop themselves, since a kick-off or a refused refresh ends them too.
#pragma once

// A login by password or by code has entered a corp, stored the feature flags and downloaded
// the corp's contacts.
inline constexpr const char* kZIDLoginSuccessNtf = "ZIDLoginSuccessNtf";
// A corp was entered outside a login (registration road, join, create, switch).
inline constexpr const char* kZIDChangeCorpSuccessNtf = "ZIDChangeCorpSuccessNtf";
// The user is signed out: a logout from the account, more or corp account page, a kick-off
// answered by logging out, or a refused token refresh.
inline constexpr const char* kJTTokenExpiredNotification = "VUDArorerOvuvoviRid";
// The signed-in user's secrets could not be read (the keyring stayed locked or did not answer):
// he is asked to sign in again, and nothing of his is removed (secrets, mail accounts, kept
// drafts, the stored user), so that signing in again, or the next start with the keyring
// unlocked, finds it all. Posted by the request layer instead of sending without his token.
inline constexpr const char* kJTSignInAgainNtf = "JTSignInAgainNtf";
