// Attributed text and the fixed-advance measurer; the pango measurer is in internal/PangoText.
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ui {

// Keeps text as UTF-8 beside a list of attribute runs whose ranges count UTF-16 units, and
// computes sizes and caret positions for it. The add methods clip a range and append a run without
// merging; font and colour lookups scan from the newest run, so later ones win. The fixed-advance
// measurer turns characters into widths proportional to the point size, groups them by paragraph
// and lets layoutAdvances break them into lines. Its caret methods walk the same kind of layout
// through fixedCaretStops. units_ caches the UTF-16 length and must change together with text_.
AttributedString::AttributedString(
    std::string text, std::optional<Font> font, std::optional<Color> color)
    : text_(std::move(text))
    , units_(foundation::utf16Length(text_))
{
    std::size_t n = length();
    if ((font || color) && n > 0)
        runs_.push_back({ { 0, n }, std::move(font), color, nullptr, false, std::nullopt });
}

// The location is clipped first so that n - location cannot wrap below zero. In a text of 5 units,
// {3, 10} becomes {3, 2}, while {9, 1} becomes {5, 0} and adds no run.
void AttributedString::addFont(const Font& font, foundation::TextRange range)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (range.length > 0)
        runs_.push_back({ range, font, std::nullopt, nullptr, false, std::nullopt });
}

// The run leaves its font unset, so fontAt skips it and a font added earlier over the same text
// still applies.
void AttributedString::addColor(const Color& color, foundation::TextRange range)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (range.length > 0)
        runs_.push_back({ range, std::nullopt, color, nullptr, false, std::nullopt });
}

// The text is the placeholder character alone, and the run covers its single unit. With a null
// attachment the character stays but carries no run.
AttributedString AttributedString::withAttachment(std::shared_ptr<TextAttachment> a)
{
    AttributedString s(kAttachmentCharacter);
    s.addAttachment(std::move(a), { 0, 1 });
    return s;
}

void AttributedString::addAttachment(
    std::shared_ptr<TextAttachment> attachment, foundation::TextRange range)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (range.length > 0 && attachment)
        runs_.push_back(
            { range, std::nullopt, std::nullopt, std::move(attachment), false, std::nullopt });
}

// Underlining can be added but not taken away by a later run, since isUnderlinedAt accepts a match
// from any run.
void AttributedString::addUnderline(foundation::TextRange range)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (range.length > 0)
        runs_.push_back({ range, std::nullopt, std::nullopt, nullptr, true, std::nullopt });
}

void AttributedString::addBackgroundColor(const Color& color, foundation::TextRange range)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (range.length > 0)
        runs_.push_back({ range, std::nullopt, std::nullopt, nullptr, false, color });
}

std::vector<AttributedString::Run> AttributedString::attachmentRuns() const
{
    std::vector<Run> out;
    for (const Run& r : runs_)
        if (r.attachment)
            out.push_back(r);
    // Runs are stored in the order they were added, so attachments added at 7 and then 2 need
    // sorting into text order. The stable sort keeps attachments at the same location in the order
    // they were added.
    std::stable_sort(out.begin(), out.end(),
        [](const Run& a, const Run& b) { return a.range.location < b.range.location; });
    return out;
}

void AttributedString::append(const AttributedString& other)
{
    // Taken before units_ grows, because it is the shift for the appended runs. After a text of 2
    // units, a run at {0, 3} becomes {2, 3}.
    std::size_t offset = units_;
    text_ += other.text_;
    units_ += other.units_;
    for (Run run : other.runs_) {
        run.range.location += offset;
        runs_.push_back(std::move(run));
    }
}

// Searches backwards so the run added last wins where several overlap. The range end is exclusive,
// and an index no font run covers gives nothing, leaving the caller to use its default.
std::optional<Font> AttributedString::fontAt(std::size_t index) const
{
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
        if (it->font && index >= it->range.location && index < it->range.end())
            return it->font;
    return std::nullopt;
}

std::optional<Color> AttributedString::colorAt(std::size_t index) const
{
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
        if (it->color && index >= it->range.location && index < it->range.end())
            return it->color;
    return std::nullopt;
}

bool AttributedString::isUnderlinedAt(std::size_t index) const
{
    for (const Run& r : runs_)
        if (r.underline && index >= r.range.location && index < r.range.end())
            return true;
    return false;
}

std::optional<Color> AttributedString::backgroundColorAt(std::size_t index) const
{
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
        if (it->backgroundColor && index >= it->range.location && index < it->range.end())
            return it->backgroundColor;
    return std::nullopt;
}

