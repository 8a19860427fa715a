// The player's sources, the only ones a pipeline of this process can make from an address:
// - "orbaltfdsrc" reads a file through a descriptor the process holds, at any offset (so
//   demuxers pull what they need, as from filesrc), for addresses of the form orbalt-fd://N, and
//   only a descriptor a Pipeline was handed (allowDescriptor): the helper is handed the file open
//   and never opens a path of the user's, so its confinement needs no rule that names the file;
// - "orbaltrefusedsrc" takes every other address that an installed source would read (file:,
//   http:, fd:, rtsp:, …), ranked above them all: what a file names to be opened instead (a
//   QuickTime reference movie, which playbin follows) makes no source that reads, only this one,
//   which fails at its start having read nothing.
// Registered in this process only, by registerSources() after gst_init.
#pragma once

#include <string>

namespace media::helper {

inline constexpr const char* kDescriptorSourceName = "orbaltfdsrc";
inline constexpr const char* kRefusedSourceName = "orbaltrefusedsrc";

// Registers both elements once; false when GStreamer refused one. The refused source takes the
// addresses of the sources installed when it is first called.
bool registerSources();

// The address that reads `fd` through orbaltfdsrc.
[[nodiscard]] std::string descriptorUri(int fd);

// The descriptors orbaltfdsrc may read: a Pipeline allows its file's while it lives (counted, so
// two pipelines may hold one). Any thread.
void allowDescriptor(int fd);
void forgetDescriptor(int fd);

}  // namespace media::helper
