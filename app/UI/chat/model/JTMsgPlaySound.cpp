/*
 * Plays the message alerts from one process-wide state of sound ids and flags. Incoming alerts
 * share a single path that loads what is needed on first use, plays only while the gate is open,
 * then closes it and starts a timer to reopen it. Sent-message sounds use the same loaded ids but
 * skip the gate.
 */
#include "app/UI/chat/model/JTMsgPlaySound.h"

#include "app/account/JTProfile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Resources.h"

#include <string_view>

namespace {

struct State {
    device::SystemSoundID in = 0;
    device::SystemSoundID chat = 0;
    device::SystemSoundID send = 0;
    bool vibrationReady = false;
    bool mayAlert = false;
};

State& state()
{
    // Built on first use and kept for the whole run, so loaded ids and the gate are shared by
    // every caller.
    static State s;
    return s;
}

// A missing resource keeps the id it had; one that cannot be made becomes 0.
void loadSound(std::string_view name, device::SystemSoundID& id)
{
    auto path = foundation::Resources::pathForResource(name, "caf");
    if (!path)
        return;
    auto made = device::SystemSound::createSystemSoundID(*path);
    id = made ? *made : 0;
}

bool soundOn()
{
    auto profile = JTProfile::shareInstance();
    // With no profile the sound counts as switched on; vibrateOn does the same.
    return profile ? profile->getSoundSwitchStatus() : true;
}

bool vibrateOn()
{
    auto profile = JTProfile::shareInstance();
    return profile ? profile->getVibrateSwitchStatus() : true;
}

// The pointer to member picks which loaded id to play, so both incoming sounds share one gate.
void incomingAlert(device::SystemSoundID State::*sound)
{
    State& s = state();
    if (vibrateOn()) {
        if (!s.vibrationReady)
            JTMsgPlaySound::initSystemShake();
        if (s.mayAlert)
            device::SystemSound::playSystemSound(device::kSystemSoundID_Vibrate);
    }
    if (soundOn()) {
        // The "in" id stands for the whole set, as initSound loads all three. It also opens the
        // gate, so the first call on a fresh state can sound at once.
        if (s.in == 0)
            JTMsgPlaySound::initSound();
        if (s.*sound != 0 && s.mayAlert)
            device::SystemSound::playSystemSound(s.*sound);
    }
    // Every call closes the gate and opens it again after its own timer.
    s.mayAlert = false;
    (void)foundation::Clock::shared()->after(
        JTMsgPlaySound::kAlertGapSeconds, [] { JTMsgPlaySound::timerAction(); });
}

}  // namespace

void JTMsgPlaySound::initSystemShake()
{
    state().vibrationReady = true;
}

void JTMsgPlaySound::initSound()
{
    State& s = state();
    loadSound("in", s.in);
    loadSound("inmsg", s.chat);
    loadSound("sendmsg", s.send);
    s.mayAlert = true;
}

void JTMsgPlaySound::playInMsgSound()
{
    incomingAlert(&State::in);
}

void JTMsgPlaySound::playInMsgChatSound()
{
    incomingAlert(&State::chat);
}

void JTMsgPlaySound::playSendMsgSound()
{
    if (!soundOn())
        return;
    State& s = state();
    if (s.send == 0)
        initSound();
    // Still 0 after loading means there is no sound to play.
    if (s.send == 0)
        return;
    device::SystemSound::playSystemSound(s.send);
}

void JTMsgPlaySound::timerAction()
{
    state().mayAlert = true;
}

void JTMsgPlaySoundTestApi::reset()
{
    state() = State {};
}

bool JTMsgPlaySoundTestApi::mayAlert()
{
    return state().mayAlert;
}

device::SystemSoundID JTMsgPlaySoundTestApi::inSound()
{
    return state().in;
}
