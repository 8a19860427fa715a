// The app-wide notification a contact's screen posts to open a chat with that person, and the
// key of its user-info entry (the person). The contact screens post it and the conversation
// engine observes it; both see the one definition here.
#pragma once

inline constexpr const char* kCreateSessionWithContacterNtf = "CreateSessionWithContacterNtf";
inline constexpr const char* kUserInfoKey = "userInfoKey";
