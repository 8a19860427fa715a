// Account events the shell routes (object nil, no user info). Screens post them and never put
// the main screens in place themselves.
#pragma once

// A login by password or by code has entered a corp, stored the feature flags and downloaded
// the corp's contacts.
inline constexpr const char* kZIDLoginSuccessNtf = "ZIDLoginSuccessNtf";
// A corp was entered outside a login (registration road, join, create, switch).
inline constexpr const char* kZIDChangeCorpSuccessNtf = "ZIDChangeCorpSuccessNtf";
