// Short video and sound files made with GStreamer's own test sources, for the player's tests and
// benchmarks (the video shows the colour bars of videotestsrc's "smpte" pattern), and files a
// sender could craft: playlists, manifests, pictures that say they are huge.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// MPEG-4 video in AVI, `frames` frames at 10 per second; "" on success, else what went wrong.
// (This version's MPEG-4 encoder stamps no times, which only AVI does without.)
std::string makeAviVideo(
    const std::filesystem::path& path, int frames, int width = 320, int height = 240);
// MPEG-4 video at 25 frames a second with an MP3 sine tone, in AVI: `seconds` long.
std::string makeAviWithSound(
    const std::filesystem::path& path, int seconds, int width = 320, int height = 240);
// H.264 video in MP4.
std::string makeMp4Video(const std::filesystem::path& path, int frames);
// A WMA sine tone of about `seconds` in ASF.
std::string makeWmaSound(const std::filesystem::path& path, double seconds);
// Motion JPEG video with an AAC sine tone, in QuickTime (MOV).
std::string makeMovWithSound(const std::filesystem::path& path, int frames);
// The same with a tone of `soundSeconds` that starts `soundFrom` seconds into the pictures.
std::string makeMovWithSoundPart(
    const std::filesystem::path& path, int frames, double soundSeconds, double soundFrom);
// An AAC sine tone of about `seconds` in MP4.
std::string makeMp4Sound(const std::filesystem::path& path, double seconds);
// A sine tone of exactly `seconds` × 8,000 samples, 8 kHz mono 16-bit, in WAV.
std::string makeWavSound(const std::filesystem::path& path, double seconds);
// An MP3 sine tone of about `seconds`.
std::string makeMp3Sound(const std::filesystem::path& path, double seconds);
// Theora video with a Vorbis tone in Ogg.
std::string makeOggVideo(const std::filesystem::path& path, int frames);
// MPEG-2 video at 25 frames a second with an MPEG-1 Layer II tone, in an MPEG program stream
// (mpg): `frames` frames.
std::string makeMpegProgramStream(const std::filesystem::path& path, int frames);
// An AC-3 sine tone of about `seconds` in RealMedia (FFmpeg's muxer takes no RealVideo from
// GStreamer, and AC-3 is the only sound it accepts).
std::string makeRealMediaSound(const std::filesystem::path& path, double seconds);
// H.263 video (176 × 144, 10 a second) with an AMR-NB tone in 3GPP: `frames` frames.
std::string make3gpVideo(const std::filesystem::path& path, int frames);
// H.265 (HEVC) video with an AAC tone, as phones record it: `frames` frames at 10 a second, in
// MP4 (`container` "mp4") or QuickTime ("mov").
std::string makeHevcVideo(const std::filesystem::path& path, int frames,
    const std::string& container, int width = 320, int height = 240);
// Apple ProRes 422 video with an AAC tone in QuickTime, as phones record in their professional
// mode: `frames` frames at 10 a second.
std::string makeProResMov(const std::filesystem::path& path, int frames);
// DV video (PAL, 720 × 576, 25 a second) in AVI, as camcorders write it: `frames` frames.
std::string makeDvAvi(const std::filesystem::path& path, int frames);
// Raw DV video (PAL, 720 × 576, 25 a second), frame after frame with no container around it, as
// a camcorder's .dv file: `frames` frames.
std::string makeRawDv(const std::filesystem::path& path, int frames);
// An Apple Lossless (ALAC) tone of about `seconds` in QuickTime.
std::string makeAlacMov(const std::filesystem::path& path, double seconds);
// VP8 video with an MP3 tone in AVI: a video stream that none of the player's decoders reads.
std::string makeVp8Avi(const std::filesystem::path& path, int frames);
// VP8 video in WebM: a container none of the player's demuxers reads.
std::string makeVp8Webm(const std::filesystem::path& path, int frames);
// An AAC tone of about `seconds` in an MPEG transport stream (the segment of an HLS playlist).
std::string makeTransportStreamSound(const std::filesystem::path& path, double seconds);
// One flat grey Motion JPEG picture of `width` × `height` (its header and at most 4 KB of data),
// in a MOV whose track says 320 × 240: only the decoder learns the real size.
std::string makeMovHidingItsSize(const std::filesystem::path& path, int width, int height);

// One flat grey Motion JPEG picture of `width` × `height` in a MOV whose track says so.
std::string makeMovStatingItsSize(const std::filesystem::path& path, int width, int height);

// Files written byte by byte, without decoding anything (a picture too large to decode costs
// nothing to write). Each returns "" on success, else what went wrong.
// A one-component JPEG of `width` × `height` whose every block is flat: its tables, its header
// and at most 4 KB of picture data (a decoder fills in what is cut off).
std::string writeGreyJpeg(const std::filesystem::path& path, int width, int height);
// A four-channel tracker module of one silent pattern (what a chiptune or tracker decoder reads).
std::string writeTrackerModule(const std::filesystem::path& path);
// A black PNG of `width` × `height`, one bit a pixel (12000 × 12000 is about 18 KB).
std::string writeBlackPng(const std::filesystem::path& path, int width, int height);
// One grey frame of raw video in YUV4MPEG2 (a raw stream no decoder reads, `width` × `height`).
std::string writeY4mFrame(const std::filesystem::path& path, int width, int height);
// A QuickTime reference movie: no track of its own, only a reference to `uri` (absolute, or
// relative to the movie), which a player that follows it opens instead.
std::string writeReferenceMovie(const std::filesystem::path& path, const std::string& uri);
// An HLS playlist of one segment at `segmentUri` (absolute, or relative to the playlist).
std::string writeHlsPlaylist(const std::filesystem::path& path, const std::string& segmentUri);
// A DASH manifest of one MP4 representation at `mediaUri`.
std::string writeDashManifest(const std::filesystem::path& path, const std::string& mediaUri);
// A Smooth Streaming manifest of one AAC stream whose fragments lie under `urlPattern`.
std::string writeSmoothStreamingManifest(
    const std::filesystem::path& path, const std::string& urlPattern);

// Runs a gst-launch style description to its end, at most `seconds` of real time.
std::string runPipeline(const std::string& description, int seconds = 60);

// The colours of the seven top bars of the "smpte" pattern, left to right (full intensity, as this
// version draws them).
struct BarColour {
    int r, g, b;
};
inline constexpr BarColour kSmpteBars[7] = { { 255, 255, 255 }, { 255, 255, 0 }, { 0, 255, 255 },
    { 0, 255, 0 }, { 255, 0, 255 }, { 255, 0, 0 }, { 0, 0, 255 } };

}  // namespace testsupport
