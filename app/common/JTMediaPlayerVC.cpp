// The picture view only ever shows the media player's latest frame: the player posts a frame to
// the main queue once the one before it was taken, so drawing never falls behind decoding.
#include "app/common/JTMediaPlayerVC.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/storage/DataHelpers.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Fractions are dropped and negative times count as zero. Minutes run on past 59 instead of
// rolling into hours: 75.9 gives "01:15" and 3725 gives "62:05".
std::string clockText(double seconds)
{
    const auto whole = static_cast<long>(std::max(0.0, std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

JTMediaPlayerVC::JTMediaPlayerVC(std::string path, std::string fileName)
    : path_(std::move(path))
    , fileName_(std::move(fileName))
{
}

JTMediaPlayerVC::~JTMediaPlayerVC()
{
    // A pending timer is cancelled by its id; zero means none is waiting.
    if (ticker_)
        if (auto clock = foundation::Clock::shared())
            clock->cancel(ticker_);
    if (audioPlayer_)
        audioPlayer_->stop();
}

std::string JTMediaPlayerVC::timeText(double position, double duration)
{
    return clockText(position) + " / " + clockText(duration);
}

// The controls are built before the file is looked at, because fail() and both play paths change
// them.
void JTMediaPlayerVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(fileName_);
    view()->setBackgroundColor(ui::Color::black());
    buildControls();

    // The type comes from the display name, not from the path, so the two may differ. Types 15 and
    // 16 go to the audio player and the rest to the media player.
    const std::uint32_t fileType = NSUtil::getFileTypeWithFileName(fileName_);
    auto& files = foundation::FileManager::defaultManager();
    playedPath_ = path_;
    if (fileType == 16) {
        // No decoder here reads AMR: a WAV copy in the temporary folder takes its place.
        auto amr = files.contents(path_);
        auto wav = amr.ok() ? NSUtil::convertAmr2Wav(amr.value()) : std::nullopt;
        const std::filesystem::path folder = foundation::AppHome::tmp();
        // The whole file name is kept and the ending added, so "voice.amr" becomes
        // "voice.amr.wav". Mode 0600 lets only the owner read or write the copy.
        const std::filesystem::path target
            = folder / (std::filesystem::path(path_).filename().string() + ".wav");
        // The checks run left to right and stop at the first failure, so the folder is made before
        // the write and nothing is written without converted data.
        if (!wav || !files.createDirectory(folder).ok()
            || !files.writeAtomically(target, *wav, 0600).ok()) {
            fail("the recording could not be converted");
            return;
        }
        playedPath_ = target.string();
    }
    // Tests the file that will really be played, which for type 16 is the WAV copy.
    if (!files.fileExists(playedPath_)) {
        fail("the file is gone");
        return;
    }
    if (fileType == 15 || fileType == 16)
        playWithDevice();
    else
        playWithMediaPlayer();
}

void JTMediaPlayerVC::buildControls()
{
    const ui::Rect bounds = view()->bounds();
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    // The button and tap callbacks live in views this controller holds, so they capture it weakly
    // to avoid an ownership cycle.
    std::weak_ptr<JTMediaPlayerVC> weak
        = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());

    // Leaves 64 points above and 100 below for the controls: on a 667-point view the picture is
    // 503 high. It stays hidden until the player reports video.
    pictureView_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 64, width, height - 64 - 100 });
    pictureView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    pictureView_->setBackgroundColor(ui::Color::black());
    pictureView_->setHidden(true);
    view()->addSubview(pictureView_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, height / 2 - 50, width - 40, 40 });
    nameLabel_->setText(fileName_);
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    nameLabel_->setHidden(true);
    view()->addSubview(nameLabel_);

    messageLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, height / 2, width - 40, 30 });
    messageLabel_->setText(kCannotPlayText);
    messageLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    messageLabel_->setHidden(true);
    view()->addSubview(messageLabel_);

    // The bar is thin; the strip around it takes the taps.
    auto seekArea = std::make_shared<ui::View>(ui::Rect { 20, height - 96, width - 40, 30 });
    // 13 points above and below a 4-point bar centre it in the 30-point strip.
    seekBar_ = std::make_shared<ui::ProgressView>(ui::Rect { 0, 13, width - 40, 4 });
    seekBar_->progressTintColor = ui::Color::rgb(59, 160, 237);
    seekBar_->trackTintColor = ui::Color::rgb(90, 90, 90);
    seekArea->addSubview(seekBar_);
    seekArea->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& tap) {
            auto s = weak.lock();
            if (!s || !tap.view())
                return;
            // The tap's x over the strip's width is the place to seek to: x = 67 on a 335-point
            // strip gives 0.2. The width check avoids dividing by zero.
            const double span = tap.view()->bounds().size.width;
            if (span > 0)
                s->seekToFraction(tap.locationInView(tap.view()).x / span);
        }));
    view()->addSubview(seekArea);

    timeLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, height - 66, 120, 20 });
    timeLabel_->setTextColor(ui::Color::rgb(200, 200, 200));
    timeLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 12));
    timeLabel_->setText(timeText(0, 0));
    view()->addSubview(timeLabel_);

    playButton_ = std::make_shared<ui::Button>(ui::Rect { width / 2 - 40, height - 72, 80, 44 });
    playButton_->setTitle(kPlayTitle);
    playButton_->setTitleColor(ui::Color::rgb(59, 160, 237));
    playButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    playButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->togglePlay();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(playButton_);

    closeButton_ = std::make_shared<ui::Button>(ui::Rect { 10, 20, 60, 44 });
    closeButton_->setTitle(kCloseTitle);
    closeButton_->setTitleColor(ui::Color::white());
    closeButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->close();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(closeButton_);
}