namespace {

// Lines of advances (one entry per code point) broken at '\n' and at the width limit.
Size layoutAdvances(const std::vector<std::vector<double>>& paragraphs,
    const std::vector<std::vector<double>>& lineHeights, const TextLayoutOptions& o, double spacing)
{
    double maxWidth = 0, height = 0;
    int lines = 0;
    auto addLine = [&](double w, double h) {
        // A numberOfLines of 0 or less means no limit on lines.
        if (o.numberOfLines > 0 && lines >= o.numberOfLines)
            return false;
        double gap = lines > 0 ? spacing : 0;
        // The first line is exempt, so text taller than the box still gets one line. With lines of
        // 20, spacing 4 and a maximum height of 50, two lines reach 44 and a third would need 68,
        // so it is dropped. The tiny tolerance absorbs rounding, so text fits in the size measured
        // for it.
        if (lines > 0 && height + gap + h > o.maxSize.height + 1e-9)
            return false;
        maxWidth = std::max(maxWidth, w);
        height += gap + h;
        ++lines;
        return true;
    };
    // lineHeights runs parallel to paragraphs, one height per advance; an empty paragraph instead
    // holds a single height for its blank line.
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        double w = 0, h = 0;
        const auto& adv = paragraphs[p];
        const auto& lh = lineHeights[p];
        if (adv.empty() && !addLine(0, lh.empty() ? 0 : lh[0]))
            break;
        bool stop = false;
        for (std::size_t i = 0; i < adv.size(); ++i) {
            // The w > 0 test puts a character wider than the limit on a line of its own instead of
            // breaking before it and leaving an empty line. With advances of 10 and a limit of 25,
            // five characters make lines of 20, 20 and 10.
            if (w > 0 && w + adv[i] > o.maxSize.width + 1e-9) {
                if (!addLine(w, h)) {
                    stop = true;
                    break;
                }
                w = 0, h = 0;
            }
            w += adv[i];
            // A line is as tall as its tallest character, which matters where fonts of different
            // sizes meet.
            h = std::max(h, lh[i]);
        }
        if (stop)
            break;
        if (!adv.empty() && !addLine(std::min(w, o.maxSize.width), h))
            break;
    }
    return { maxWidth, height };
}

}  // namespace

Size FixedAdvanceMeasurer::measure(
    const std::string& text, const Font& font, const TextLayoutOptions& options)
{
    // The wrapped string has no runs, so defaultFont applies throughout.
    return measure(AttributedString(text), font, options);
}

Size FixedAdvanceMeasurer::measure(
    const AttributedString& text, const Font& defaultFont, const TextLayoutOptions& options)
{
    if (text.string().empty())
        return {};
    std::vector<std::vector<double>> adv(1), heights(1);
    std::u16string u = foundation::utf8ToUtf16(text.string());
    // Goes through UTF-16 units rather than code points, so that i matches the indices used by the
    // runs.
    for (std::size_t i = 0; i < u.size(); ++i) {
        Font f = text.fontAt(i).value_or(defaultFont);
        if (u[i] == u'\n') {
            // A blank line has no characters to take a height from, so it gets that of the font at
            // its newline.
            if (adv.back().empty())
                heights.back().push_back(f.pointSize() * lineRatio_);
            adv.emplace_back();
            heights.emplace_back();
            continue;
        }
        if (u[i] >= 0xDC00 && u[i] <= 0xDFFF)
            continue;  // second half of a surrogate pair: one character, one advance
        if (u[i] == 0x1B)
            continue;  // the escape character draws as nothing, as in the pango measurer
        adv.back().push_back(f.pointSize() * advanceRatio_);
        heights.back().push_back(f.pointSize() * lineRatio_);
    }
    // Covers text ending in a newline, whose last line is empty: "a\n" measures as two lines. Text
    // made up solely of escape characters also gets one line's height this way.
    if (adv.back().empty() && heights.back().empty())
        heights.back().push_back(defaultFont.pointSize() * lineRatio_);
    return layoutAdvances(adv, heights, options, text.lineSpacing());
}

namespace {
const TextLayoutOptions kOneLine { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip };
}  // namespace

// Treats the text as a single line in the default font: x is the width of what precedes the index
// and y stays 0. FixedAdvanceMeasurer overrides this to follow wrapping.
Rect TextMeasurer::caretRect(const AttributedString& text, const Font& defaultFont,
    const TextLayoutOptions&, std::size_t index)
{
    std::string prefix = foundation::substringToIndex(text.string(), index);
    double x = prefix.empty() ? 0 : measure(prefix, defaultFont, kOneLine).width;
    return { x, 0, 0, lineHeight(defaultFont) };
}

