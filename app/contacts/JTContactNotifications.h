// The app-wide notifications a contact's screen posts to open a chat with a person or a group,
// and the key of the person's user-info entry. The contact screens post them and the
// conversation engine observes them; both see the one definition here.
#pragma once

inline constexpr const char* kCreateSessionWithContacterNtf = "CreateSessionWithContacterNtf";
inline constexpr const char* kCreateSessionWithGroupNtf = "CreateSessionWithGroupNtf";
inline constexpr const char* kUserInfoKey = "userInfoKey";
// User default: the phone of the contact whose chat a contact page asked for ("即时消息"), for a
// list that was not yet listening. Cleared once the chat is opened, and at logout.
inline constexpr const char* kPhoneForSendNewsKey = "phoneForSendNews";
