/*
 * Drives an AudioSession through permission requests, category and route changes, and injected
 * failures. A request is answered either inside the call or later, behind a prompt, so ask() keeps
 * two views of the same answers: a copy taken when the call returned and a shared list that late
 * answers still reach. Late answers arrive when the test runs the clock's pending work with
 * runUntilIdle().
 */
#include "platform/device/AudioSession.h"

#include "tests/platform/device/AudioTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace device {
namespace {

using audio_test::AudioTest;

class AudioSessionTest : public AudioTest {
protected:
    // Asks for permission; returns the answers seen before the call returned and afterwards.
    struct Asked {
        std::vector<bool> atOnce;
        // Shared with the callback, which may run long after ask() has returned its result; the
        // callback's own reference keeps the list alive until then.
        std::shared_ptr<std::vector<bool>> all = std::make_shared<std::vector<bool>>();
    };
    Asked ask()
    {
        Asked asked;
        session->requestRecordPermission(
            [all = asked.all](bool granted) { all->push_back(granted); });
        // Copied before any queued work can run, so an empty copy means that nothing was answered
        // inside the call.
        asked.atOnce = *asked.all;
        return asked;
    }
    std::shared_ptr<AudioSession> session = AudioSession::shared();
};

TEST_F(AudioSessionTest, ADecidedUserIsAnsweredBeforeTheRequestReturns)
{
    for (auto [permission, granted] : { std::pair { RecordPermission::Granted, true },
             std::pair { RecordPermission::Denied, false } }) {
        SCOPED_TRACE(granted ? "granted" : "denied");
        session->setRecordPermission(permission);
        Asked asked = ask();
        // A refusal is answered at once just like a grant: the callback gets false, and no prompt
        // is shown for either.
        EXPECT_EQ(asked.atOnce, std::vector<bool> { granted });
        EXPECT_EQ(session->promptCount(), 0);
    }
}

TEST_F(AudioSessionTest, TheFirstRequestShowsThePromptAndIsAnsweredLaterOnTheMainQueue)
{
    for (bool answer : { true, false }) {
        SCOPED_TRACE(answer ? "user allows" : "user refuses");
        // An answer sticks to its session, so the second round needs an undecided one. The pointer
        // is fetched again because the old one still refers to the session already decided.
        AudioSession::resetShared();
        session = AudioSession::shared();
        session->setPromptAutoAnswer(answer);

        Asked first = ask();
        Asked second = ask();  // while the prompt is up
        EXPECT_TRUE(first.atOnce.empty()) << "the prompt cannot be answered before it shows";
        EXPECT_TRUE(second.atOnce.empty());
        // The second request joins the prompt that is already up, and the single answer goes to
        // both callbacks.
        EXPECT_EQ(session->promptCount(), 1);
        EXPECT_EQ(session->recordPermission(), RecordPermission::Undetermined);

        ASSERT_TRUE(clock->runUntilIdle());
        EXPECT_EQ(*first.all, std::vector<bool> { answer });
        EXPECT_EQ(*second.all, std::vector<bool> { answer });
        EXPECT_EQ(session->recordPermission(),
            answer ? RecordPermission::Granted : RecordPermission::Denied);

        // Decided now: the next request is answered at once, without a prompt.
        EXPECT_EQ(ask().atOnce, std::vector<bool> { answer });
        EXPECT_EQ(session->promptCount(), 1);
    }
}

TEST_F(AudioSessionTest, APromptLeftOpenWaitsForTheUser)
{
    // Without an automatic answer the prompt stays up even when all pending work has run, until
    // answerPrompt() is called.
    session->setPromptAutoAnswer(std::nullopt);
    Asked asked = ask();
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_TRUE(asked.all->empty());
    EXPECT_TRUE(session->isPromptShowing());

    session->answerPrompt(true);
    EXPECT_TRUE(asked.all->empty()) << "answers travel through the main queue";
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(*asked.all, std::vector<bool> { true });
    EXPECT_FALSE(session->isPromptShowing());
}

TEST_F(AudioSessionTest, RouteFollowsCategoryAndSpeakerOverride)
{
    struct Case {
        AudioSessionCategory category;
        AudioSessionPortOverride port;
        AudioOutputRoute route;
    };
    // The override matters only where the category would play through the receiver; a category
    // that only records has no output, and the override does not give it one.
    const Case cases[] = {
        { AudioSessionCategory::SoloAmbient, AudioSessionPortOverride::None,
            AudioOutputRoute::Speaker },
        { AudioSessionCategory::Playback, AudioSessionPortOverride::None,
            AudioOutputRoute::Speaker },
        { AudioSessionCategory::PlayAndRecord, AudioSessionPortOverride::None,
            AudioOutputRoute::Receiver },
        { AudioSessionCategory::PlayAndRecord, AudioSessionPortOverride::Speaker,
            AudioOutputRoute::Speaker },
        { AudioSessionCategory::Record, AudioSessionPortOverride::Speaker, AudioOutputRoute::None },
    };
    for (const Case& c : cases) {
        // One number names the pair, with the category in the tens and the override in the units.
        SCOPED_TRACE(int(c.category) * 10 + int(c.port));
        // The category comes first because setting one drops the override, which would undo the
        // next line.
        ASSERT_TRUE(session->setCategory(c.category).ok());
        ASSERT_TRUE(session->overrideOutputAudioPort(c.port).ok());
        EXPECT_EQ(session->outputRoute(), c.route);
    }
}

TEST_F(AudioSessionTest, ANewCategoryDropsTheSpeakerOverride)
{
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::PlayAndRecord).ok());
    ASSERT_TRUE(session->overrideOutputAudioPort(AudioSessionPortOverride::Speaker).ok());
    // The detour through Playback is the point: had the override survived it, the route back in
    // PlayAndRecord would be the speaker.
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::Playback).ok());
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::PlayAndRecord).ok());
    EXPECT_EQ(session->outputRoute(), AudioOutputRoute::Receiver);
}

TEST_F(AudioSessionTest, AnInjectedFailureLeavesTheSessionAsItWas)
{
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::Playback).ok());
    // The failure is not used up by one call: both the category change and the activation below
    // fail, until it is cleared with nullopt.
    session->setFailure(foundation::Error { kAudioSessionErrorDomain, 560557684, "busy" });

    auto status = session->setCategory(AudioSessionCategory::Record);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, 560557684);
    EXPECT_FALSE(session->setActive(true).ok());
    EXPECT_EQ(session->category(), AudioSessionCategory::Playback);
    EXPECT_FALSE(session->isActive());
    // The history lists accepted categories only, so the refused Record leaves no entry.
    EXPECT_EQ(session->categoryHistory(), std::vector { AudioSessionCategory::Playback });

    session->setFailure(std::nullopt);
    EXPECT_TRUE(session->setActive(true).ok());
    EXPECT_TRUE(session->isActive());
}

}  // namespace
}  // namespace device
