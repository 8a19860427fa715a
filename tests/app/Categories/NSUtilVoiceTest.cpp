/*
 * Checks voice conversion between WAV and AMR, then recording and playback, without audio hardware
 * or real waiting. The conversion tests synthesise samples, wrap them by hand as a WAV or encode
 * them as AMR frames, and compare the results with sizes and headers worked out from the frame
 * count. The device tests swap in a test clock, a fresh audio session and a generated input tone,
 * so time passes only when a test runs the clock. Those shared objects are process-wide, which is
 * why the fixture puts them back after each test.
 */
#include "app/Categories/NSUtilVoice.h"

#include "app/Categories/internal/AmrCodec.h"
#include "platform/device/AudioSession.h"
#include "tests/app/Categories/CategoriesTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using foundation::Data;
using NSUtil::internal::AmrEncoder;
using NSUtil::internal::AmrMode;

// A speech-like signal: a 140 Hz voice with harmonics, its loudness rising and falling.
std::vector<std::int16_t> speech(std::size_t samples)
{
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        double t = double(i) / 8000.0;
        // Swings between 0 and 1 three times a second, so the signal holds near-silence as well as
        // loud stretches.
        double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        double voice = 0.5 * std::sin(2 * M_PI * 140 * t) + 0.3 * std::sin(2 * M_PI * 280 * t)
            + 0.15 * std::sin(2 * M_PI * 700 * t);
        // The three partials add up to at most 0.95, so the peak stays within 12000 * 0.95 = 11400
        // and cannot overflow 16 bits.
        out[i] = std::int16_t(std::lround(12000 * envelope * voice));
    }
    return out;
}

// Appends the low byte first, as RIFF sizes are stored: 16 becomes 10 00 00 00 in hex.
void put32(Data& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Copies exactly four characters and no terminator, so a shorter tag must be padded with spaces,
// as "fmt " is.
void putTag(Data& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(tag[i]));
}

// A WAV as the recorder writes it (44-byte header), optionally with an extra chunk before the
// samples.
Data recordedWav(const std::vector<std::int16_t>& samples, bool withListChunk = false)
{
    Data out;
    putTag(out, "RIFF");
    put32(out, 0);  // not read by the conversion
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    // Little-endian fields: PCM (1), one channel, 0x1F40 = 8000 samples a second, 0x3E80 = 16000
    // bytes a second, 2 bytes per sample frame, 16 bits.
    for (std::uint8_t b : { 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0 })
        out.push_back(b);
    if (withListChunk) {
        putTag(out, "LIST");
        put32(out, 5);
        // The explicit length 6 keeps the trailing zero, which is the pad byte. A parser that
        // skips only the declared 5 bytes lands on that zero instead of on the "data" tag.
        for (char c : std::string("INFO!\0", 6))  // odd size: one pad byte follows
            out.push_back(std::uint8_t(c));
    }
    putTag(out, "data");
    put32(out, std::uint32_t(samples.size() * 2));
    for (std::int16_t s : samples) {
        // Low byte first, then the high byte taken from the unsigned pattern: -2 is 0xFFFE and is
        // written FE FF.
        out.push_back(std::uint8_t(s));
        out.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    return out;
}

// The header every voice WAV made from AMR carries.
Data expectedHeader(std::uint32_t frames)
{
    // One frame is 160 samples of 2 bytes, which is 20 ms at 8000 samples a second.
    std::uint32_t dataBytes = frames * 320;
    Data out;
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes of the 48-byte header: 4 for
    // "WAVE", 8 + 20 for the fmt chunk and 8 for the data chunk's head make 40.
    put32(out, dataBytes + 40);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    // The fmt chunk is 20 bytes here, the usual 16 and four zeros, so samples start at byte 48 and
    // not at 44 as in recordedWav.
    put32(out, 20);
    for (std::uint8_t b :
        { 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0, 0, 0 })
        out.push_back(b);
    putTag(out, "data");
    put32(out, dataBytes);
    return out;
}

Data amrMagic()
{
    return Data(NSUtil::internal::kAmrMagic.begin(), NSUtil::internal::kAmrMagic.end());
}

// Frames in the given modes, encoded from the speech signal.
Data amrFrames(const std::vector<AmrMode>& modes)
{
    // Every mode gets its own 160 samples, NoData included, so frame i always starts at sample i *
    // 160 and the last slice ends exactly at the end of the signal.
    auto signal = speech(modes.size() * 160);
    AmrEncoder encoder;
    Data out;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == AmrMode::NoData) {
            // Type 15 sits in bits 3 to 6, giving 0x78, and the quality bit adds 4. Such a frame
            // is this one byte with no payload, so the encoder is not called.
            out.push_back(0x7C);  // frame type 15, quality bit set
            continue;
        }
        std::span<const std::int16_t, 160> frame(signal.data() + i * 160, 160);
        encoder.encode(frame, modes[i], out);
    }
    return out;
}

