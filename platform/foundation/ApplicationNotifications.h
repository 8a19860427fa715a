// The application-state notices (object nil, no user info). ui::Application posts them as it
// moves between states; they live here so that headless code, which links no toolkit, observes
// the same names.
#pragma once

namespace foundation {

inline constexpr const char* kApplicationDidBecomeActiveNotification
    = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification
    = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification
    = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification
    = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification
    = "UIApplicationWillTerminateNotification";

}  // namespace foundation
