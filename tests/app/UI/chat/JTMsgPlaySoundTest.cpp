/*
 * Checks which alerts an incoming or a sent message gives under the profile's sound and vibration
 * switches and a time gate. Each table case sets the switches, may load the sounds first, and then
 * runs its steps: wait on the virtual clock, make one call, and compare what the device's log of
 * played sounds gained since. The log and the player's state are shared by the whole process, so
 * the fixture resets both around each test. One more test takes the incoming sound's file away.
 */
#include "app/UI/chat/model/JTMsgPlaySound.h"

#include "app/account/JTProfile.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

// One step of a scenario: wait, then one call; what it should have played.
struct Step {
    // Counted from the step before, not from the start: waits of 0, 2 and 4 put the calls at 0, 2
    // and 6 s.
    double after;  // seconds of virtual time before the call
    char call;  // 'i' incoming, 's' send
    bool sound;
    bool vibrate;
};

struct SoundCase {
    const char* name;
    bool soundSwitch, vibrateSwitch;
    // With both switches on and this false, the first incoming message plays its sound without the
    // vibration; with this true it gives both.
    bool loadedBefore;  // sounds loaded (and the gate open) before the first step
    std::vector<Step> steps;
};

class JTMsgPlaySoundTest : public ChatTest, public testing::WithParamInterface<SoundCase> {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        JTMsgPlaySoundTestApi::reset();
        device::SystemSound::resetForTesting();
    }
    void TearDown() override
    {
        JTMsgPlaySoundTestApi::reset();
        device::SystemSound::resetForTesting();
        // Undoes the folder set by the missing-sound test, so that later tests do not load from
        // it.
        foundation::Resources::setDirectory({});
        ChatTest::TearDown();
    }
    // What the last call played: (a file sound, a vibration).
    std::pair<bool, bool> playedSince(std::size_t from)
    {
        auto played = device::SystemSound::played();
        bool sound = false, vibrate = false;
        for (std::size_t i = from; i < played.size(); ++i) {
            // The result is two flags, so it tells neither how often something played nor which
            // file sound it was.
            if (played[i].id == device::kSystemSoundID_Vibrate)
                vibrate = true;
            else
                sound = true;
        }
        return { sound, vibrate };
    }
};

TEST_P(JTMsgPlaySoundTest, AlertsFollowTheGateAndTheSwitches)
{
    const SoundCase& c = GetParam();
    auto profile = JTProfile::shareInstance();
    ASSERT_TRUE(profile);
    profile->setSoundSwitchStatus(c.soundSwitch);
    profile->setVibrateSwitchStatus(c.vibrateSwitch);
    if (c.loadedBefore)
        JTMsgPlaySound::initSound();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        clock_->runFor(s.after);
        std::size_t before = device::SystemSound::played().size();
        if (s.call == 'i')
            JTMsgPlaySound::playInMsgSound();
        else
            JTMsgPlaySound::playSendMsgSound();
        auto [sound, vibrate] = playedSince(before);
        EXPECT_EQ(sound, s.sound);
        EXPECT_EQ(vibrate, s.vibrate);
    }
}

// The gap to the previous call does not decide alone: with calls at 0, 3, 6, 9 and 12 s only the
// one at 3 s is silent.
INSTANTIATE_TEST_SUITE_P(, JTMsgPlaySoundTest,
    testing::Values(
        SoundCase { "TwoSecondsApartSecondSilent", true, true, true,
            { { 0, 'i', true, true }, { 2, 'i', false, false }, { 4, 'i', true, true } } },
        SoundCase { "EveryThreeSecondsOnlySecondSilent", true, true, true,
            { { 0, 'i', true, true }, { 3, 'i', false, false }, { 3, 'i', true, true },
                { 3, 'i', true, true }, { 3, 'i', true, true } } },
        SoundCase { "SoundOffFirstSilentLaterVibrates", false, true, false,
            { { 0, 'i', false, false }, { 5.5, 'i', false, true } } },
        SoundCase { "FirstAfterLaunchSoundsWithoutVibration", true, true, false,
            { { 0, 'i', true, false }, { 5.5, 'i', true, true } } },
        SoundCase { "SendsAreNotRateLimited", true, true, false,
            { { 0, 's', true, false }, { 0, 's', true, false }, { 0, 's', true, false } } },
        SoundCase { "FirstSendOpensTheGate", true, true, false,
            { { 0, 's', true, false }, { 0, 'i', true, true } } },
        SoundCase {
            "SoundSwitchOffSilencesSends", false, true, false, { { 0, 's', false, false } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTMsgPlaySoundTest, MissingIncomingSoundOnlyVibrates)
{
    std::filesystem::path dir = home_.path() / "res";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(
        foundation::Resources::directory() / "sendmsg.caf", dir / "sendmsg.caf");
    // Must come after the copy, which reads the folder in use until now, and before initSound,
    // which has to load from the new one.
    foundation::Resources::setDirectory(dir);
    JTMsgPlaySound::initSound();
    EXPECT_EQ(JTMsgPlaySoundTestApi::inSound(), 0u);
    JTMsgPlaySound::playInMsgSound();
    // Counting from 0 works because SetUp reset the log.
    auto [sound, vibrate] = playedSince(0);
    EXPECT_FALSE(sound);
    EXPECT_TRUE(vibrate);
}

}  // namespace
}  // namespace chattest
