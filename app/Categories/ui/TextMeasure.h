// Measuring, drawing and splitting text for layout. Sizes are returned as measured, not
// rounded. Measuring goes through ui::TextMeasurer::shared().
#pragma once

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <optional>
#include <string>
#include <vector>

namespace textmeasure {

// Single-line size of `text`; zero for the empty text.
[[nodiscard]] ui::Size textSize(const std::string& text, const ui::Font& font);
// Size of `text` wrapped within `maxSize`; zero for the empty text. The line-break mode is
// not used by the wrapping measure, as on the attribute-based path.
[[nodiscard]] ui::Size mulitilineTextSize(
    const std::string& text, const ui::Font& font, ui::Size maxSize, ui::LineBreakMode mode);
// Draws with the top left at `p` / wrapped into `r`; nothing for the empty text.
void drawAtPoint(const std::string& text, ui::GraphicsContext& g, ui::Point p, const ui::Font& font,
    const ui::Color& color = ui::Color::black());
void drawInRect(const std::string& text, ui::GraphicsContext& g, const ui::Rect& r,
    const ui::Font& font, const ui::Color& color = ui::Color::black());
// Wrapped size with the font as the only attribute.
[[nodiscard]] ui::Size sizeWithFontSize(
    const std::string& text, const ui::Font& font, ui::Size displaySize);
// Wrapped size of attributed text with its own attributes (`fallback` where a run has none).
[[nodiscard]] ui::Size attributeStringSizeWithFontSize(const ui::AttributedString& text,
    ui::Size displaySize, const ui::Font& fallback = ui::Font::system(12));

// Lines no wider than `width`: longest fitting prefix each time, blanks and tabs trimmed around
// the rest (line breaks kept); stops when not even one character fits. nullopt for a missing
// text or a width of 0 or less.
[[nodiscard]] std::optional<std::vector<std::string>> splitStringForWidth(
    const std::optional<std::string>& text, int width, const ui::Font& font);
// Pieces of at most `limit` UTF-8 bytes, characters kept whole; nullopt for a missing text.
[[nodiscard]] std::optional<std::vector<std::string>> splitStringForLength(
    const std::optional<std::string>& text, std::size_t limit);
// As many blanks as fit in `width` in `font`; empty for a width below one blank.
[[nodiscard]] std::string spacesForFont(const ui::Font& font, double width);

}  // namespace textmeasure
