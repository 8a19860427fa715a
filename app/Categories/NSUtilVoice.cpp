// Voice helpers over the device layer. Conversions never touch the disk, so two of them in the
// same second (or at the same time on two threads) cannot meet in a shared temporary file.
#include "app/Categories/NSUtilVoice.h"

#include "app/Categories/Encodings.h"
#include "app/Categories/ValueExtras.h"
#include "app/Categories/internal/AmrCodec.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdint>

namespace NSUtil {
namespace {

constexpr const char* kLogTag = "NSUtil";

// The path of a "file://" address ("file:///a/b" or "file://localhost/a/b"), unescaped.
std::optional<std::string> filePathOfURL(const std::optional<std::string>& url)
{
    constexpr std::string_view kScheme = "file://";
    if (!url || url->size() <= kScheme.size() || url->compare(0, kScheme.size(), kScheme) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(*url).substr(kScheme.size());
    // Only the nine letters of "localhost" are cut, not the slash matched with them, so
    // "localhost/a/b" becomes "/a/b" and passes the next test.
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with("/"))
        return std::nullopt;
    return originalURLString(rest);
}

// The error code as the four characters of a platform status code, in memory order, up to
// the first zero byte; unprintable bytes show as ".".
std::string fourCharacters(int code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first: 0x61626364 reads "dcba", and code 0 gives an empty text.
        // The cast to unsigned keeps the sign of a negative code out of the shift.
        auto c = char((std::uint32_t(code) >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return text;
}

// Shared by the path and address forms, which have checked their argument by now. The steps go
// from permission to category to recorder, so a refused permission leaves the category and the
// file alone. The caller gets the only reference kept by this code.
std::shared_ptr<device::AudioRecorder> startRecording(const std::string& path)
{
    auto session = device::AudioSession::shared();
    // Only an answer given by the time the request returns counts; a later one (the user
    // answering the first prompt) lands in this shared flag, not on our stack.
    auto granted = std::make_shared<bool>(false);
    session->requestRecordPermission([granted](bool answer) { *granted = answer; });
    if (!*granted)
        return nullptr;
    // A category that cannot be set is only logged; recording is still tried.
    if (auto status = session->setCategory(device::AudioSessionCategory::Record); !status)
        foundation::logWarning(kLogTag, "audio session: " + status.error().description());

    auto created = device::AudioRecorder::create(path, voiceRecordingSettings());
    if (!created) {
        const auto& error = created.error();
        foundation::logError(
            kLogTag, "Error: " + error.description() + " [" + fourCharacters(error.code) + "])");
        return nullptr;
    }
    std::shared_ptr<device::AudioRecorder> recorder = std::move(created).value();
    // Failure to prepare does not turn the result into nullptr: the caller gets a recorder that
    // was never started, and the log tells why if the recorder has an error to give.
    if (recorder->prepareToRecord()) {
        recorder->record();
        foundation::logInfo(kLogTag, "startRecording");
    } else if (const auto& error = recorder->lastError()) {
        foundation::logError(
            kLogTag, "Error: " + error->description() + " [" + fourCharacters(error->code) + "])");
    }
    return recorder;
}

// Last step of the three play functions: takes over the result of creating a player, logs a
// failure as nullptr, and otherwise starts the sound. The delegate is held weakly, so its owner
// must keep it alive for as long as it wants to be told of events.
std::shared_ptr<device::AudioPlayer> startPlaying(
    foundation::Result<std::shared_ptr<device::AudioPlayer>> created,
    std::weak_ptr<device::AudioPlayerDelegate> delegate, bool metering)
{
    if (!created) {
        foundation::logWarning(kLogTag, "audio player: " + created.error().description());
        return nullptr;
    }
    std::shared_ptr<device::AudioPlayer> player = std::move(created).value();
    // Set before play(), so that the delegate is in place for whatever playback reports from its
    // start.
    player->setDelegate(std::move(delegate));
    player->setNumberOfLoops(0);
    if (metering)
        player->setMeteringEnabled(true);
    player->play();
    return player;
}

// Called before a player is created. A failure is logged and not returned, so playback goes on
// under the category already in force.
void usePlaybackCategory()
{
    auto status
        = device::AudioSession::shared()->setCategory(device::AudioSessionCategory::Playback);
    if (!status)
        foundation::logWarning(kLogTag, "audio session: " + status.error().description());
}

}  // namespace

std::string generateUniqueCode()
{
    // Whole seconds only: 1700000000.9 gives "1700000000", and calls within the same second give
    // the same text.
    return std::to_string(static_cast<long long>(std::floor(foundation::Clock::shared()->now())));
}

// Conversion --------------------------------------------------------------------------------------

std::optional<foundation::Data> convertWav2Amr(const std::optional<foundation::Data>& wav)
{
    // Only nil is answered here; empty bytes go on to the codec, which decides about them.
    if (!wav)
        return std::nullopt;
    return internal::wavToAmr(*wav);
}

std::optional<foundation::Data> convertAmr2Wav(const std::optional<foundation::Data>& amr)
{
    if (!amr)
        return std::nullopt;
    return internal::amrToWav(*amr);
}

// Recording ---------------------------------------------------------------------------------------

device::AudioRecorderSettings voiceRecordingSettings()
{
    device::AudioRecorderSettings settings;
    // convertWav2Amr reads its input as 8 kHz mono 16-bit, so these three values must change
    // together with the codec. At this rate a 20-ms frame is 160 samples, or 320 bytes.
    settings.sampleRate = 8000;
    settings.channels = 1;
    settings.bitsPerSample = 16;
    settings.meteringEnabled = true;
    return settings;
}

std::shared_ptr<device::AudioRecorder> recordingAudioToPath(std::string_view path)
{
    if (!isNotEmpty(foundation::Value(std::string(path))))
        return nullptr;
    return startRecording(std::string(path));
}

std::shared_ptr<device::AudioRecorder> recordingAudioToURL(const std::optional<std::string>& url)
{
    auto path = filePathOfURL(url);
    if (!path)
        return nullptr;
    return startRecording(*path);
}

double stopRecordingAudioWithRecorder(const std::shared_ptr<device::AudioRecorder>& recorder)
{
    if (!recorder)
        return 0;
    // Read before stop(), so the result does not depend on what a stopped recorder reports.
    double seconds = recorder->currentTime();
    recorder->stop();
    return seconds;
}

// Playback ----------------------------------------------------------------------------------------

std::shared_ptr<device::AudioPlayer> playAudioWithPath(
    std::string_view path, std::weak_ptr<device::AudioPlayerDelegate> delegate)
{
    if (!isNotEmpty(foundation::Value(std::string(path))))
        return nullptr;
    // Comes after the empty-path test, so a call with nothing to play leaves the audio session as
    // it was.
    usePlaybackCategory();
    return startPlaying(device::AudioPlayer::createWithContentsOfFile(std::string(path)),
        std::move(delegate), false);
}

std::shared_ptr<device::AudioPlayer> playAudioWithURL(
    const std::optional<std::string>& url, std::weak_ptr<device::AudioPlayerDelegate> delegate)
{
    if (!url)
        return nullptr;
    usePlaybackCategory();
    // The category is already Playback here, so an address that is not a file's changes the
    // session even though no player results.
    auto path = filePathOfURL(url);
    if (!path) {
        foundation::logWarning(kLogTag, "audio player: not a file address");
        return nullptr;
    }
    return startPlaying(
        device::AudioPlayer::createWithContentsOfFile(*path), std::move(delegate), false);
}

std::shared_ptr<device::AudioPlayer> playAudioWithData(const std::optional<foundation::Data>& data,
    std::weak_ptr<device::AudioPlayerDelegate> delegate)
{
    if (!data)
        return nullptr;
    usePlaybackCategory();
    // The only form that passes true for metering; the path and address forms leave it at the
    // player's own setting.
    return startPlaying(device::AudioPlayer::createWithData(*data), std::move(delegate), true);
}

void stopAudioWithPalyer(const std::shared_ptr<device::AudioPlayer>& player)
{
    if (player)
        player->stop();
}

}  // namespace NSUtil
