// The player's state lives here, on the main thread; the helper process decodes. Starting a
// helper and loading its plug-ins (libav alone takes some 150 ms) would come between the tap and
// the first frame, so one helper is kept started ahead: each player takes it, and starts the next
// once its file is open (or has failed), so that the next one's start does not take the CPU from
// this one's first frame.
// The reader thread of internal::PlayerProcess hands events to an Inbox, which keeps them in
// order, folds a position into the one before it and a frame into the one waiting, and posts one
// wake-up to the main queue at a time. Commands go to the helper as they are asked for; each is
// answered, and one left unanswered for kAnswerSeconds fails the player. The sound the reader
// plays pauses, resumes and starts over (a seek, play from the end) here, at once, before the
// helper hears of it. A failure kills the helper, and its sound stops with it.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

namespace media {
namespace {

using internal::PlayerEvent;
using internal::wire::CommandKind;
using internal::wire::EventKind;

// Events waiting for the main thread; a helper that sends more than this between two turns of
// the main queue (positions fold, frames fold) is not one of ours any more.
constexpr std::size_t kMaxWaitingEvents = 256;

std::atomic<int> g_output { -1 };
std::atomic<bool> g_sync { true };
std::atomic<long long> g_helperMemoryBound { 0 };

internal::MediaPlayerTestApi::Launcher& launcher()
{
    static internal::MediaPlayerTestApi::Launcher installed;
    return installed;
}

internal::PlayerProcess::Options helperOptions()
{
    internal::PlayerProcess::Options options;
    options.helper = internal::PlayerProcess::helperPath();
    options.maxSide = MediaPlayer::kMaxPictureSide;
    if (const long long bound = g_helperMemoryBound.load(); bound > 0)
        options.maxResidentBytes = bound;
    return options;
}

// The helper started ahead (main thread). Ended by endHelpers() at the app's quit, else by the
// process's exit (its death signal).
std::unique_ptr<internal::PlayerProcess>& spare()
{
    static auto* held = new std::unique_ptr<internal::PlayerProcess>();
    return *held;
}

// The spare if it is still alive and started with today's options, else a new helper.
std::unique_ptr<internal::PlayerProcess> takeHelper(std::string& problem)
{
    const auto options = helperOptions();
    auto taken = std::move(spare());
    if (taken && !taken->hasEnded() && taken->maxResidentBytes() == options.maxResidentBytes)
        return taken;
    taken.reset();
    return internal::PlayerProcess::spawn(options, problem);
}

void startSpare()
{
    std::string ignored;
    spare() = internal::PlayerProcess::spawn(helperOptions(), ignored);
}

AudioOutput outputFromSettings()
{
    const char* value = std::getenv("ORBALT_AUDIO_OUTPUT");
    return value && std::string_view(value) == "silence" ? AudioOutput::Silence
                                                         : AudioOutput::Default;
}

bool isWireKind(const PlayerEvent& event, EventKind kind)
{
    return event.kind == PlayerEvent::Kind::Wire && event.event.kind == kind;
}

}  // namespace

struct MediaPlayer::Inbox {
    std::weak_ptr<MediaPlayer> owner;
    std::mutex mutex;
    std::deque<PlayerEvent> events;
    bool wakePosted = false;
    bool overflowed = false;

    // The reader thread.
    void push(PlayerEvent event)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            if (overflowed)
                return;
            auto folded = std::find_if(events.begin(), events.end(), [&](const PlayerEvent& e) {
                return isWireKind(event, EventKind::Frame) && isWireKind(e, EventKind::Frame);
            });
            if (folded != events.end()) {
                // The newest frame takes the waiting one's place: ahead of what came after it.
                *folded = std::move(event);
            } else if (isWireKind(event, EventKind::Position) && !events.empty()
                && isWireKind(events.back(), EventKind::Position)) {
                events.back() = std::move(event);
            } else if (events.size() >= kMaxWaitingEvents
                && event.kind == PlayerEvent::Kind::Wire) {
                overflowed = true;
            } else {
                events.push_back(std::move(event));
            }
            wake = !wakePosted;
            wakePosted = true;
        }
        if (wake)
            foundation::DispatchQueue::main()->async([owner = owner] {
                if (auto player = owner.lock())
                    player->takeEvents();
            });
    }

    std::deque<PlayerEvent> take(bool& overflow)
    {
        std::lock_guard lock(mutex);
        wakePosted = false;
        overflow = overflowed;
        return std::exchange(events, {});
    }
};

