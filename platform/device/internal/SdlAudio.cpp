// SDL's PulseAudio backend lets go of its device-watch subscription without checking that the
// request was made: when the sound server ends (restarted, killed, logged out) between SDL's
// connecting and subscribing, the request is null and libpulse aborts the whole process on it.
// The app gives libpulse's function a null check of its own; every other call goes through.
#include "platform/device/internal/SdlAudio.h"

#include <dlfcn.h>

namespace device::internal {

std::mutex& sdlAudioMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace device::internal

extern "C" {

struct pa_operation;

__attribute__((visibility("default"))) void pa_operation_unref(pa_operation* operation)
{
    using Unref = void (*)(pa_operation*);
    static const auto unref = [] {
        void* found = ::dlvsym(RTLD_NEXT, "pa_operation_unref", "PULSE_0");
        if (!found)
            found = ::dlsym(RTLD_NEXT, "pa_operation_unref");
        return reinterpret_cast<Unref>(found);
    }();
    if (operation && unref)
        unref(operation);
}

}  // extern "C"
