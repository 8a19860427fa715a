// Text measuring and splitting. Line splitting measures every candidate prefix from the longest
// down, so it is quadratic in the line length and meant for short texts.
#include "app/Categories/ui/TextMeasure.h"

#include "platform/foundation/TextUnits.h"

#include <cmath>

namespace textmeasure {
namespace {

// Code point boundaries (byte offsets) of `text`, including 0 and the end.
std::vector<std::size_t> characterOffsets(const std::string& text)
{
    // Walks the bytes and notes each one that starts a UTF-8 character; bytes of the form 10xxxxxx
    // continue one and are passed over. "aéb" takes 4 bytes and gives 0, 1, 3, 4.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            out.push_back(i);
    // The end offset closes the last character, so n characters give n + 1 entries, and character
    // i is the bytes from entry i up to entry i + 1. The empty text gives just 0.
    out.push_back(text.size());
    return out;
}

// A text of nothing but blanks and tabs comes back empty, which ends the loop in
// splitStringForWidth.
std::string trimBlanks(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

ui::Size textSize(const std::string& text, const ui::Font& font)
{
    if (text.empty())
        return {};
    ui::TextLayoutOptions o { { ui::kUnlimited, ui::kUnlimited }, 0, ui::LineBreakMode::Clip };
    return ui::TextMeasurer::shared().measure(text, font, o);
}

ui::Size mulitilineTextSize(
    const std::string& text, const ui::Font& font, ui::Size maxSize, ui::LineBreakMode)
{
    if (text.empty())
        return {};
    return sizeWithFontSize(text, font, maxSize);
}

void drawAtPoint(const std::string& text, ui::GraphicsContext& g, ui::Point p, const ui::Font& font,
    const ui::Color& color)
{
    if (text.empty())
        return;
    ui::Size s = textSize(text, font);
    // One point wider than the measured size, so a small rounding difference while drawing has
    // some slack.
    g.drawText(text, { p.x, p.y, s.width + 1, s.height }, font, color, ui::TextAlignment::Left,
        { { ui::kUnlimited, ui::kUnlimited }, 1, ui::LineBreakMode::Clip });
}

void drawInRect(const std::string& text, ui::GraphicsContext& g, const ui::Rect& r,
    const ui::Font& font, const ui::Color& color)
{
    if (text.empty())
        return;
    g.drawText(text, r, font, color);
}

ui::Size sizeWithFontSize(const std::string& text, const ui::Font& font, ui::Size displaySize)
{
    if (text.empty())
        return {};
    ui::TextLayoutOptions o { displaySize, 0, ui::LineBreakMode::WordWrap };
    return ui::TextMeasurer::shared().measure(text, font, o);
}

// Unlike the plain-text measures there is no shortcut here: an empty text goes to the measurer
// too.
ui::Size attributeStringSizeWithFontSize(
    const ui::AttributedString& text, ui::Size displaySize, const ui::Font& fallback)
{
    ui::TextLayoutOptions o { displaySize, 0, ui::LineBreakMode::WordWrap };
    return ui::TextMeasurer::shared().measure(text, fallback, o);
}

// Cuts between characters, not between words: if seven characters fit, "hello world" becomes
// "hello w" and "orld". An empty text gives an empty list, not nullopt.
std::optional<std::vector<std::string>> splitStringForWidth(
    const std::optional<std::string>& text, int width, const ui::Font& font)
{
    if (!text || width <= 0)
        return std::nullopt;
    std::vector<std::string> lines;
    std::string rest = *text;
    while (!rest.empty()) {
        if (textSize(rest, font).width <= width) {
            lines.push_back(rest);
            break;
        }
        auto offsets = characterOffsets(rest);
        std::size_t count = offsets.size() - 1;  // characters in rest
        std::size_t fit = 0;
        // Starts one below the count because the whole rest was just found too wide. With a single
        // character left, n starts at 0, the loop does not run and `fit` stays 0. The bound of 1
        // also keeps the unsigned n from wrapping.
        for (std::size_t n = count - 1; n >= 1; --n) {
            if (textSize(rest.substr(0, offsets[n]), font).width <= width) {
                fit = n;
                break;
            }
        }
        if (fit == 0)
            break;  // not even one character fits: the rest is dropped
        lines.push_back(rest.substr(0, offsets[fit]));
        // At least one character was taken, so the rest shrinks each round and the loop ends.
        // Trimming touches the rest alone: a line cut just after a blank keeps that blank.
        rest = trimBlanks(rest.substr(offsets[fit]));
    }
    return lines;
}

// Fills `current` character by character, while `closedUpTo` marks the bytes already in pieces.
// With a limit of 3, "abéd" gives "ab" (the two-byte é would make 4) and then "éd", exactly 3. A
// limit of 0 puts each character in its own piece.
std::optional<std::vector<std::string>> splitStringForLength(
    const std::optional<std::string>& text, std::size_t limit)
{
    if (!text)
        return std::nullopt;
    std::vector<std::string> pieces;
    auto offsets = characterOffsets(*text);
    std::string current;
    std::size_t closedUpTo = 0;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        std::string ch = text->substr(offsets[i], offsets[i + 1] - offsets[i]);
        // Without the check for an empty `current`, a character longer than the limit would put an
        // empty piece in front of itself.
        if (!current.empty() && current.size() + ch.size() > limit) {
            pieces.push_back(current);
            closedUpTo = offsets[i];
            current.clear();
        }
        current += ch;
        if (current.size() == limit || current.size() > limit) {
            // Exactly full closes with this character; a lone oversized character too.
            pieces.push_back(current);
            closedUpTo = offsets[i + 1];
            current.clear();
        }
    }
    // The last piece, when it stayed below the limit, was never closed in the loop and is taken
    // from the text here.
    if (closedUpTo < text->size())
        pieces.push_back(text->substr(closedUpTo));
    return pieces;
}

std::string spacesForFont(const ui::Font& font, double width)
{
    double blank = textSize(" ", font).width;
    // The first test also avoids a division by zero for a font whose blank measures nothing.
    if (blank <= 0 || width < blank)
        return {};
    return std::string(static_cast<std::size_t>(std::floor(width / blank)), ' ');
}

}  // namespace textmeasure