void internal::MediaPlayerTestApi::setLauncher(Launcher replacement)
{
    launcher() = std::move(replacement);
}

void internal::MediaPlayerTestApi::setHelperMemoryBound(long long bytes)
{
    g_helperMemoryBound = bytes;
}

pid_t internal::MediaPlayerTestApi::spareHelperPid()
{
    return spare() ? spare()->pid() : -1;
}

bool internal::MediaPlayerTestApi::waitForSpare(double seconds)
{
    return spare() && spare()->waitUntilIdle(seconds);
}

pid_t internal::MediaPlayerTestApi::helperPid(const MediaPlayer& player)
{
    return player.process_ ? player.process_->pid() : -1;
}

std::unique_ptr<internal::PlayerProcess> internal::MediaPlayerTestApi::releaseHelper(
    MediaPlayer& player)
{
    return std::move(player.process_);
}

std::optional<internal::PlayerProcess::Confinement> internal::MediaPlayerTestApi::helperConfinement(
    const MediaPlayer& player)
{
    return player.process_ ? player.process_->confinement() : std::nullopt;
}

std::optional<internal::MediaPlayerTestApi::Sound> internal::MediaPlayerTestApi::sound(
    const MediaPlayer& player)
{
    if (!player.process_)
        return std::nullopt;
    auto& sound = player.process_->sound();
    return Sound { sound.generation(), sound.heard(std::chrono::steady_clock::now()),
        sound.hasDevice() };
}

void internal::MediaPlayerTestApi::setSoundHeld(MediaPlayer& player, bool held)
{
    if (player.process_)
        player.process_->sound().setHeld(held);
}

std::shared_ptr<MediaPlayer> MediaPlayer::create(
    const std::filesystem::path& path, std::weak_ptr<MediaPlayerDelegate> delegate)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    player->delegate_ = std::move(delegate);
    player->start(path);
    return player;
}

MediaPlayer::~MediaPlayer()
{
    stopOpenTimer();
    stopAnswerTimer();
    // Kills the helper and joins the reader: nothing is handed to the inbox after this.
    process_.reset();
    startSpareOnce();
}

void MediaPlayer::startSpareOnce()
{
    if (!wantsSpare_ || launcher())
        return;
    wantsSpare_ = false;
    if (!spare())
        startSpare();
}

void MediaPlayer::endHelpers()
{
    internal::PlayerProcess::endAll(kEndHelpersSeconds);
    spare().reset();
}

void MediaPlayer::setAudioOutput(AudioOutput output)
{
    g_output = static_cast<int>(output);
}

AudioOutput MediaPlayer::audioOutput()
{
    const int output = g_output.load();
    return output < 0 ? outputFromSettings() : static_cast<AudioOutput>(output);
}

void MediaPlayer::setSyncToClock(bool sync)
{
    g_sync = sync;
}

