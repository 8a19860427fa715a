// The short alerts of the messaging screens: a sound and a vibration for an incoming message,
// rate-limited by a "may alert" flag that each call clears and that its own 5-second timer
// sets again, and a sound for each sent message. Class operations over process-wide state;
// main thread only. The sound and vibrate switches are read from JTProfile on every call.
#pragma once

#include "platform/device/SystemSound.h"

class JTMsgPlaySound {
public:
    JTMsgPlaySound() = delete;

    static constexpr double kAlertGapSeconds = 5.0;

    static void initSystemShake();
    // Loads "in", "inmsg" and "sendmsg" (.caf) from the resources, then sets "may alert".
    static void initSound();
    static void playInMsgSound();
    static void playInMsgChatSound();
    static void playSendMsgSound();
    static void timerAction();
};

// Test access: the process-wide state, and a reset to the state at launch.
struct JTMsgPlaySoundTestApi {
    static void reset();
    [[nodiscard]] static bool mayAlert();
    [[nodiscard]] static device::SystemSoundID inSound();
};
