// A label that draws bracketed tokens ("[smile]") as inline pictures and finds web addresses,
// e-mail addresses and phone numbers in its text, each kind switchable, and reports taps on
// them. Pictures come from a lookup the owner installs, so the label knows no table of its
// own; a token the lookup does not name stays as typed. Main thread only, like every view.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class EmoticonLabel;

// The kinds of link, numbered as the screens expect them: three the label detects itself, and
// the links its owner adds over ranges it found (its own pattern), which report their address.
enum class EmoticonLinkType { WebAddress = 0, EmailAddress = 1, PhoneNumber = 2, Added = 3 };

class EmoticonLabelDelegate {
public:
    virtual ~EmoticonLabelDelegate() = default;
    // A tap on a detected link: its text as it stands in the label, and its kind.
    virtual void emoticonLabelDidSelectLink(
        EmoticonLabel& label, const std::string& link, EmoticonLinkType type)
    {
    }
    // The width of the text's last line after a preferred-size measure, when the label was
    // asked to report it (reportsLastLineWidth).
    virtual void emoticonLabelLastLineWidth(EmoticonLabel& label, double width) { }
};

class EmoticonLabel : public Label {
public:
    // The picture for a whole token including its brackets, or nullptr to leave it as text.
    using PictureLookup = std::function<std::shared_ptr<Image>(const std::string& token)>;

    struct Link {
        foundation::TextRange range;  // in the shown text (a picture counts one unit)
        std::string text;
        EmoticonLinkType type = EmoticonLinkType::WebAddress;
    };

    explicit EmoticonLabel(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "EmoticonLabel"; }

    // Settings (each rebuilds the shown text) ----
    void setPictureLookup(PictureLookup lookup);
    void setDetectsWebAddresses(bool on);
    void setDetectsEmailAddresses(bool on);
    void setDetectsPhoneNumbers(bool on);
    [[nodiscard]] bool detectsWebAddresses() const { return detectWeb_; }
    [[nodiscard]] bool detectsEmailAddresses() const { return detectEmail_; }
    [[nodiscard]] bool detectsPhoneNumbers() const { return detectPhone_; }
    void setLinkColor(const Color& color);
    void setDelegate(std::weak_ptr<EmoticonLabelDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    bool reportsLastLineWidth = false;

    // Also sizes the room each picture takes in a line.
    void setFont(const Font& font);

    // The source text, tokens and all. Replaces any attributed text; a new text drops the
    // owner's links and styles.
    void setEmoticonText(const std::string& text);
    [[nodiscard]] const std::string& emoticonText() const { return source_; }
    // The text as shown, each picture one U+FFFC: the text the owner's ranges count in.
    [[nodiscard]] const std::string& shownText() const { return shown_.string(); }

    // The owner's additions over ranges of the shown text (UTF-16 units, clamped to it); they
    // stay until the text changes ----
    // A link over `range` that reports `address` (kind Added); it wins over a detected link
    // where they overlap.
    void addLink(foundation::TextRange range, const std::string& address);
    void addFont(const Font& font, foundation::TextRange range);
    void addColor(const Color& color, foundation::TextRange range);

    // At most `lines` lines (0: any number); a text that goes on ends its last line with "…".
    // Measuring (preferred size, last line, links under a point) stops at the same line.
    void setLineLimit(int lines);
    [[nodiscard]] int lineLimit() const { return numberOfLines(); }
    // Whether the text needs more lines than the limit at `maxWidth`.
    [[nodiscard]] bool isTruncatedAtWidth(double maxWidth) const;
    // The links of the current text: the owner's, then those found, in text order.
    [[nodiscard]] const std::vector<Link>& links() const { return links_; }
    // How many tokens are drawn as pictures.
    [[nodiscard]] std::size_t pictureCount() const { return attachments_.size(); }

    // The size the text needs at most `maxWidth` wide (whole points, as a label's).
    [[nodiscard]] Size preferredSizeWithMaxWidth(double maxWidth);
    // The width of the last line of the text laid out `maxWidth` wide.
    [[nodiscard]] double lastLineWidth(double maxWidth) const;
    // The link under `p` (bounds coordinates), if any.
    [[nodiscard]] std::optional<Link> linkAtPoint(Point p) const;

    // Overrides of Label ----
    void drawRect(GraphicsContext& g, const Rect& rect) override;
    void touchesEnded(const Touches& touches) override;

private:
    struct Piece {
        std::string text;  // a run of plain text, or the token of a picture
        std::shared_ptr<Image> picture;
    };
    void rebuild();
    [[nodiscard]] TextLayoutOptions wrapOptions(double width) const;
    // The lines shown at `width`: all of them, or the limit.
    [[nodiscard]] int shownLines(double width) const;
    // Lines taken by the first `units` UTF-16 units of the shown text at `width`.
    [[nodiscard]] int linesOfPrefix(std::size_t units, double width) const;
    // One-line width of the shown units [from, to).
    [[nodiscard]] double widthOfRange(std::size_t from, std::size_t to) const;
    // The first unit on line `line` (0-based) at `width`; the text length when there is none.
    [[nodiscard]] std::size_t firstUnitOfLine(int line, double width) const;
    [[nodiscard]] AttributedString shownRange(std::size_t from, std::size_t to) const;
    // Where each picture goes at text width `width`, from the text's origin, in the order of
    // attachments_. Found once per text and width: a row coming into view draws its labels for
    // the first time, and a place read off the layout's carets costs one layout, not a search
    // over prefixes.
    [[nodiscard]] const std::vector<Rect>& pictureRects(double width) const;
    // The room a picture takes in a line at the current font (an attachment's bounds).
    [[nodiscard]] Rect pictureRoom() const;

    std::string source_;
    std::vector<Piece> pieces_;
    AttributedString shown_;
    std::vector<Link> links_;
    std::vector<std::size_t> attachments_;  // shown units that hold a picture
    // pictureRects_ hold for this width, wrapping and measurer; a width of -1: for none.
    mutable std::vector<Rect> pictureRects_;
    mutable double pictureRectsWidth_ = -1;
    mutable LineBreakMode pictureRectsWrap_ = LineBreakMode::WordWrap;
    mutable const TextMeasurer* pictureRectsMeasurer_ = nullptr;
    struct Style {
        foundation::TextRange range;
        std::optional<Font> font;
        std::optional<Color> color;
    };
    std::vector<Style> styles_;
    std::vector<Link> added_;
    PictureLookup lookup_;
    std::weak_ptr<EmoticonLabelDelegate> delegate_;
    Color linkColor_ = Color::rgb(0, 122, 255);
    bool detectWeb_ = true;
    bool detectEmail_ = true;
    bool detectPhone_ = true;
};

}  // namespace ui