// Playback starts within this call, so the state goes straight from Loading to Playing without
// waiting for a ready callback.
void JTMediaPlayerVC::playWithDevice()
{
    auto player = device::AudioPlayer::createWithContentsOfFile(playedPath_);
    if (!player.ok()) {
        fail(player.error().description());
        return;
    }
    audioPlayer_ = player.value();
    audioPlayer_->setDelegate(std::static_pointer_cast<device::AudioPlayerDelegate>(
        std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this())));
    nameLabel_->setHidden(false);
    state_ = State::Playing;
    playButton_->setTitle(kPauseTitle);
    audioPlayer_->play();
    showTime();
    tick();
}

// The state stays Loading after play(); mediaPlayerDidBecomeReady() moves it on. A player that has
// already failed when create() returns is caught by its state.
void JTMediaPlayerVC::playWithMediaPlayer()
{
    auto self = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());
    mediaPlayer_ = media::MediaPlayer::create(
        playedPath_, std::static_pointer_cast<media::MediaPlayerDelegate>(self));
    if (mediaPlayer_->state() == media::PlaybackState::Failed) {
        fail(mediaPlayer_->failureReason());
        return;
    }
    mediaPlayer_->play();
}

void JTMediaPlayerVC::mediaPlayerDidBecomeReady(media::MediaPlayer& player)
{
    // Only the first move out of Loading counts, so a late ready call cannot undo a failure
    // already shown.
    if (state_ != State::Loading)
        return;
    pictureView_->setHidden(!player.hasVideo());
    nameLabel_->setHidden(player.hasVideo());
    state_ = State::Playing;
    playButton_->setTitle(kPauseTitle);
    showTime();
    tick();
}

void JTMediaPlayerVC::mediaPlayerDidShowFrame(media::MediaPlayer& player)
{
    pictureView_->setImage(player.latestFrame());
}

void JTMediaPlayerVC::mediaPlayerDidReachEnd(media::MediaPlayer&)
{
    state_ = State::Ended;
    playButton_->setTitle(kPlayTitle);
    // The timer is stopped first and the time drawn once more, so the label shows the final
    // position.
    stopTicking();
    showTime();
}

void JTMediaPlayerVC::mediaPlayerDidFail(media::MediaPlayer&, const std::string& reason)
{
    fail(reason);
}

void JTMediaPlayerVC::audioPlayerDidFinishPlaying(device::AudioPlayer&, bool)
{
    state_ = State::Ended;
    playButton_->setTitle(kPlayTitle);
    stopTicking();
    showTime();
}

