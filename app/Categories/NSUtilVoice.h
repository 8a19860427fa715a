// NSUtil voice helpers: WAV ⇄ AMR conversion for voice messages, and starting and stopping a
// recording or a playback with the app's fixed formats. Conversions work in memory and are
// safe on any thread (they take a while for long recordings: keep them off the main queue);
// recording and playback belong to the main queue, like the devices they drive.
#pragma once

#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioRecorder.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace NSUtil {

// The current time (foundation::Clock) in whole seconds since 1970, as "%lld".
[[nodiscard]] std::string generateUniqueCode();

// AMR bytes (every frame in mode 12.2 kbit/s) of a WAV recording read as 8 kHz mono 16-bit;
// a partial last frame of fewer than 160 samples is dropped. nullopt for nil or for bytes
// without a "data" chunk.
[[nodiscard]] std::optional<foundation::Data> convertWav2Amr(
    const std::optional<foundation::Data>& wav);
// WAV bytes (8 kHz mono 16-bit, 320 bytes per 20-ms frame) of an AMR file. nullopt for nil or
// for bytes that do not begin with "#!AMR\n".
[[nodiscard]] std::optional<foundation::Data> convertAmr2Wav(
    const std::optional<foundation::Data>& amr);

// The recording format: 8000 Hz, 1 channel, 16-bit linear PCM, metering on.
[[nodiscard]] device::AudioRecorderSettings voiceRecordingSettings();

// A recorder recording to `path`, or nullptr: for an empty path (without touching the audio
// session), or when the microphone permission is not granted at the moment of asking (so the
// request that shows the permission prompt gets nullptr). Sets the session category to
// Record. A recorder that cannot start is still returned, not recording.
[[nodiscard]] std::shared_ptr<device::AudioRecorder> recordingAudioToPath(std::string_view path);
// The same for a "file://" address; nullptr for nil or an address that is not a file's.
[[nodiscard]] std::shared_ptr<device::AudioRecorder> recordingAudioToURL(
    const std::optional<std::string>& url);
// The recorder's current time in seconds, read just before it is stopped (0 for nullptr).
double stopRecordingAudioWithRecorder(const std::shared_ptr<device::AudioRecorder>& recorder);

// A player playing once with `delegate`, after setting the session category to Playback; or
// nullptr for an empty path, nil address or nil bytes, and when the sound cannot be decoded.
// The bytes form also turns metering on.
[[nodiscard]] std::shared_ptr<device::AudioPlayer> playAudioWithPath(
    std::string_view path, std::weak_ptr<device::AudioPlayerDelegate> delegate);
[[nodiscard]] std::shared_ptr<device::AudioPlayer> playAudioWithURL(
    const std::optional<std::string>& url, std::weak_ptr<device::AudioPlayerDelegate> delegate);
[[nodiscard]] std::shared_ptr<device::AudioPlayer> playAudioWithData(
    const std::optional<foundation::Data>& data,
    std::weak_ptr<device::AudioPlayerDelegate> delegate);
// Stops the player (nullptr is ignored).
void stopAudioWithPalyer(const std::shared_ptr<device::AudioPlayer>& player);

}  // namespace NSUtil