// Undoes the size sum of expectedHeader: 16048 bytes are (16048 - 48) / 320 = 50 frames. The WAV
// must hold at least its 48-byte header, or the unsigned subtraction wraps.
std::uint32_t frameCountOf(const Data& wav)
{
    return std::uint32_t((wav.size() - 48) / 320);
}

// Conversion
// ----------------------------------------------------------------------------------------

struct RoundTripCase {
    // Becomes the test's name suffix, so it must be unique and made only of letters, digits and
    // underscores.
    const char* name;
    std::size_t samples;
    bool listChunk;
    // Whole frames expected, samples / 160 rounded down: 8159 samples still give 50.
    std::uint32_t frames;
};

class NSUtilVoiceRoundTripTest : public testing::TestWithParam<RoundTripCase> { };

TEST_P(NSUtilVoiceRoundTripTest, WavToAmrAndBackKeepsTheFramesAndTheHeader)
{
    const RoundTripCase& c = GetParam();
    auto amr = NSUtil::convertWav2Amr(recordedWav(speech(c.samples), c.listChunk));
    ASSERT_TRUE(amr.has_value());
    // A 12.2 frame is one header byte and 31 bytes of speech, so 50 frames take 6 + 32 * 50 = 1606
    // bytes.
    ASSERT_EQ(amr->size(), 6 + 32 * std::size_t(c.frames)) << "every frame in mode 12.2";
    EXPECT_EQ(Data(amr->begin(), amr->begin() + 6), amrMagic());
    // Each frame starts with its header: type 7 shifted left by 3 is 0x38, and the quality bit
    // makes it 0x3C.
    for (std::size_t f = 0; f < c.frames; ++f)
        EXPECT_EQ((*amr)[6 + 32 * f], 0x3C) << "frame " << f;

    auto wav = NSUtil::convertAmr2Wav(amr);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->size(), 48 + 320 * std::size_t(c.frames));
    EXPECT_EQ(Data(wav->begin(), wav->begin() + 48), expectedHeader(c.frames));
}

// With 100 samples no frame is complete, yet the conversion succeeds both ways: the AMR is its
// 6-byte magic alone and the WAV its 48-byte header alone.
INSTANTIATE_TEST_SUITE_P(, NSUtilVoiceRoundTripTest,
    testing::Values(RoundTripCase { "OneSecond", 8000, false, 50 },
        RoundTripCase { "PartialLastFrameIsDropped", 8000 + 159, false, 50 },
        RoundTripCase { "ShorterThanAFrame", 100, false, 0 },
        RoundTripCase { "ChunkBeforeTheSamplesIsSkipped", 1600, true, 10 }),
    [](const auto& info) { return std::string(info.param.name); });