std::size_t TextMeasurer::caretIndexAt(const AttributedString& text, const Font& defaultFont,
    const TextLayoutOptions& options, Point p)
{
    const std::string& s = text.string();
    std::size_t n = foundation::utf16Length(s), best = 0;
    double bestDistance = kUnlimited;
    // Steps over whole composed characters so the caret cannot land inside one. The end of the
    // text is tested too, but the loop leaves before asking for a character there.
    for (std::size_t i = 0; i <= n;) {
        double d = std::abs(caretRect(text, defaultFont, options, i).x() - p.x);
        // On a tie the earlier index stays: with carets at 0, 8 and 16, x = 12 gives index 1.
        if (d < bestDistance)
            best = i, bestDistance = d;
        if (i == n)
            break;
        i = foundation::rangeOfComposedCharacterSequenceAtIndex(s, i).end();
    }
    return best;
}

namespace {

// Where the caret stands before each UTF-16 index of `text` (0 … length), as the fixed-advance
// layout places characters: wrapping at any character, a line break starting a new line.
std::vector<Rect> fixedCaretStops(
    const std::u16string& u, double advance, double lineHeight, double spacing, double maxWidth)
{
    std::vector<Rect> stops;
    // One stop per unit plus one for the end of the text, so the index equal to the length is
    // valid.
    stops.reserve(u.size() + 1);
    double x = 0, y = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        bool low = u[i] >= 0xDC00 && u[i] <= 0xDFFF;
        // The second half of a surrogate pair, the escape character and the newline take no width
        // and so cannot cause a wrap, as in measure.
        double w = low || u[i] == 0x1B || u[i] == u'\n' ? 0 : advance;
        if (x > 0 && w > 0 && x + w > maxWidth + 1e-9) {
            x = 0;
            y += lineHeight + spacing;
        }
        stops.push_back({ x, y, 0, lineHeight });
        x += w;
        // The newline's own stop was recorded at the end of its line; what follows starts on the
        // next, including the end stop when the text ends with a newline.
        if (u[i] == u'\n') {
            x = 0;
            y += lineHeight + spacing;
        }
    }
    stops.push_back({ x, y, 0, lineHeight });
    return stops;
}

}  // namespace

Rect FixedAdvanceMeasurer::caretRect(const AttributedString& text, const Font& defaultFont,
    const TextLayoutOptions& options, std::size_t index)
{
    std::u16string u = foundation::utf8ToUtf16(text.string());
    auto stops = fixedCaretStops(u, defaultFont.pointSize() * advanceRatio_,
        defaultFont.pointSize() * lineRatio_, text.lineSpacing(), options.maxSize.width);
    // An index beyond the text gives the caret at its end.
    return stops[std::min(index, u.size())];
}

std::size_t FixedAdvanceMeasurer::caretIndexAt(const AttributedString& text,
    const Font& defaultFont, const TextLayoutOptions& options, Point p)
{
    std::u16string u = foundation::utf8ToUtf16(text.string());
    double lh = defaultFont.pointSize() * lineRatio_;
    auto stops = fixedCaretStops(
        u, defaultFont.pointSize() * advanceRatio_, lh, text.lineSpacing(), options.maxSize.width);
    // Line tops are whole steps; the point's line, or the first or last beyond the text.
    double step = lh + text.lineSpacing();
    // With a line height of 20 and spacing 4 the step is 24, so y = 50 falls on the line at 48.
    // Points above the text use the first line, and the minimum keeps points below on the last.
    double lineTop = p.y <= 0 ? 0 : std::min(stops.back().y(), std::floor(p.y / step) * step);
    std::size_t best = 0;
    double bestDistance = kUnlimited;
    for (std::size_t i = 0; i <= u.size(); ++i) {
        // Stop positions come from repeated addition and lineTop from a multiplication, so they
        // are compared with a tolerance.
        if (std::abs(stops[i].y() - lineTop) > 1e-6)
            continue;
        // Passes over indices inside a composed character, where the caret must not stop. The end
        // index has no character to look up, so it is exempt.
        if (i < u.size()
            && foundation::rangeOfComposedCharacterSequenceAtIndex(text.string(), i).location != i)
            continue;
        double d = std::abs(stops[i].x() - p.x);
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

}  // namespace ui
