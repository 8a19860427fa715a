// The bar's answers to the panel, the indicator and the player. A recording is one WAV named
// by a fresh UUID in the conversation's cache folder; nothing here deletes it, so a cancelled
// or too-short recording stays on disk. Lengths come from the recorder's clock, except that a
// recording the time limit stopped counts as the limit's length, and a file that turns out
// not to hold a second of sound is never sent.
#include "app/UI/chat/JTVoiceRecordingController.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/UI/chat/model/ChatBubbleRules.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/storage/UserFolders.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <limits>

std::shared_ptr<JTVoiceRecordingController> JTVoiceRecordingController::create(
    std::weak_ptr<JTVoiceRecordingHost> host)
{
    auto controller = std::make_shared<JTVoiceRecordingController>(std::move(host));
    controller->observeApplication();
    return controller;
}

JTVoiceRecordingController::JTVoiceRecordingController(std::weak_ptr<JTVoiceRecordingHost> host)
    : host_(std::move(host))
{
}

JTVoiceRecordingController::~JTVoiceRecordingController()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    stopRecorder();
    stopPlayer();
}

void JTVoiceRecordingController::observeApplication()
{
    std::weak_ptr<JTVoiceRecordingController> weak = weak_from_this();
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        ui::kApplicationWillResignActiveNotification, [weak](const foundation::Notification&) {
            auto self = weak.lock();
            if (!self)
                return;
            // A call or the home button must not leave the microphone open; what was recorded
            // waits for review as after a release.
            if (auto panel = self->panel_.lock())
                panel->finishRecording();
        });
}

void JTVoiceRecordingController::attachPanel(const std::shared_ptr<JTAudioMessagePanel>& panel)
{
    panel_ = panel;
    if (panel)
        panel->setDelegate(weak_from_this());
}

std::optional<std::shared_ptr<ui::View>> JTVoiceRecordingController::routeTouch(
    const ui::View& bar, ui::Point p) const
{
    if (mode_ != 0)
        return std::nullopt;
    auto panel = panel_.lock();
    if (!panel)
        return std::nullopt;
    return panel->hitTest(panel->convertPointFrom(p, &bar));
}

// Helpers ------------------------------------------------------------------------------------

void JTVoiceRecordingController::changeViewWithMode(unsigned mode)
{
    auto host = host_.lock();
    if (!host)
        return;
    host->changeViewWithMode(mode);
    if (auto indicator = host->audioIndicator())
        indicator->setDelegate(weak_from_this());
}

void JTVoiceRecordingController::toast(const std::string& message)
{
    if (auto host = host_.lock())
        host->showToast(message);
}

std::string JTVoiceRecordingController::recordingPath(const std::string& name) const
{
    // The session id names a folder: a peer's id must stay one component under IM_Cache.
    if (!chatbubble::isSafeFileName(sessionID_) || sessionID_.front() == '.')
        return {};
    auto users = JTUserInfoManager::shareInstance();
    auto profile = JTProfile::shareInstance();
    if (!users || !profile)
        return {};
    auto corp = profile->getCorpID();
    auto path = NSUtil::messageFileFullPath(
        users->getUID(), corp.value_or(""), sessionID_, name + ".wav");
    return path.value_or("");
}

double JTVoiceRecordingController::fileSeconds() const
{
    if (audioPath_.empty())
        return 0;
    auto player = device::AudioPlayer::createWithContentsOfFile(audioPath_);
    return player ? player.value()->duration() : 0;
}

void JTVoiceRecordingController::stopRecorder()
{
    if (audioRecorder_)
        NSUtil::stopRecordingAudioWithRecorder(audioRecorder_);
    audioRecorder_.reset();
}

void JTVoiceRecordingController::stopPlayer()
{
    NSUtil::stopAudioWithPalyer(audioPlayer_);
    audioPlayer_.reset();
}

// Panel --------------------------------------------------------------------------------------

void JTVoiceRecordingController::audioPanelTriggerFailure(JTAudioMessagePanel&)
{
    device::Analytics::shared()->event("Try_Send_AudioMES");
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioMsgEndPlay);
    auto host = host_.lock();
    if (!host)
        return;
    host->inputTypeBtnAction();
    // Each press swaps back after its own 0.8 s, so two quick presses make four swaps in all.
    std::weak_ptr<JTVoiceRecordingHost> weakHost = host;
    // The scheduled timer keeps itself alive until it fires.
    (void)foundation::Timer::scheduled(kHintSeconds, false, [weakHost](foundation::Timer&) {
        if (auto h = weakHost.lock())
            h->inputTypeBtnActionAfterHint();
    });
}

