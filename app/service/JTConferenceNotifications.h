// The phone-conference notices (object nil, no user info): the IM engine posts them when the
// conference system message says the call was picked up or has ended; the conference screens
// and the engine observe them.
#pragma once

inline constexpr const char* kMeetingPickUpNtf = "meetingPickUpNtf";
inline constexpr const char* kMeetingEndNtf = "meetingEndNtf";
