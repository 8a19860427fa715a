/*
 * Turns a voice message into files the player can use, from choosing safe paths to marking the
 * result as fetched. voiceFilesFor or letterVoiceFilesFor first builds a VoiceFiles, which
 * fetchVoice carries through the download to storeFetchedVoice. That step decodes the bytes,
 * writes both files and adds the cache entry last, so isVoiceFetched can take the WAV and the
 * entry together as proof of a finished fetch. The per-folder caches are the shared state, held in
 * one map behind one mutex. storeFetchedTone enters the same path with sound made here instead of
 * downloaded.
 */
#include "app/UI/chat/model/VoiceFetch.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/Categories/internal/AmrCodec.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/ChatBubbleRules.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>

namespace chatbubble {

namespace {

constexpr const char* kTag = "voice";
constexpr std::size_t kWavHeaderBytes = 48;

// Guards the map returned by caches(), so hold it for as long as the map or a reference into it is
// in use. As a function-local static it is built on first use, and that is thread-safe in C++.
std::mutex& cachesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::shared_ptr<foundation::DiskCache>>& caches()
{
    static std::map<std::string, std::shared_ptr<foundation::DiskCache>> map;
    return map;
}

// Takes the completion by value and moves it into the queued block, so it outlives the HTTP
// callback that called this. It is called without a check, so it must hold a callable.
void finish(std::function<void(bool)> completion, bool ok)
{
    foundation::DispatchQueue::main()->async(
        [completion = std::move(completion), ok] { completion(ok); });
}

// Where the last frame the decoder can read ends: a file cut inside a frame, or holding a frame
// type the format does not define, plays only up to here.
std::size_t playableEnd(const foundation::Data& amr)
{
    // Frames start right after the magic. With a 6-byte magic and 32-byte frames, a 60-byte file
    // steps from 6 to 38, finds 22 bytes left where 32 are needed, and gives 38.
    std::size_t pos = NSUtil::internal::kAmrMagic.size();
    while (pos < amr.size()) {
        auto size = NSUtil::internal::amrFrameSize(amr[pos]);
        // Comparing with the bytes left avoids adding an oversized frame to pos, and the loop
        // condition keeps the subtraction from wrapping. Progress relies on a frame size above
        // zero.
        if (!size || *size > amr.size() - pos)
            break;
        pos += *size;
    }
    // The clamp matters for data shorter than the magic, where pos starts beyond the end and the
    // loop never runs.
    return std::min(pos, amr.size());
}

}  // namespace

bool storeFetchedVoice(const VoiceFiles& files, const std::string& bytes)
{
    auto& fm = foundation::FileManager::defaultManager();
    foundation::Data amr(bytes.begin(), bytes.end());
    // Decoding comes before any write, so bytes that do not decode leave the files of an earlier
    // fetch untouched. A WAV no longer than kWavHeaderBytes counts as holding no sound and is
    // refused as well.
    auto wav = NSUtil::convertAmr2Wav(amr);
    if (!wav || wav->size() <= kWavHeaderBytes) {
        foundation::logWarning(kTag, "voice " + files.name + ": the answer is no AMR voice");
        return false;
    }
    // The bytes are kept as they came; the WAV holds every whole frame before the damage.
    if (std::size_t end = playableEnd(amr); end < amr.size())
        foundation::logWarning(kTag,
            "voice " + files.name + ": damaged after byte " + std::to_string(end) + " of "
                + std::to_string(amr.size()) + " (a frame cut short or of no known type); "
                + "only what comes before it plays");
    if (auto made = fm.createDirectory(files.folder); !made) {
        foundation::logWarning(kTag, "voice folder: " + made.error().message);
        return false;
    }
    if (auto written = fm.writeAtomically(files.amrPath, amr); !written) {
        foundation::logWarning(kTag, "voice " + files.name + ": " + written.error().message);
        return false;
    }
    if (auto written = fm.writeAtomically(files.wavPath, *wav); !written) {
        foundation::logWarning(kTag, "voice " + files.name + ": " + written.error().message);
        return false;
    }
    // Must stay the last step: an entry written earlier could mark a voice as fetched although its
    // WAV failed to be written. The AMR bytes are moved into the entry here, so amr must not be
    // read after this point.
    auto stored
        = voiceCache(files.folder)
              ->setObject(foundation::Value(std::move(amr)), files.name, kVoiceCacheSeconds);
    if (!stored) {
        foundation::logWarning(kTag, "voice " + files.name + ": " + stored.error().message);
        return false;
    }
    return true;
}

bool storeFetchedTone(const VoiceFiles& files, int seconds, double hz, double amplitude)
{
    constexpr std::uint32_t kRate = 8000;
    // A negative length is taken as zero. Three seconds give 24000 samples, which is 48000 bytes
    // of sound.
    const std::uint32_t samples = kRate * static_cast<std::uint32_t>(std::max(seconds, 0));
    foundation::Data wav;
    // Writes the lowest byte first, as WAV requires: put(8000, 4) appends 40 1F 00 00 in hex.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Copies exactly four characters, which is why the format tag carries a trailing space.
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 36 further header bytes plus
    // the sound, so 16036 for one second.
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    // Bytes per second: 8000 samples of 2 bytes each. The next two fields, 2 bytes per sample
    // frame and 16 bits per sample, must change along with it.
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(samples * 2, 4);
    // The sample goes through int16_t and then uint16_t to keep its two's complement bits: -2
    // becomes FFFE and is stored as FE FF. The amplitude must stay within 32767 for the first cast
    // to hold it.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate))),
            2);
    // The tone is encoded so that it can take the ordinary path. The WAV left on disk is therefore
    // the one decoded from this AMR, not the buffer built above.
    auto amr = NSUtil::convertWav2Amr(wav);
    return amr && storeFetchedVoice(files, std::string(amr->begin(), amr->end()));
}

