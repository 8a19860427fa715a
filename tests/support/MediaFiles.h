// Short video and sound files made with GStreamer's own test sources, for the player's tests and
// benchmarks. The video shows the colour bars of videotestsrc's "smpte" pattern.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// MPEG-4 video in AVI, `frames` frames at 10 per second; "" on success, else what went wrong.
// (This version's MPEG-4 encoder stamps no times, which only AVI does without.)
std::string makeAviVideo(
    const std::filesystem::path& path, int frames, int width = 320, int height = 240);
// H.264 video in MP4.
std::string makeMp4Video(const std::filesystem::path& path, int frames);
// A WMA sine tone of about `seconds` in ASF.
std::string makeWmaSound(const std::filesystem::path& path, double seconds);
// Motion JPEG video with an AAC sine tone, in QuickTime (MOV).
std::string makeMovWithSound(const std::filesystem::path& path, int frames);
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
// Runs a gst-launch style description to its end.
std::string runPipeline(const std::string& description);

// The colours of the seven top bars of the "smpte" pattern, left to right (full intensity, as this
// version draws them).
struct BarColour {
    int r, g, b;
};
inline constexpr BarColour kSmpteBars[7] = { { 255, 255, 255 }, { 255, 255, 0 }, { 0, 255, 255 },
    { 0, 255, 0 }, { 255, 0, 255 }, { 255, 0, 0 }, { 0, 0, 255 } };

}  // namespace testsupport
