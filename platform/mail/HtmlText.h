// A mail's HTML as styled runs for the screens' text views, and runs back to a minimal UTF-8
// HTML document for the builder. Only what a text view shows survives: text, bold, italic,
// underline, colour, size, links (http, https, mailto) and line breaks ("\n" in a run's text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<std::uint32_t> color;  // 0xRRGGBB
    std::optional<double> fontSize;  // CSS pixels
    std::string link;  // empty when the run is no link

    bool operator==(const TextStyle&) const = default;
};

struct TextRun {
    std::string text;  // UTF-8; "\n" for a line break
    TextStyle style;

    bool operator==(const TextRun&) const = default;
};

// Runs in document order; neighbours of one style are merged, blanks collapsed as a browser
// does, scripts, styles and the head left out. Never fails: unreadable input gives its text.
[[nodiscard]] std::vector<TextRun> htmlToRuns(std::string_view html);

// "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>...</body></html>".
[[nodiscard]] std::string runsToHtml(const std::vector<TextRun>& runs);

// The runs' text joined.
[[nodiscard]] std::string runsText(const std::vector<TextRun>& runs);

}  // namespace mail