// Frames of different modes differ in length, so a decoder that took one frame's size for the
// whole stream would lose its place at the first change of mode.
TEST(NSUtilVoiceTest, AmrDecodingFollowsEachFramesOwnHeader)
{
    struct Case {
        const char* name;
        std::vector<AmrMode> modes;
    };
    const Case cases[] = {
        { "two modes and an empty frame",
            { AmrMode::MR122, AmrMode::MR475, AmrMode::MR475, AmrMode::NoData, AmrMode::MR122,
                AmrMode::MR122 } },
        { "every speech mode",
            { AmrMode::MR475, AmrMode::MR515, AmrMode::MR59, AmrMode::MR67, AmrMode::MR74,
                AmrMode::MR795, AmrMode::MR102, AmrMode::MR122 } },
        { "low mode first", { AmrMode::MR475, AmrMode::MR122, AmrMode::NoData, AmrMode::MR74 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data amr = amrMagic();
        Data frames = amrFrames(c.modes);
        amr.insert(amr.end(), frames.begin(), frames.end());
        auto wav = NSUtil::convertAmr2Wav(amr);
        ASSERT_TRUE(wav.has_value());
        // An empty frame still counts as 20 ms of sound, so the first case gives six frames for
        // its six modes.
        EXPECT_EQ(frameCountOf(*wav), c.modes.size());
        EXPECT_EQ(
            Data(wav->begin(), wav->begin() + 48), expectedHeader(std::uint32_t(c.modes.size())));
    }
}

// Damage after good frames does not fail the conversion: the frames before it are kept and the
// header is written for that number.
TEST(NSUtilVoiceTest, AmrDecodingStopsCleanlyAtAnUnknownFrameTypeOrACutFrame)
{
    Data twoFrames = amrFrames({ AmrMode::MR122, AmrMode::MR122 });
    struct Case {
        const char* name;
        Data tail;  // after "#!AMR\n" and two good frames
        // The total expected, with the two good frames counted in.
        std::uint32_t frames;
    };
    // The header bytes are the type times 8 plus 4: type 9 gives 0x4C and type 14 gives 0x74. The
    // 0x3C cases lack some or all of their 31 payload bytes. Only 0x7C is complete as a single
    // byte, so it alone adds a third frame.
    const Case cases[] = {
        { "nothing more", {}, 2 },
        { "frame type 9", { 0x4C, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 2 },
        { "frame type 14 then a good frame", { 0x74, 0x3C }, 2 },
        { "a 12.2 frame cut short", { 0x3C, 1, 2, 3 }, 2 },
        { "a lone header byte", { 0x3C }, 2 },
        { "an empty frame at the very end", { 0x7C }, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data amr = amrMagic();
        amr.insert(amr.end(), twoFrames.begin(), twoFrames.end());
        amr.insert(amr.end(), c.tail.begin(), c.tail.end());
        auto wav = NSUtil::convertAmr2Wav(amr);
        ASSERT_TRUE(wav.has_value());
        EXPECT_EQ(wav->size(), 48 + 320 * std::size_t(c.frames));
        EXPECT_EQ(Data(wav->begin(), wav->begin() + 48), expectedHeader(c.frames));
    }
}

TEST(NSUtilVoiceTest, InputThatIsNotTheRightFormatGivesNil)
{
    Data wav = recordedWav(speech(1600));
    // 12 bytes of RIFF head and 8 + 16 of fmt chunk make 36, so the cut falls just before the
    // "data" tag.
    Data noData(wav.begin(), wav.begin() + 36);  // RIFF header and fmt chunk only
    Data hugeChunk = noData;
    putTag(hugeChunk, "LIST");
    // The chunk's body starts at byte 44. In 32-bit arithmetic, 44 + 0xFFFFFFF0 wraps round to 28,
    // back inside the file, so the parser must not follow such a sum.
    put32(hugeChunk, 0xFFFFFFF0u);  // claims far more than the file holds
    hugeChunk.resize(hugeChunk.size() + 64, 0);

    EXPECT_EQ(NSUtil::convertAmr2Wav(std::nullopt), std::nullopt);
    EXPECT_EQ(NSUtil::convertAmr2Wav(wav), std::nullopt) << "a WAV is not AMR";
    // The magic without its final newline is refused as well.
    EXPECT_EQ(NSUtil::convertAmr2Wav(Data { '#', '!', 'A', 'M', 'R' }), std::nullopt);
    EXPECT_EQ(NSUtil::convertAmr2Wav(amrMagic()), expectedHeader(0)) << "a header alone: no frames";

    EXPECT_EQ(NSUtil::convertWav2Amr(std::nullopt), std::nullopt);
    EXPECT_EQ(NSUtil::convertWav2Amr(Data {}), std::nullopt);
    EXPECT_EQ(NSUtil::convertWav2Amr(noData), std::nullopt) << "no data chunk: stops at the end";
    EXPECT_EQ(NSUtil::convertWav2Amr(hugeChunk), std::nullopt);
}

TEST(NSUtilVoiceTest, ConversionsAtTheSameMomentDoNotMeet)
{
    // Frozen clock: every conversion below starts in the same second. Each thread converts
    // its own recording many times; each result must be that recording's own.
    auto clock = std::make_shared<foundation::TestClock>();
    foundation::Clock::setShared(clock);
    const Data wavA = recordedWav(speech(8000));
    // Half a second of a constant level makes 25 frames against the 50 of wavA, so a result that
    // went to the wrong thread shows up even in its size.
    const Data wavB = recordedWav(std::vector<std::int16_t>(4000, 3000));
    const auto amrA = NSUtil::convertWav2Amr(wavA);
    const auto amrB = NSUtil::convertWav2Amr(wavB);
    ASSERT_TRUE(amrA && amrB);
    ASSERT_NE(amrA, amrB);
    const auto backA = NSUtil::convertAmr2Wav(amrA);
    const auto backB = NSUtil::convertAmr2Wav(amrB);

    // Entries in the working directory are counted before and after, so a conversion that left a
    // file there would be noticed.
    auto cwdBefore = std::distance(std::filesystem::directory_iterator("."), {});
    // One slot per thread, so the counters need no lock; they are read only after both joins.
    std::array<int, 2> mismatches {};
    auto convert = [&](int who, const Data& wav, const std::optional<Data>& amr,
                       const std::optional<Data>& back) {
        for (int i = 0; i < 20; ++i) {
            mismatches[std::size_t(who)] += NSUtil::convertWav2Amr(wav) != amr;
            mismatches[std::size_t(who)] += NSUtil::convertAmr2Wav(amr) != back;
        }
    };
    // std::thread copies its arguments unless they are wrapped in std::cref. The referenced data
    // has to outlive the threads, which the joins below ensure.
    std::thread a(convert, 0, std::cref(wavA), std::cref(amrA), std::cref(backA));
    std::thread b(convert, 1, std::cref(wavB), std::cref(amrB), std::cref(backB));
    a.join();
    b.join();
    EXPECT_EQ(mismatches, (std::array<int, 2> { 0, 0 }));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), cwdBefore);
    EXPECT_EQ(NSUtil::generateUniqueCode(), "1767225600");
    foundation::Clock::setShared(nullptr);
}

// Recording and playback
// ----------------------------------------------------------------------------

struct PlayerEnds : device::AudioPlayerDelegate {
    void audioPlayerDidFinishPlaying(device::AudioPlayer&, bool successfully) override
    {
        ends.push_back(successfully);
    }
    // One entry per notification, so a missing or repeated end shows in the size as well as in the
    // value.
    std::vector<bool> ends;
};

class NSUtilVoiceDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        device::AudioSession::resetShared();
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(300, 0.5));
        // The counter separates tests within one process and the process id separates test
        // processes running side by side.
        static int serial = 0;
        folder = std::filesystem::temp_directory_path()
            / ("orbalt-voice-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Work still pending on the clock runs before the shared objects are replaced, and a clock
        // that never falls idle fails the test.
        EXPECT_TRUE(clock->runUntilIdle());
        device::AudioRecorder::setDefaultInput(device::AudioInput());
        device::AudioSession::resetShared();
        foundation::Clock::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::shared_ptr<device::AudioSession> session() { return device::AudioSession::shared(); }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    std::filesystem::path folder;
    categories_test::LogCapture log;
};

TEST_F(NSUtilVoiceDeviceTest, RecordingWithAnEmptyPathLeavesTheSessionAlone)
{
    // Permission is granted so that the nil results can only come from the empty path and the
    // absent URL.
    session()->setRecordPermission(device::RecordPermission::Granted);
    EXPECT_EQ(NSUtil::recordingAudioToPath(""), nullptr);
    EXPECT_EQ(NSUtil::recordingAudioToURL(std::nullopt), nullptr);
    EXPECT_TRUE(session()->categoryHistory().empty());
    EXPECT_EQ(session()->promptCount(), 0);
}

TEST_F(NSUtilVoiceDeviceTest, OnlyAnAnswerGivenAtOnceStartsARecording)
{
    std::string path = (folder / "voice.wav").string();

    // Undecided: the prompt shows, the answer comes later, and this call gives nil.
    EXPECT_EQ(NSUtil::recordingAudioToPath(path), nullptr);
    EXPECT_EQ(session()->promptCount(), 1);
    // Delivering the answer changes the permission but starts no recording, so the caller has to
    // ask again, as the next call does.
    ASSERT_TRUE(clock->runUntilIdle());  // the user allows; the late answer lands harmlessly
    EXPECT_TRUE(session()->categoryHistory().empty());

    auto recorder = NSUtil::recordingAudioToPath(path);
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->isMeteringEnabled());
    EXPECT_EQ(session()->category(), device::AudioSessionCategory::Record);
    NSUtil::stopRecordingAudioWithRecorder(recorder);

    session()->setRecordPermission(device::RecordPermission::Denied);
    EXPECT_EQ(NSUtil::recordingAudioToPath(path), nullptr);
}

