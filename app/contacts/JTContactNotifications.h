// The app-wide notifications a contact's screen posts to open a chat with a person or a group,
// and the key of the person's user-info entry. The contact screens post them and the
// conversation engine observes them; both see the one definition here.
#pragma once

inline constexpr const char* kCreateSessionWithContacterNtf = "CreateSessionWithContacterNtf";
inline constexpr const char* kCreateSessionWithGroupNtf = "CreateSessionWithGroupNtf";
inline constexpr const char* kUserInfoKey = "userInfoKey";