void MediaPlayer::start(const std::filesystem::path& path)
{
    inbox_ = std::make_shared<Inbox>();
    inbox_->owner = weak_from_this();
    auto handler = [inbox = inbox_](PlayerEvent event) { inbox->push(std::move(event)); };
    std::string problem;
    if (launcher()) {
        process_ = launcher()(path, std::move(handler), kMaxPictureSide, problem);
    } else {
        // The helper is handed the open file, never its path.
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file < 0) {
            // As a file that vanishes before it is read: told on the main queue.
            const std::string why = std::string("the file cannot be read: ") + std::strerror(errno);
            std::weak_ptr<MediaPlayer> weak = weak_from_this();
            foundation::DispatchQueue::main()->async([weak, why] {
                if (auto self = weak.lock(); self && self->state_ == PlaybackState::Loading)
                    self->fail(why);
            });
            return;
        }
        process_ = takeHelper(problem);
        if (process_
            && !process_->open(
                file, audioOutput() == AudioOutput::Silence, g_sync.load(), std::move(handler))) {
            process_.reset();
            problem = "the player's helper ended before it was given the file";
        }
        ::close(file);
        wantsSpare_ = true;
    }
    if (!process_) {
        failure_ = problem.empty() ? "the player's helper did not start" : problem;
        foundation::logWarning("media", "cannot play: " + failure_);
        state_ = PlaybackState::Failed;
        return;
    }
    std::weak_ptr<MediaPlayer> weak = weak_from_this();
    if (auto clock = foundation::Clock::shared())
        openTimer_ = clock->after(kOpenSeconds, [weak] {
            if (auto self = weak.lock()) {
                self->openTimer_ = 0;
                if (self->state_ == PlaybackState::Loading)
                    self->fail("the file did not decode in time");
            }
        });
}

void MediaPlayer::takeEvents()
{
    bool overflow = false;
    auto events = inbox_->take(overflow);
    for (PlayerEvent& event : events) {
        if (state_ == PlaybackState::Failed)
            return;
        handle(event);
    }
    if (overflow && state_ != PlaybackState::Failed)
        fail("the player process sent more than the player takes");
}

void MediaPlayer::handle(PlayerEvent& received)
{
    if (received.kind == PlayerEvent::Kind::Gone) {
        fail(received.reason);
        return;
    }
    if (received.kind == PlayerEvent::Kind::SoundStarted) {
        if (auto d = delegate_.lock())
            d->mediaPlayerDidStartSound(*this);
        return;
    }
    const internal::wire::Event& event = received.event;
    // A helper claiming more answers than there were commands counts the ones there were.
    answered_ = std::max(answered_, std::min(event.answered, sent_));
    if (answered_ == sent_)
        stopAnswerTimer();
    const bool current = event.answered >= placeCommand_;
    switch (event.kind) {
    case EventKind::Ready:
        if (state_ != PlaybackState::Loading)
            break;
        if (!event.hasVideo && !event.hasAudio) {
            fail("the file holds no sound or picture");
            break;
        }
        hasVideo_ = event.hasVideo;
        hasAudio_ = event.hasAudio;
        duration_ = event.seconds;
        position_ = 0;
        stopOpenTimer();
        state_ = PlaybackState::Paused;
        startSpareOnce();
        if (auto d = delegate_.lock())
            d->mediaPlayerDidBecomeReady(*this);
        if (wantsPlay_ && state_ == PlaybackState::Paused)
            play();
        break;
    case EventKind::Duration:
        if (event.seconds > 0)
            duration_ = event.seconds;
        break;
    case EventKind::Position:
        if (current && state_ != PlaybackState::Ended)
            position_ = event.seconds;
        break;
    case EventKind::Frame:
        if (current && state_ != PlaybackState::Ended && state_ != PlaybackState::Loading)
            position_ = event.seconds;
        frame_ = std::move(received.frame);
        ++framesShown_;
        if (auto d = delegate_.lock())
            d->mediaPlayerDidShowFrame(*this);
        break;
    case EventKind::End:
        if (state_ == PlaybackState::Loading) {
            fail("the file ended before it decoded");
            break;
        }
        if (state_ == PlaybackState::Ended)
            break;
        // A stream without a length in its header (a plain MP3) is measured by playing it.
        if (event.seconds > 0)
            duration_ = event.seconds;
        else if (duration_ <= 0)
            duration_ = position_;
        state_ = PlaybackState::Ended;
        wantsPlay_ = false;
        // Everything before the end was heard; the output rests.
        playSound(false);
        if (auto d = delegate_.lock())
            d->mediaPlayerDidReachEnd(*this);
        break;
    case EventKind::Error:
        fail(event.text.empty() ? "playback error" : event.text);
        break;
    case EventKind::FrameBuffer:
    case EventKind::Idle:
    case EventKind::Confined:
    case EventKind::Sound:
        break;
    }
}

