// The tap-to-play voice bubble of a voice entry (and of a quoted voice message): its length
// and a sound wave. A tap plays it (fetching the WAV from the media cache or the file server,
// http(s) only) or stops it; starting one item stops every other. Idle and playing are its two
// states; a fetch that brings no data returns it to idle. Main thread only.
#pragma once

#include "platform/device/AudioPlayer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTAudioItem;

// Every call optional; made on the main thread.
class AudioItemDelegate {
public:
    virtual ~AudioItemDelegate() = default;
    // Playback started, or was attempted and found no data.
    virtual void audioItemDidPlay(JTAudioItem&) { }
    // Stopped because another item started.
    virtual void audioItemDidStop(JTAudioItem&) { }
    virtual void audioItemDidFinish(JTAudioItem&) { }
};

class JTAudioItem : public ui::View, public device::AudioPlayerDelegate {
public:
    static constexpr const char* kStillWave = "voice_on_03";

    // Use create(): the notification and the fetch hold the item weakly.
    [[nodiscard]] static std::shared_ptr<JTAudioItem> create(const ui::Rect& frame);
    explicit JTAudioItem(const ui::Rect& frame);
    ~JTAudioItem() override;
    [[nodiscard]] std::string className() const override { return "JTAudioItem"; }

    // The voice content ("<link>?l=<seconds>"); lays the bubble out (nothing without "=").
    void setAudioAddress(const std::string& address);
    [[nodiscard]] const std::string& audioAddress() const { return audioAddress_; }
    void setDelegate(std::weak_ptr<AudioItemDelegate> delegate) { delegate_ = std::move(delegate); }

    // The bubble's tap.
    void playOrStop();

    // The bubble width for a length: 80 up to 10 seconds, 8 per second above, at most `limit`.
    [[nodiscard]] static double bubbleWidth(std::int64_t seconds, double limit);

    [[nodiscard]] bool isPlay() const { return isPlay_; }
    [[nodiscard]] bool isFetching() const { return fetching_; }
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& player() const { return player_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& contentBtn() const { return contentBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLB() const { return timeLB_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& waveIV() const { return waveIV_; }
    // Whether any item of the process is fetching its voice now.
    [[nodiscard]] static bool isAnyFetching();

    // Overrides of device::AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void initializeView();
    void refreshView();
    void startPlaying();
    void stopPlaying();
    void startAnimation();
    void stopAnimation();
    void fetchArrived(std::uint64_t generation, const std::optional<foundation::Data>& wav);

    std::string audioAddress_;
    std::weak_ptr<AudioItemDelegate> delegate_;
    std::shared_ptr<ui::Button> contentBtn_;
    std::shared_ptr<ui::Label> timeLB_;
    std::shared_ptr<ui::ImageView> waveIV_;
    std::shared_ptr<device::AudioPlayer> player_;
    bool isPlay_ = false;
    bool fetching_ = false;
    // Each tap that starts a fetch gets a new number; a late answer of an older one is dropped.
    std::uint64_t generation_ = 0;
    std::uint64_t id_;
};
