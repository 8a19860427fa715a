// Session state behind one mutex. Permission answers for an undecided user travel through the
// main queue, so a caller never sees its block run inside requestRecordPermission() while the
// prompt is up; a decided user is answered synchronously, as the platform does.
#include "platform/device/AudioSession.h"

#include "platform/foundation/DispatchQueue.h"

#include <cassert>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace device {
namespace {

// Keeps the state of a simulated audio session and plays out the permission prompt. The setters
// for category, override and active flag first check failure_ and change nothing while it is set.
// requestRecordPermission() either answers at once or parks the block in waiting_, and
// answerPrompt() stores the decision and empties that list onto the main queue. This mutex guards
// only the shared pointer; each session has its own mutex_, which is not held while a caller's
// block runs.
std::mutex audioSessionMutex;
std::shared_ptr<AudioSession> sharedSession;

// Only the exact words "denied" and "ask" change the outcome; unset, empty or misspelt values all
// grant.
RecordPermission permissionFromSettings()
{
    const char* value = std::getenv("ORBALT_MICROPHONE_PERMISSION");
    std::string_view setting = value ? value : "";
    if (setting == "denied")
        return RecordPermission::Denied;
    if (setting == "ask")
        return RecordPermission::Undetermined;
    return RecordPermission::Granted;
}

}  // namespace

std::shared_ptr<AudioSession> AudioSession::shared()
{
    std::lock_guard lock(audioSessionMutex);
    if (!sharedSession) {
        sharedSession = std::make_shared<AudioSession>();
        // A new session starts undetermined, so the setting is applied before the pointer is
        // handed out. This takes mutex_ while audioSessionMutex is held; code taking both must
        // keep that order.
        sharedSession->setRecordPermission(permissionFromSettings());
    }
    return sharedSession;
}

// Callers that still hold the old session keep using it, while the next shared() builds a new one
// and reads the setting again.
void AudioSession::resetShared()
{
    std::lock_guard lock(audioSessionMutex);
    sharedSession.reset();
}

// Category and route ------------------------------------------------------------------------------

foundation::Status AudioSession::setCategory(AudioSessionCategory category)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    // Setting the same category again keeps the speaker override, though the call is still added
    // to the history.
    if (category != category_)
        override_ = AudioSessionPortOverride::None;
    category_ = category;
    history_.push_back(category);
    return {};
}

AudioSessionCategory AudioSession::category() const
{
    std::lock_guard lock(mutex_);
    return category_;
}

foundation::Status AudioSession::overrideOutputAudioPort(AudioSessionPortOverride port)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    override_ = port;
    return {};
}

AudioSessionPortOverride AudioSession::outputOverride() const
{
    std::lock_guard lock(mutex_);
    return override_;
}

AudioOutputRoute AudioSession::outputRoute() const
{
    std::lock_guard lock(mutex_);
    switch (category_) {
    case AudioSessionCategory::Record:
        return AudioOutputRoute::None;
    case AudioSessionCategory::PlayAndRecord:
        return override_ == AudioSessionPortOverride::Speaker ? AudioOutputRoute::Speaker
                                                              : AudioOutputRoute::Receiver;
    case AudioSessionCategory::SoloAmbient:
    case AudioSessionCategory::Playback:
        break;
    }
    // Playback and SoloAmbient arrive here through the break, so their route ignores override_.
    return AudioOutputRoute::Speaker;
}

foundation::Status AudioSession::setActive(bool active)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    active_ = active;
    return {};
}

bool AudioSession::isActive() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

// Microphone permission ---------------------------------------------------------------------------

RecordPermission AudioSession::recordPermission() const
{
    std::lock_guard lock(mutex_);
    return permission_;
}

void AudioSession::requestRecordPermission(PermissionBlock block)
{
    std::optional<bool> autoAnswer;
    {
        std::unique_lock lock(mutex_);
        if (permission_ != RecordPermission::Undetermined) {
            bool granted = permission_ == RecordPermission::Granted;
            // Unlocked before the call because the block may use this session again, and
            // std::mutex cannot be locked twice by one thread.
            lock.unlock();
            if (block)
                block(granted);
            return;
        }
        // Queued before the prompt check, so a second request during an open prompt also gets its
        // answer: two requests leave two blocks waiting but promptCount_ at 1. An empty block
        // still raises the prompt.
        if (block)
            waiting_.push_back(std::move(block));
        if (promptShowing_)
            return;
        promptShowing_ = true;
        ++promptCount_;
        // Copied under the lock, so changing the auto answer later does not affect a prompt
        // already showing.
        autoAnswer = autoAnswer_;
    }
    if (!autoAnswer)
        return;
    // The user taps an answer only after the prompt is on screen, i.e. after this returns.
    std::weak_ptr<AudioSession> weak = weak_from_this();
    assert(!weak.expired() && "an AudioSession lives in a std::shared_ptr");
    bool granted = *autoAnswer;
    // If the session is gone by then, the answer is dropped along with its waiting blocks.
    foundation::DispatchQueue::main()->async([weak, granted] {
        if (auto session = weak.lock())
            session->answerPrompt(granted);
    });
}

void AudioSession::answerPrompt(bool granted)
{
    std::vector<PermissionBlock> blocks;
    {
        std::lock_guard lock(mutex_);
        // The first answer wins: when a test answers by hand before the queued auto answer
        // arrives, the later one stops here.
        if (!promptShowing_)
            return;
        promptShowing_ = false;
        permission_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
        // Taken out under the lock and dispatched after it, so a request made meanwhile cannot
        // alter the list being walked. Each block gets this answer, even if the permission changes
        // before it runs.
        blocks.swap(waiting_);
    }
    for (auto& block : blocks)
        foundation::DispatchQueue::main()->async(
            [block = std::move(block), granted] { block(granted); });
}

// Test switches -----------------------------------------------------------------------------------

void AudioSession::setRecordPermission(RecordPermission permission)
{
    std::lock_guard lock(mutex_);
    permission_ = permission;
}

void AudioSession::setPromptAutoAnswer(std::optional<bool> granted)
{
    std::lock_guard lock(mutex_);
    autoAnswer_ = granted;
}

int AudioSession::promptCount() const
{
    std::lock_guard lock(mutex_);
    return promptCount_;
}

bool AudioSession::isPromptShowing() const
{
    std::lock_guard lock(mutex_);
    return promptShowing_;
}

// The error stays in force for every following call of those setters until it is replaced or
// cleared; it is not used up by the first failure.
void AudioSession::setFailure(std::optional<foundation::Error> error)
{
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

std::vector<AudioSessionCategory> AudioSession::categoryHistory() const
{
    std::lock_guard lock(mutex_);
    // Returned as a copy, so the caller can read it after the lock is released while other threads
    // go on setting categories.
    return history_;
}

}  // namespace device