void MediaPlayer::send(int kind, double seconds)
{
    if (!process_)
        return;
    ++sent_;
    // A command that did not go is waited for as one that went: the helper is gone (its Gone
    // event fails the player first), or it reads nothing and its socket is full (of what the
    // reader told it was heard), which only the time-out tells.
    process_->send({ static_cast<CommandKind>(kind), seconds });
    if (answerTimer_)
        return;
    std::weak_ptr<MediaPlayer> weak = weak_from_this();
    if (auto clock = foundation::Clock::shared())
        answerTimer_ = clock->after(kAnswerSeconds, [weak] {
            if (auto self = weak.lock()) {
                self->answerTimer_ = 0;
                if (self->state_ != PlaybackState::Failed && self->answered_ < self->sent_)
                    self->fail("the player process stopped answering");
            }
        });
}

void MediaPlayer::stopOpenTimer()
{
    if (!openTimer_)
        return;
    if (auto clock = foundation::Clock::shared())
        clock->cancel(openTimer_);
    openTimer_ = 0;
}

void MediaPlayer::stopAnswerTimer()
{
    if (!answerTimer_)
        return;
    if (auto clock = foundation::Clock::shared())
        clock->cancel(answerTimer_);
    answerTimer_ = 0;
}

void MediaPlayer::fail(const std::string& reason)
{
    stopOpenTimer();
    stopAnswerTimer();
    state_ = PlaybackState::Failed;
    wantsPlay_ = false;
    failure_ = reason;
    foundation::logInfo("media", "cannot play: " + reason);
    // The helper goes now, and its reader with it; what it still sent finds no one.
    process_.reset();
    startSpareOnce();
    if (auto d = delegate_.lock())
        d->mediaPlayerDidFail(*this, reason);
}

void MediaPlayer::play()
{
    switch (state_) {
    case PlaybackState::Loading:
        wantsPlay_ = true;
        return;
    case PlaybackState::Failed:
    case PlaybackState::Playing:
        return;
    case PlaybackState::Ended:
        // Over from the beginning; what the helper said of the old place is stale.
        position_ = 0;
        seekTo(0);
        playSound(true);
        send(static_cast<int>(CommandKind::Play));
        break;
    case PlaybackState::Paused:
        playSound(true);
        send(static_cast<int>(CommandKind::Play));
        break;
    }
    state_ = PlaybackState::Playing;
}

void MediaPlayer::playSound(bool playing)
{
    if (process_)
        process_->playSound(playing);
}

void MediaPlayer::seekTo(double seconds)
{
    if (!process_)
        return;
    // The seek's number: the sound the helper sends from its carrying it out on is current.
    process_->restartSound(sent_ + 1);
    send(static_cast<int>(CommandKind::Seek), seconds);
    placeCommand_ = sent_;
}

void MediaPlayer::pause()
{
    if (state_ == PlaybackState::Loading) {
        wantsPlay_ = false;
        return;
    }
    if (state_ != PlaybackState::Playing)
        return;
    state_ = PlaybackState::Paused;
    // The sound holds at once; the pictures as soon as the helper hears.
    playSound(false);
    send(static_cast<int>(CommandKind::Pause));
}

bool MediaPlayer::seek(double seconds)
{
    if (state_ == PlaybackState::Loading || state_ == PlaybackState::Failed || !process_)
        return false;
    if (!(seconds > 0))
        seconds = 0;
    if (duration_ > 0 && seconds > duration_)
        seconds = duration_;
    seconds = std::min(seconds, internal::wire::kMaxSeconds);
    if (state_ == PlaybackState::Ended) {
        // From the end the player waits, paused, at the new place.
        state_ = PlaybackState::Paused;
        playSound(false);
    }
    seekTo(seconds);
    position_ = seconds;
    return true;
}

double MediaPlayer::position() const
{
    if (state_ == PlaybackState::Ended)
        return duration_;
    if (state_ == PlaybackState::Failed)
        return 0;
    return duration_ > 0 ? std::min(position_, duration_) : position_;
}

}  // namespace media
