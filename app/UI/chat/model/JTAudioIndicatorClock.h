// The recording indicator's clock without a view: the running time that each wave tick moves
// on by 0.2 s, the time limit and the warning before it, and the text the time label shows.
// Plain values; the indicator view holds one and shows what it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct JTAudioIndicatorText {
    std::string text;
    bool isWarning = false;  // red, and the owner is told the seconds left
    std::int64_t secondsLeft = 0;  // with isWarning
};

class JTAudioIndicatorClock {
public:
    static constexpr double kTickSeconds = 0.2;

    bool is4Record = true;  // a recording (warnings apply), not a playback
    std::int64_t limitTime = 0;  // longest recording in seconds; 0 = no limit
    std::int64_t timeLeft4warn = 0;  // seconds before the limit that warn; 0 = no warning
    double recordTime = 0;  // length of the last finished recording
    double performTime = 0;  // running time of the current recording or playback

    struct Tick {
        bool timedOut = false;  // past the limit: the owner finishes and reports it
        std::optional<std::int64_t> grewTo;  // whole seconds, when they grew
    };
    // One question of the wave: 0.2 s more.
    Tick tick();

    // The label for `seconds` whole seconds: "m:s" without zero padding ("0:7"), or while
    // recording within the warning time "还能录制%ld秒" with the seconds left to the limit.
    [[nodiscard]] JTAudioIndicatorText textFor(std::int64_t seconds) const;

    // A recording or playback ended: playback display, its time kept as recordTime.
    void finish();
    // Back to the recording display at 0.
    void stop();
};
