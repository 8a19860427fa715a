// Fetching a received voice: the download completes on a global queue, which writes the AMR
// file atomically, decodes it and writes <base>.wav atomically beside it, and only then stores
// the conversation cache's entry (kept one day). No queue waits for the network: the HTTP
// completion itself does the file work. The completion runs once, on the main queue.
#pragma once

#include "platform/foundation/DiskCache.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class MessageModel;

namespace chatbubble {

inline constexpr double kVoiceCacheSeconds = 86400;
// A voice of a few minutes is well under 1 MB of AMR; anything far larger is not a voice.
inline constexpr std::size_t kMaxVoiceBytes = 8 * 1024 * 1024;
// An urgent letter lasts at most a minute.
inline constexpr std::size_t kMaxLetterVoiceBytes = 2 * 1024 * 1024;

// Where one received voice lives. Every path is inside `folder`.
struct VoiceFiles {
    std::string folder;  // the conversation folder
    std::string name;  // the AMR file's name: `voiceName` when safe, else <messageID>.amr
    std::string amrPath;
    std::string wavPath;
};

// The files of `message`'s voice in conversation `sessionID`; nullopt without a signed-in
// user, for an unsafe conversation id, or when neither the peer's name nor the message id
// gives a safe name. A peer's unsafe name is logged once here.
[[nodiscard]] std::optional<VoiceFiles> voiceFilesFor(
    const MessageModel& message, const std::string& sessionID);
// An urgent letter's voice: <voiceName>.amr when the letter's `voiceName` matches
// [A-Za-z0-9_-]{1,64}, else <messageID>.amr; nullopt as above.
[[nodiscard]] std::optional<VoiceFiles> letterVoiceFilesFor(
    const std::string& voiceName, const std::string& messageID, const std::string& sessionID);

// The conversation's key-value cache (one per folder for the process; thread-safe).
[[nodiscard]] std::shared_ptr<foundation::DiskCache> voiceCache(const std::string& folder);
// True when the voice's WAV is there and the cache marks it fetched (the entry has not
// expired).
[[nodiscard]] bool isVoiceFetched(const VoiceFiles& files);

// Downloads `url` (http or https only) into `files`; `completion(ok)` on the main queue. A
// failure (transport error, a status outside 2xx, more than `maxBytes`, bytes that are no AMR or
// hold no whole frame, a write error) writes no cache entry, leaves any earlier files as they
// were and logs one line.
void fetchVoice(const VoiceFiles& files, const std::string& url, std::size_t maxBytes,
    std::function<void(bool)> completion);
inline void fetchVoice(
    const VoiceFiles& files, const std::string& url, std::function<void(bool)> completion)
{
    fetchVoice(files, url, kMaxVoiceBytes, std::move(completion));
}

// What fetchVoice does with the answer's bytes, on the calling thread (a global queue there):
// AMR and WAV written atomically, then the cache entry. False, with one line logged and no
// entry, when the bytes are no voice or a write fails.
[[nodiscard]] bool storeFetchedVoice(const VoiceFiles& files, const std::string& bytes);

// The stand-in screens' voices: a tone of `seconds` at `hz` (8 kHz mono, peak `amplitude` of
// 32767), stored as storeFetchedVoice stores a fetched voice.
[[nodiscard]] bool storeFetchedTone(
    const VoiceFiles& files, int seconds, double hz, double amplitude);

// Drops the per-folder caches (tests that change the signed-in home).
void resetVoiceCaches();

}  // namespace chatbubble