void JTVoiceRecordingController::audioPanelDidStart(JTAudioMessagePanel&)
{
    device::Analytics::shared()->event("Send_AudioMES");
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioMsgEndPlay);
    maxTime4Audio_ = 0;
    mode_ = 0;
    time4Audio_ = 0;
    // The chat screen may set the bar's session id after the bar was made.
    if (auto host = host_.lock())
        if (auto id = host->recordingSessionID())
            sessionID_ = std::move(*id);
    audioName_ = RandomId();
    audioPath_ = recordingPath(audioName_);
    audioRecorder_ = NSUtil::recordingAudioToPath(audioPath_);
    changeViewWithMode(0);
}

void JTVoiceRecordingController::audioPanelDidFinish(JTAudioMessagePanel& panel)
{
    time4Audio_ = NSUtil::stopRecordingAudioWithRecorder(audioRecorder_);
    if (maxTime4Audio_ > 1)
        time4Audio_ = maxTime4Audio_;
    if (auto host = host_.lock())
        if (auto indicator = host->audioIndicator())
            indicator->finish();
    audioRecorder_.reset();
    maxTime4Audio_ = 0;
    if (time4Audio_ < kShortestSeconds) {
        mode_ = 1;
        panel.end();
        changeViewWithMode(1);
        toast(kTooShortText);
    }
}

void JTVoiceRecordingController::audioPanelWillSend(JTAudioMessagePanel&)
{
    mode_ = 1;
    if (audioRecorder_)
        time4Audio_ = NSUtil::stopRecordingAudioWithRecorder(audioRecorder_);
    audioRecorder_.reset();
    stopPlayer();
    changeViewWithMode(1);
    if (maxTime4Audio_ > 1)
        time4Audio_ = maxTime4Audio_;
    maxTime4Audio_ = 0;
    // The file decides too: a recording cut short on disk, or one that does not decode, would
    // reach the peer as a broken message.
    if (time4Audio_ < kShortestSeconds || fileSeconds() < kShortestSeconds) {
        toast(kTooShortText);
        return;
    }
    if (auto host = host_.lock())
        host->sendAudio(audioName_, audioPath_);
}

void JTVoiceRecordingController::audioPanelWillCancel(JTAudioMessagePanel&)
{
    mode_ = 1;
    stopRecorder();
    stopPlayer();
    changeViewWithMode(1);
}

void JTVoiceRecordingController::audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size size)
{
    auto host = host_.lock();
    if (!host)
        return;
    if (auto indicator = host->audioIndicator())
        indicator->setXBoundary4Content(static_cast<std::int64_t>(host->barWidth() - size.width));
}

void JTVoiceRecordingController::audioPanelDidPlay(JTAudioMessagePanel& panel)
{
    if (!audioPlayer_) {
        auto data = foundation::FileManager::defaultManager().contents(audioPath_);
        if (data)
            audioPlayer_ = NSUtil::playAudioWithData(data.value(), weak_from_this());
    }
    if (!audioPlayer_) {
        // Nothing to play (the file is missing or does not decode): the panel offers play
        // again instead of showing a pause over silence.
        panel.finishPlaying();
        return;
    }
    audioPlayer_->play();
    if (auto host = host_.lock())
        if (auto indicator = host->audioIndicator())
            indicator->start();
}

void JTVoiceRecordingController::audioPanelDidPause(JTAudioMessagePanel&)
{
    if (audioPlayer_)
        audioPlayer_->pause();
    if (auto host = host_.lock())
        if (auto indicator = host->audioIndicator())
            indicator->pause();
}

// Indicator and player -----------------------------------------------------------------------

std::optional<std::int64_t> JTVoiceRecordingController::voicePowerNow()
{
    if (audioRecorder_) {
        audioRecorder_->updateMeters();
        return static_cast<std::int64_t>(std::trunc(audioRecorder_->averagePower(0)));
    }
    if (audioPlayer_) {
        audioPlayer_->updateMeters();
        return static_cast<std::int64_t>(std::trunc(audioPlayer_->averagePower(0)));
    }
    return std::numeric_limits<std::int64_t>::max();
}

void JTVoiceRecordingController::audioIndicatorDidTimeout(JTAudioIndicator& indicator)
{
    if (auto panel = panel_.lock())
        panel->finishPlaying();
    if (!audioRecorder_)
        return;
    maxTime4Audio_ = NSUtil::stopRecordingAudioWithRecorder(audioRecorder_);
    audioRecorder_.reset();
    indicator.finish();
    toast(kLimitText);
}

void JTVoiceRecordingController::audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool)
{
    player.stop();
    if (auto host = host_.lock())
        if (auto indicator = host->audioIndicator())
            indicator->finish();
    if (auto panel = panel_.lock())
        panel->finishPlaying();
}
