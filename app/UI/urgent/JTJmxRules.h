// The urgent letter's rules that the bubbles, the pop-up and the chat screens share, as pure
// functions: the read counter beside an own letter, the row heights, and the widths that grow
// with a voice letter's length. Nothing here touches a view or the clock; callers pass the time.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

class JTJmxObject;

namespace JTJmxRules {

// The clock correction that hides the counter (cloud history passes it).
inline constexpr std::int64_t kNoCounterMarker = std::numeric_limits<std::int64_t>::max();
// Seconds after which a letter still unread was reached by SMS.
inline constexpr std::int64_t kReachedAfterSeconds = 180;

// What the read counter shows.
struct ReadCounter {
    bool hidden = false;
    std::string title;
    bool tappable = false;  // tappable titles are blue, the others light grey

    friend bool operator==(const ReadCounter&, const ReadCounter&) = default;
};

// Members counted: an array's size; absent, null or anything not an array counts 0.
[[nodiscard]] std::int64_t memberCount(const JTJmxObject& letter, bool unread);

// The counter of a bubble built or rebound at `nowSeconds` for a letter sent at
// `messageTimeStamp` (whole seconds), with the clock correction `timeDifference`.
[[nodiscard]] ReadCounter builtCounter(const JTJmxObject& letter, std::int64_t nowSeconds,
    std::int64_t timeDifference, std::int64_t messageTimeStamp);
// The counter after a reader report: the title follows the new lists, but the age rule is not
// applied again, visibility stays, and a counter that was not tappable never becomes so.
[[nodiscard]] ReadCounter refreshedCounter(const ReadCounter& before, const JTJmxObject& letter);

// Row heights ----
// The text bubble's label height for a measured text height (at least 15).
[[nodiscard]] double textLabelHeight(double measuredHeight);
// The base row (without the time row): text h + 55 when h > 15, else 70; voice 68; +12 in a
// group conversation. A letter of neither type has an empty row of 0.
enum class LetterKind { Text, Voice, None };
[[nodiscard]] LetterKind kindOf(const JTJmxObject& letter);
[[nodiscard]] double baseRowHeight(LetterKind kind, double measuredTextHeight, bool isGroup);
// The whole row: base + 20 with a time row; an empty row stays 0.
[[nodiscard]] double rowHeight(double baseHeight, bool showTimeStamp);

// Voice lengths ----
// The letter's length in whole seconds, nullopt-like -1 when its "duration" is missing or not a
// whole decimal number; negative lengths read 0 and lengths past an hour read 3600.
[[nodiscard]] std::int64_t durationSeconds(const JTJmxObject& letter);
// The voice bubble's frame: 2·d + 88 points, d at most 60 so the frame fits any screen.
[[nodiscard]] double voiceBubbleWidth(std::int64_t seconds);
// The pop-up's voice button: 80 + 4·d, 100 without a length, at most 0.75·(cardWidth − 60).
[[nodiscard]] double popupVoiceButtonWidth(std::int64_t seconds, double cardWidth);

// The letter's "jid" as the report names it: a text as it is, a whole number in decimal; ""
// for anything else, or for a text that is not [A-Za-z0-9_-]{1,64} (it goes into a path).
[[nodiscard]] std::string letterIDText(const JTJmxObject& letter);
// The letter's "create_time" in milliseconds (a number or decimal text); 0 when unreadable.
[[nodiscard]] std::int64_t createTimeMs(const JTJmxObject& letter);

// A voice letter's file name from the peer: used only when it matches [A-Za-z0-9_-]{1,64}.
[[nodiscard]] bool isSafeVoiceName(const std::string& name);

}  // namespace JTJmxRules