TEST_F(NSUtilVoiceDeviceTest, StopReturnsTheRecordedSecondsAndTheFileConvertsToAmr)
{
    session()->setRecordPermission(device::RecordPermission::Granted);
    auto path = folder / "我的 语音.wav";
    // The percent escapes are the UTF-8 bytes of the name in `path`, with %20 for the space; the
    // recorder must end up with the decoded path.
    auto recorder = NSUtil::recordingAudioToURL(
        "file://" + (folder / "%E6%88%91%E7%9A%84%20%E8%AF%AD%E9%9F%B3.wav").string());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->url(), path);
    clock->runFor(3.25);
    EXPECT_DOUBLE_EQ(NSUtil::stopRecordingAudioWithRecorder(recorder), 3.25);
    EXPECT_FALSE(recorder->isRecording());

    std::ifstream in(path, std::ios::binary);
    Data wav((std::istreambuf_iterator<char>(in)), {});
    auto amr = NSUtil::convertWav2Amr(wav);
    ASSERT_TRUE(amr.has_value());
    // 3.25 * 50 is 162.5 and the cast drops the half frame, so 162 frames give 5190 bytes.
    EXPECT_EQ(amr->size(), 6 + 32 * std::size_t(3.25 * 50)) << "one frame per 20 ms";
}

