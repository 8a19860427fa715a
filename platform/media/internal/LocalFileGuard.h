// Keeps a playbin to the one local file it opens, and to pictures of a bounded size. playbin
// picks its elements by what the bytes say, and Debian's plug-ins hold demuxers that fetch what
// a playlist or a manifest names (HLS, DASH, Smooth Streaming) and sources for every kind of
// address; a file from a sender is untrusted whatever its name says. So:
// - decodebin plugs only elements whose class says they read the bytes they are given
//   (demuxers, parsers, decoders). One that handles addresses, or of class Network, Adaptive,
//   Source or Protocol, fails the file; any other kind (a sink, a hardware decoder) is passed
//   over, and decodebin tries the next;
// - the one source is filesrc reading this file: any other source added anywhere in the
//   pipeline is kept from starting, and so is any element of class Network or Adaptive;
// - a picture wider or taller than the bound is refused from the caps that first state its
//   size: at decodebin's choice of an element for it, before a decoder is made; on every caps
//   event in and out of demuxers, parsers and decoders, so the elements after them allocate
//   nothing for it; and when a decoder that learnt the size from the picture itself asks where
//   to put it, it is offered only an allocator that makes nothing. (A codec library that
//   allocates its own buffers is beyond reach.)
// A refusal posts one error, "refused: …", on the playbin's bus. The callbacks run on
// GStreamer's streaming threads; the guard must outlive the playbin's run (until it is set to
// NULL).
#pragma once

#include <atomic>
#include <string>

using GstElement = struct _GstElement;

namespace media::internal {

class LocalFileGuard {
public:
    // `fileUri` is the address playbin opens (a file: address); `maxSide` the picture bound in
    // pixels.
    LocalFileGuard(const std::string& fileUri, int maxSide);
    LocalFileGuard(const LocalFileGuard&) = delete;
    LocalFileGuard& operator=(const LocalFileGuard&) = delete;

    // Watches everything `playbin` adds from now on. Before its first state change.
    void attach(GstElement* playbin);

    // Whether something was refused (any thread).
    [[nodiscard]] bool refused() const { return refused_.load(); }

    struct Callbacks;

private:
    void inspect(GstElement* element);
    void refuse(GstElement* at, const std::string& why);

    std::string filePath_;
    int maxSide_;
    GstElement* playbin_ = nullptr;
    std::atomic<bool> refused_ { false };
};

}  // namespace media::internal
