// Keeps a playbin to the one local file it opens, to the player's elements (PlayerElements.h),
// and to pictures of a bounded size. playbin
// picks its elements by what the bytes say, and Debian's plug-ins hold demuxers that fetch what
// a playlist or a manifest names (HLS, DASH, Smooth Streaming) and sources for every kind of
// address; a file from a sender is untrusted whatever its name says. So:
// - decodebin plugs only elements whose class says they read the bytes they are given
//   (demuxers, parsers, decoders) and that are on the player's list for their place. One that
//   handles addresses, or of class Network, Adaptive, Source or Protocol, fails the file; any
//   other (a sink, a hardware decoder, a chiptune emulator) is passed over, and decodebin tries
//   the next or fails the file for want of a plug-in;
// - the one source reads this file: orbaltfdsrc on its descriptor (DescriptorSource.h, where
//   every other address makes a source that reads nothing); any other source added anywhere in
//   the pipeline is refused and kept from starting, and so is any element of class Network or
//   Adaptive;
// - a picture wider or taller than the bound is refused from the caps that first state its
//   size: at decodebin's choice of an element for it, before a decoder is made; on every caps
//   event in and out of demuxers, parsers and decoders, so the elements after them allocate
//   nothing for it; and when a decoder that learnt the size from the picture itself asks where
//   to put it, it is offered only an allocator that makes nothing. (A codec library that
//   allocates its own buffers is beyond reach.)
// - a file that names another to be read instead (a reference movie) is refused as soon as its
//   demuxer says so;
// - a video (or picture) stream that no element on the list reads fails the file: its sound
//   does not play alone as if it were a song.
// A refusal posts one error, "refused: …" (or why the video cannot play), on the playbin's bus. The
// callbacks run on GStreamer's streaming threads; the guard must outlive the playbin's run (until
// it is set to NULL).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using GstElement = struct _GstElement;

namespace media::helper {

class LocalFileGuard {
public:
    // `fileUri` is the address playbin opens (orbalt-fd:); `maxSide` the picture bound in
    // pixels.
    LocalFileGuard(const std::string& fileUri, int maxSide);
    LocalFileGuard(const LocalFileGuard&) = delete;
    LocalFileGuard& operator=(const LocalFileGuard&) = delete;

    // Watches everything `playbin` adds from now on. Before its first state change.
    void attach(GstElement* playbin);
    // A demuxer said the file is only a reference to `location` (a QuickTime reference movie's
    // "redirect" message, which playbin follows): refused at once, whether or not playbin gets
    // as far as following it. Any thread (the bus's sync handler).
    void refuseReference(GstElement* from, const std::string& location);

    // Whether something was refused (any thread).
    [[nodiscard]] bool refused() const { return refused_.load(); }
    // The factory names of every element the playbin made, in order, and of those decodebin
    // considered and this guard passed over (any thread; for the tests).
    [[nodiscard]] std::vector<std::string> elementsMade() const;
    [[nodiscard]] std::vector<std::string> elementsPassedOver() const;

    struct Callbacks;

private:
    void inspect(GstElement* element);
    void refuse(GstElement* at, const std::string& why);
    void notePassedOver(const std::string& factory);

    std::string fileUri_;
    int maxSide_;
    GstElement* playbin_ = nullptr;
    std::atomic<bool> refused_ { false };
    mutable std::mutex namesMutex_;
    std::vector<std::string> made_;
    std::vector<std::string> passedOver_;
};

}  // namespace media::helper