std::optional<VoiceFiles> voiceFilesFor(const MessageModel& message, const std::string& sessionID)
{
    auto folder = conversationFolder(sessionID);
    if (!folder)
        return std::nullopt;
    const std::string peerName = message.chatVoiceData ? message.chatVoiceData->voiceName : "";
    auto name = localFileName(peerName, message.messageID, ".amr");
    if (!name) {
        foundation::logWarning(kTag, "voice of " + message.messageID + ": no usable file name");
        return std::nullopt;
    }
    if (*name != peerName)
        foundation::logWarning(kTag,
            "voice of " + message.messageID + ": unsafe name from the peer, kept as " + *name);
    VoiceFiles files;
    files.folder = *folder;
    files.name = *name;
    std::filesystem::path dir(*folder);
    files.amrPath = (dir / *name).string();
    files.wavPath = (dir / (baseName(*name) + ".wav")).string();
    return files;
}

std::optional<VoiceFiles> letterVoiceFilesFor(
    const std::string& voiceName, const std::string& messageID, const std::string& sessionID)
{
    auto folder = conversationFolder(sessionID);
    if (!folder)
        return std::nullopt;
    // The name comes without an extension, and the allowed characters include neither dot nor
    // slash, so it cannot lead out of the folder. Plain ranges keep the test independent of the
    // locale.
    bool safe = !voiceName.empty() && voiceName.size() <= 64
        && std::all_of(voiceName.begin(), voiceName.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-';
           });
    std::string base = safe ? voiceName : messageID;
    if (!safe && !voiceName.empty())
        foundation::logWarning(
            kTag, "letter " + messageID + ": unsafe voice name from the peer, kept by its id");
    // The message id has not passed the character test above, so the final name is checked here.
    // An empty base is refused first, since it would give a file called just ".amr".
    if (base.empty() || !isSafeFileName(base + ".amr"))
        return std::nullopt;
    VoiceFiles files;
    files.folder = *folder;
    files.name = base + ".amr";
    std::filesystem::path dir(*folder);
    files.amrPath = (dir / files.name).string();
    files.wavPath = (dir / (base + ".wav")).string();
    return files;
}

std::shared_ptr<foundation::DiskCache> voiceCache(const std::string& folder)
{
    std::lock_guard lock(cachesMutex());
    // A folder asked for the first time gets an empty slot, filled below under the same lock, so
    // two threads cannot create two caches for one folder.
    auto& slot = caches()[folder];
    if (!slot)
        slot
            = std::make_shared<foundation::DiskCache>(std::filesystem::path(folder) / "VoiceCache");
    return slot;
}

bool isVoiceFetched(const VoiceFiles& files)
{
    // The entry is written only after the WAV: without the WAV there is nothing to play, and
    // one look at the file spares the cache's own look-up for every voice not fetched yet.
    if (!foundation::FileManager::defaultManager().fileExists(files.wavPath))
        return false;
    return voiceCache(files.folder)->containsKey(files.name);
}

void resetVoiceCaches()
{
    // Only the map's references go. A caller still holding a cache keeps it alive, while the next
    // voiceCache call for that folder makes a new object.
    std::lock_guard lock(cachesMutex());
    caches().clear();
}

void fetchVoice(const VoiceFiles& files, const std::string& url, std::size_t maxBytes,
    std::function<void(bool)> completion)
{
    foundation::HttpRequest request;
    request.url = url;
    request.maxBodyBytes = maxBytes;
    // The callback outlives this call, so it holds its own copy of files. It is mutable because
    // each of its three exits moves the completion out, and it takes exactly one of them.
    foundation::HttpClient::shared().send(
        std::move(request),
        [files, completion = std::move(completion)](foundation::HttpResult result) mutable {
            if (!result.response) {
                foundation::logWarning(kTag,
                    "voice " + files.name + " not fetched: "
                        + (result.error ? result.error->message : std::string("no answer")));
                finish(std::move(completion), false);
                return;
            }
            if (result.response->status < 200 || result.response->status > 299) {
                foundation::logWarning(kTag,
                    "voice " + files.name + " not fetched: status "
                        + std::to_string(result.response->status));
                finish(std::move(completion), false);
                return;
            }
            // The store runs while the arguments are evaluated, so the decoding and file work are
            // done on this global queue before finish hands the result to the main one.
            finish(std::move(completion), storeFetchedVoice(files, result.response->body));
        },
        foundation::DispatchQueue::global());
}

}  // namespace chatbubble
