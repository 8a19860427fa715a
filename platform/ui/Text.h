// Text styles, attributed text and the one measuring interface. Ranges are in UTF-16 units.
// Measuring goes through TextMeasurer::shared(): pango with a layout cache in the app, and a
// fixed-advance measurer that a test may install when it checks arithmetic rather than glyphs.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

inline constexpr double kUnlimited = std::numeric_limits<double>::max();

class Image;

// An inline object in attributed text (a picture); subclasses carry what the app needs.
class TextAttachment {
public:
    virtual ~TextAttachment() = default;
    std::shared_ptr<Image> image;
    // The room the attachment takes in its line, in points: width and height, with origin.y
    // the bottom edge's height above the baseline (negative: below it). An empty width leaves
    // the placeholder character's own advance.
    Rect bounds;
};

// The character that stands for an attachment in the text (U+FFFC).
inline constexpr const char* kAttachmentCharacter = "\xEF\xBF\xBC";

class AttributedString {
public:
    struct Run {
        foundation::TextRange range;
        std::optional<Font> font;
        std::optional<Color> color;
        std::shared_ptr<TextAttachment> attachment;
        bool underline = false;
        std::optional<Color> backgroundColor;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // One attachment character carrying `attachment`.
    [[nodiscard]] static AttributedString withAttachment(std::shared_ptr<TextAttachment> a);

    AttributedString() = default;
    explicit AttributedString(std::string text, std::optional<Font> font = std::nullopt,
        std::optional<Color> color = std::nullopt);

    [[nodiscard]] const std::string& string() const { return text_; }
    // In UTF-16 units; kept, since every run added or text appended asks for it.
    [[nodiscard]] std::size_t length() const { return units_; }
    [[nodiscard]] const std::vector<Run>& runs() const { return runs_; }
    // Later runs win where they overlap earlier ones. Ranges are clamped to the text.
    void addFont(const Font& font, foundation::TextRange range);
    void addColor(const Color& color, foundation::TextRange range);
    void addAttachment(std::shared_ptr<TextAttachment> attachment, foundation::TextRange range);
    // A single underline in the text's colour, and a colour filled behind the glyphs' lines.
    void addUnderline(foundation::TextRange range);
    void addBackgroundColor(const Color& color, foundation::TextRange range);
    // Attachment runs in text order.
    [[nodiscard]] std::vector<Run> attachmentRuns() const;
    void append(const AttributedString& other);
    // The font at UTF-16 index `index` (the last run that covers it), if any.
    [[nodiscard]] std::optional<Font> fontAt(std::size_t index) const;
    // Extra space between lines, in points, for the whole text (a paragraph style).
    [[nodiscard]] double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing) { lineSpacing_ = spacing < 0 ? 0 : spacing; }
    [[nodiscard]] std::optional<Color> colorAt(std::size_t index) const;
    [[nodiscard]] bool isUnderlinedAt(std::size_t index) const;
    [[nodiscard]] std::optional<Color> backgroundColorAt(std::size_t index) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    std::string text_;
    std::size_t units_ = 0;  // UTF-16 length of text_
    std::vector<Run> runs_;
    double lineSpacing_ = 0;
};

struct TextLayoutOptions {
    Size maxSize { kUnlimited, kUnlimited };
    int numberOfLines = 0;  // 0: as many as fit
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Bounding size of `text` in `font`, wrapped within options.maxSize.width; the height is
    // cut to whole lines that fit options.maxSize.height. The empty text measures zero.
    [[nodiscard]] virtual Size measure(
        const std::string& text, const Font& font, const TextLayoutOptions& options = {})
        = 0;
    // The same for attributed text; characters without a font run use `defaultFont`.
    [[nodiscard]] virtual Size measure(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options = {})
        = 0;
    // One line's height in `font`.
    [[nodiscard]] virtual double lineHeight(const Font& font) = 0;

    // Caret geometry of `text` laid out left-aligned within `options` from (0, 0): where the
    // caret stands before UTF-16 index `index` (clamped to the text), as x, the top of its
    // line and the line's height, with a zero width. The index after a line break stands at
    // the start of the next line. The default measures prefixes on one line.
    [[nodiscard]] virtual Rect caretRect(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options, std::size_t index);
    // The caret index (a composed character boundary) nearest to point `p` of the same layout:
    // the line under p.y (the first or last one beyond the text), then the nearer side of the
    // character under p.x. The default looks along one line.
    [[nodiscard]] virtual std::size_t caretIndexAt(const AttributedString& text,
        const Font& defaultFont, const TextLayoutOptions& options, Point p);

    // The pango measurer unless a test installed another. setShared(nullptr) restores it.
    [[nodiscard]] static TextMeasurer& shared();
    static void setShared(std::shared_ptr<TextMeasurer> measurer);
};

// Every character (code point) advances `advanceRatio` × point size, every line is
// `lineRatio` × point size high; wraps at any character. For arithmetic tests.
class FixedAdvanceMeasurer final : public TextMeasurer {
public:
    explicit FixedAdvanceMeasurer(double advanceRatio = 1.0, double lineRatio = 1.2)
        : advanceRatio_(advanceRatio)
        , lineRatio_(lineRatio)
    {
    }
    [[nodiscard]] Size measure(
        const std::string& text, const Font& font, const TextLayoutOptions& options = {}) override;
    [[nodiscard]] Size measure(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options = {}) override;
    [[nodiscard]] double lineHeight(const Font& font) override
    {
        return font.pointSize() * lineRatio_;
    }
    // Caret stops give every character the default font's advance and line height.
    [[nodiscard]] Rect caretRect(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options, std::size_t index) override;
    [[nodiscard]] std::size_t caretIndexAt(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options, Point p) override;

private:
    double advanceRatio_;
    double lineRatio_;
};

// Pango measurer statistics for tests and benchmarks.
struct TextCacheStats {
    std::size_t hits = 0;
    std::size_t misses = 0;
};
[[nodiscard]] TextCacheStats textCacheStats();
void clearTextCache();

}  // namespace ui
