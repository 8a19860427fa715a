// Small helpers of the IM library: splitting texts at a separator, folder paths, date texts
// and random ids. Stateless; the date helpers read foundation::Clock and the current time zone.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace StringSplit {

// The piece at `index` of `text` split at every `symbol`; "" when there is no such piece.
[[nodiscard]] std::string splitString(
    std::string_view text, std::string_view symbol, std::int32_t index);
// The height in a file name "<prefix>_<width>_<height>|<rest>" (the third piece at "_", cut
// before the first "|").
[[nodiscard]] std::string splitStringGetImageHeight(std::string_view text);

}  // namespace StringSplit

namespace FilePath {

// Folders of the app home with `name` appended as a path component.
[[nodiscard]] std::string filePathOfDocuments(std::string_view name);
[[nodiscard]] std::string filePathOfCaches(std::string_view name);
[[nodiscard]] std::string filePathOfLibrary(std::string_view name);
[[nodiscard]] std::string filePathOfTmp(std::string_view name);
// The text before the first "@" (the whole text without one).
[[nodiscard]] std::string deleteOpenFireName(std::string_view text);
// The text after the first "/", or nothing without one.
[[nodiscard]] std::optional<std::string> getFromWithRoomMessageFrom(std::string_view text);
// `millis` (milliseconds since 1970 as text) written with `format`, by default
// "yyyy-MM-dd hh:mm:ss".
[[nodiscard]] std::string timeWithSecondAndFormat(
    std::string_view millis, std::optional<std::string_view> format = {});
// `text` parsed with `format` (default "yyyy-MM-dd HH:mm:ss") as whole seconds since 1970 in
// decimal text; nothing when it does not parse.
[[nodiscard]] std::optional<std::string> secondWithTimeAndFormat(
    std::string_view text, std::optional<std::string_view> format = {});

}  // namespace FilePath

namespace DateText {

inline constexpr const char* kDefaultFormat = "yyyy-MM-dd HH:mm:ss";

// `date` in the current time zone with `format` (default kDefaultFormat; calendar year "yyyy",
// never the week-based "YYYY", which names the wrong year around New Year).
[[nodiscard]] std::string stringWithFormatter(
    foundation::Date date, std::optional<std::string_view> format = {});
// The clock's current time written by stringWithFormatter.
[[nodiscard]] std::string nowDateStringWithFormatter(std::optional<std::string_view> format = {});
// The time of a server time stamp: its first ten characters read as seconds since 1970 (a
// millisecond stamp loses its last three digits). Nothing for a text shorter than ten
// characters or not starting with digits.
[[nodiscard]] std::optional<std::int64_t> secondsOfTimeStamp(std::string_view stamp);
// The time stamp's time (the current time when it is no valid stamp) written by
// stringWithFormatter.
[[nodiscard]] std::string nowDateStringWithFormatter(
    std::optional<std::string_view> format, std::string_view time);
// The clock's current time in whole seconds (fraction cut off).
[[nodiscard]] std::int64_t nowSeconds();

}  // namespace DateText

// A fresh random UUID in its 36-character upper-case text form.
[[nodiscard]] std::string RandomId();