// At most one of the two players exists, so each branch tests both pointers. While Loading or
// Failed, a press does nothing.
void JTMediaPlayerVC::togglePlay()
{
    if (state_ == State::Playing) {
        if (mediaPlayer_)
            mediaPlayer_->pause();
        if (audioPlayer_)
            audioPlayer_->pause();
        state_ = State::Paused;
        playButton_->setTitle(kPlayTitle);
        stopTicking();
        showTime();
    } else if (state_ == State::Paused || state_ == State::Ended) {
        if (mediaPlayer_)
            mediaPlayer_->play();
        if (audioPlayer_)
            audioPlayer_->play();
        state_ = State::Playing;
        playButton_->setTitle(kPauseTitle);
        tick();
    }
}

void JTMediaPlayerVC::seekToFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (mediaPlayer_) {
        // A refused seek leaves the state, bar and time as they were.
        if (!mediaPlayer_->seek(fraction * mediaPlayer_->duration()))
            return;
        if (state_ == State::Ended) {
            // The player waits at the new place, as after a pause.
            state_ = State::Paused;
            playButton_->setTitle(kPlayTitle);
        }
        // Drawn from the requested fraction, so the display does not depend on position() having
        // caught up with the seek.
        seekBar_->setProgress(fraction);
        timeLabel_->setText(
            timeText(fraction * mediaPlayer_->duration(), mediaPlayer_->duration()));
    } else if (audioPlayer_ && state_ != State::Failed) {
        audioPlayer_->setCurrentTime(fraction * audioPlayer_->duration());
        showTime();
    }
}

void JTMediaPlayerVC::showTime()
{
    double position = 0;
    double duration = 0;
    if (mediaPlayer_) {
        position = mediaPlayer_->position();
        duration = mediaPlayer_->duration();
    } else if (audioPlayer_) {
        // After the end the full duration is shown instead of the audio player's own current time.
        position = state_ == State::Ended ? audioPlayer_->duration() : audioPlayer_->currentTime();
        duration = audioPlayer_->duration();
    }
    timeLabel_->setText(timeText(position, duration));
    // An unknown or zero duration would divide by zero, so the bar stays empty.
    seekBar_->setProgress(duration > 0 ? position / duration : 0);
}

// Each timer fires once and tick() arms the next, so updates run only while the state is Playing.
// Clearing the old timer first keeps a single chain going even if tick() is called twice.
void JTMediaPlayerVC::tick()
{
    stopTicking();
    if (state_ != State::Playing)
        return;
    std::weak_ptr<JTMediaPlayerVC> weak
        = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());
    if (auto clock = foundation::Clock::shared())
        ticker_ = clock->after(kTickSeconds, [weak] {
            if (auto s = weak.lock()) {
                // This timer has fired, so its id is dropped before tick() runs; otherwise
                // stopTicking() would cancel a spent id.
                s->ticker_ = 0;
                s->showTime();
                s->tick();
            }
        });
}

void JTMediaPlayerVC::stopTicking()
{
    if (!ticker_)
        return;
    if (auto clock = foundation::Clock::shared())
        clock->cancel(ticker_);
    ticker_ = 0;
}

// Needs buildControls() to have run. Failed is a final state here: togglePlay() ignores it and the
// play button is hidden.
void JTMediaPlayerVC::fail(const std::string& why)
{
    foundation::logInfo("player", "cannot play " + fileName_ + ": " + why);
    state_ = State::Failed;
    stopTicking();
    pictureView_->setHidden(true);
    nameLabel_->setHidden(false);
    messageLabel_->setHidden(false);
    playButton_->setHidden(true);
    timeLabel_->setHidden(true);
    // The bar's parent is the strip that takes the taps, so hiding it removes seeking along with
    // the bar.
    seekBar_->superview()->setHidden(true);
}

// Sound is silenced before the screen starts to leave, since the controller may outlive this call
// during the animation. A presented screen is dismissed; otherwise it is popped from its
// navigation stack.
void JTMediaPlayerVC::close()
{
    stopTicking();
    if (audioPlayer_)
        audioPlayer_->stop();
    if (mediaPlayer_)
        mediaPlayer_->pause();
    if (presentingViewController())
        dismissViewController(true);
    else if (auto navigation = navigationController())
        navigation->popViewController(true);
}
