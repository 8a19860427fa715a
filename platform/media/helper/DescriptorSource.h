// The helper's source element, "orbaltfdsrc": reads a file through a descriptor the process
// holds, at any offset (so demuxers pull what they need, as from filesrc), for addresses of the
// form orbalt-fd://N. The helper is handed the file open and never opens a path of the user's,
// so its confinement needs no rule that names the file. Registered in this process only.
#pragma once

#include <string>

namespace media::helper {

inline constexpr const char* kDescriptorSourceName = "orbaltfdsrc";

// Registers the element once (after gst_init); false when GStreamer refused it.
bool registerDescriptorSource();

// The address that reads `fd` through it.
[[nodiscard]] std::string descriptorUri(int fd);

}  // namespace media::helper