TEST_F(NSUtilVoiceDeviceTest, ARecorderThatCannotStartIsStillReturnedAndTheErrorLogged)
{
    session()->setRecordPermission(device::RecordPermission::Granted);
    // The folder "missing" is never created, so the file cannot be opened. A non-null recorder
    // therefore does not prove that recording began; isRecording() does.
    auto recorder = NSUtil::recordingAudioToPath((folder / "missing" / "voice.wav").string());
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->isRecording());
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Error: ", 0), 0u) << lines.back();
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "])");
}

TEST_F(NSUtilVoiceDeviceTest, PlaybackPlaysOnceAndFinishesOnTheClock)
{
    Data amr = amrMagic();
    Data frames = amrFrames(std::vector<AmrMode>(50, AmrMode::MR122));  // one second
    amr.insert(amr.end(), frames.begin(), frames.end());
    Data wav = NSUtil::convertAmr2Wav(amr).value();
    auto path = folder / "voice.wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

    auto delegate = std::make_shared<PlayerEnds>();
    struct Case {
        const char* name;
        std::function<std::shared_ptr<device::AudioPlayer>()> play;
        bool metering;
    };
    const Case cases[] = {
        { "path", [&] { return NSUtil::playAudioWithPath(path.string(), delegate); }, false },
        { "URL", [&] { return NSUtil::playAudioWithURL("file://" + path.string(), delegate); },
            false },
        { "bytes", [&] { return NSUtil::playAudioWithData(wav, delegate); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->ends.clear();
        // Starting from Record makes the Playback check below prove that the play call itself
        // switched the category.
        ASSERT_TRUE(session()->setCategory(device::AudioSessionCategory::Record).ok());
        auto player = c.play();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(session()->category(), device::AudioSessionCategory::Playback);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(player->numberOfLoops(), 0);
        EXPECT_EQ(player->isMeteringEnabled(), c.metering);
        EXPECT_DOUBLE_EQ(player->duration(), 1.0);
        // The two steps bracket the end of a 1.0 second sound: nothing has been reported at 0.99,
        // and exactly one end at 1.01.
        clock->runFor(0.99);
        EXPECT_TRUE(delegate->ends.empty());
        clock->runFor(0.02);
        EXPECT_EQ(delegate->ends, std::vector<bool> { true });
    }

    auto stopped = NSUtil::playAudioWithPath(path.string(), delegate);
    NSUtil::stopAudioWithPalyer(stopped);
    NSUtil::stopAudioWithPalyer(nullptr);
    clock->runFor(2);
    // The single entry is left over from the last case above, so stopping a player reports no end.
    EXPECT_EQ(delegate->ends.size(), 1u);
}

TEST_F(NSUtilVoiceDeviceTest, PlaybackOfNothingOrOfBrokenSoundGivesNil)
{
    auto delegate = std::make_shared<PlayerEnds>();
    EXPECT_EQ(NSUtil::playAudioWithPath("", delegate), nullptr);
    EXPECT_EQ(NSUtil::playAudioWithURL(std::nullopt, delegate), nullptr);
    EXPECT_EQ(NSUtil::playAudioWithData(std::nullopt, delegate), nullptr);
    // Checked before the calls below: empty input is turned away before the session's category is
    // touched.
    EXPECT_TRUE(session()->categoryHistory().empty());

    EXPECT_EQ(NSUtil::playAudioWithPath((folder / "missing.wav").string(), delegate), nullptr);
    EXPECT_EQ(NSUtil::playAudioWithData(amrMagic(), delegate), nullptr);
    EXPECT_EQ(NSUtil::playAudioWithURL("http://example.invalid/a.wav", delegate), nullptr);
}

}  // namespace
