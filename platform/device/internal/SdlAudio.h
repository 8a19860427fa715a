// SDL's audio subsystem is started, stopped, and its devices opened and closed, by one thread at
// a time: SDL keeps its reference counts and device list without a lock of its own, and players
// and recorders open theirs on different threads.
#pragma once

#include <mutex>

namespace device::internal {

std::mutex& sdlAudioMutex();

}  // namespace device::internal
