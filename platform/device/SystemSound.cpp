// A registry of made ids and a log of plays, both behind one mutex.
#include "platform/device/SystemSound.h"

#include "platform/foundation/FileManager.h"

#include <map>

namespace device {
namespace {

// One above kSystemSoundID_Vibrate (4095), so playSystemSound() can tell made ids from built-in
// ones by comparison alone.
constexpr SystemSoundID kFirstMadeID = 4096;

struct State {
    std::mutex mutex;
    std::map<SystemSoundID, std::filesystem::path> files;
    SystemSoundID nextID = kFirstMadeID;
    std::vector<SystemSound::Played> played;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

foundation::Result<SystemSoundID> SystemSound::createSystemSoundID(
    const std::filesystem::path& file)
{
    bool isDirectory = false;
    if (!foundation::FileManager::defaultManager().fileExists(file, &isDirectory) || isDirectory)
        return foundation::Error::foundation(
            foundation::FoundationError::NotFound, "no sound file at " + file.string());
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Ids keep counting up after a disposal instead of filling the gap: with 4096 and 4097 made
    // and 4096 disposed, the next is 4098.
    SystemSoundID id = s.nextID++;
    s.files[id] = file;
    return id;
}

void SystemSound::disposeSystemSoundID(SystemSoundID id)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.files.erase(id);
}

void SystemSound::playSystemSound(SystemSoundID id)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (id < kFirstMadeID) {
        s.played.push_back(Played { id, std::nullopt });
        return;
    }
    auto it = s.files.find(id);
    // The log entry takes its own copy of the path, so it outlives disposeSystemSoundID().
    if (it != s.files.end())
        s.played.push_back(Played { id, it->second });
}

std::vector<SystemSound::Played> SystemSound::played()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.played;
}

// Numbering restarts too, so an id kept from before the reset can come to name a different file
// made after it.
void SystemSound::resetForTesting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.played.clear();
    s.files.clear();
    s.nextID = kFirstMadeID;
}

}  // namespace device
