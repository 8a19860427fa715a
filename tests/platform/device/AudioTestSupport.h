// Shared set-up of the audio device tests: a virtual clock, a fresh shared audio session and
// a throw-away folder for sound files.
#pragma once

#include "platform/device/AudioSession.h"
#include "platform/foundation/Value.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace device::audio_test {

// A little-endian PCM WAV file of the given shape; `samples` are interleaved 16-bit values
// narrowed to 8 bits when `bits` is 8.
inline foundation::Data makeWav(
    int rate, int channels, int bits, const std::vector<std::int16_t>& samples)
{
    int bytesPerSample = bits / 8;
    // The samples are interleaved, so their number already includes all channels and is not
    // multiplied by them.
    auto dataBytes = std::uint32_t(samples.size() * std::size_t(bytesPerSample));
    foundation::Data out;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(t[i]));
    };
    // Writes the low byte first by shifting, so the file is little-endian whatever the byte order
    // of the host.
    auto u16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and length: 44 - 8 = 36, plus the data. Four
    // 16-bit samples give 44.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(std::uint32_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * bytesPerSample));
    u16(std::uint32_t(channels * bytesPerSample));
    u16(std::uint32_t(bits));
    tag("data");
    u32(dataBytes);
    // 8-bit WAV samples are unsigned with silence at 128, so the high byte is shifted up: -32768
    // becomes 0, 0 becomes 128 and 32767 becomes 255.
    for (std::int16_t s : samples) {
        if (bits == 8)
            out.push_back(std::uint8_t((s >> 8) + 128));
        else
            u16(std::uint16_t(s));
    }
    return out;
}

// `seconds` of a sine at `amplitude` of full scale, mono.
inline std::vector<std::int16_t> sine(int rate, double seconds, double frequency, double amplitude)
{
    // Rounded, not cut off, so that a product just below a whole number does not lose a sample;
    // 0.0005 s at 8000 Hz gives 4.
    std::vector<std::int16_t> out(std::size_t(std::llround(rate * seconds)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(
            std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * double(i) / rate)));
    return out;
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so a
// reader that follows sees all the bytes.
inline void writeFile(const std::filesystem::path& path, const foundation::Data& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline foundation::Data readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty data, not as an error.
    return foundation::Data(std::istreambuf_iterator<char>(in), {});
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        AudioSession::resetShared();
        static int serial = 0;
        // The process id keeps test programs running side by side apart, and the serial number
        // separates the tests within one.
        folder = std::filesystem::temp_directory_path()
            / ("orbalt-audio-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Pending work runs while the clock and session are still in place; work that does not
        // come to rest fails the test.
        EXPECT_TRUE(clock->runUntilIdle());
        AudioSession::resetShared();
        foundation::Clock::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::filesystem::path folder;
};

}  // namespace device::audio_test
