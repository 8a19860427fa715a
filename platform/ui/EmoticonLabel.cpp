// The shown text is the source with each named token replaced by one attachment character.
// Where a character sits is found through the measuring interface alone (lines of a prefix,
// width of a line's start), so the same arithmetic holds under pango and under the
// fixed-advance measurer of tests; each look-up is a few cached measures.
#include "platform/ui/EmoticonLabel.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>

namespace ui {

namespace {

// Decodes the code point at `i` of UTF-8 `s` and its byte length.
char32_t codePointAt(const std::string& s, std::size_t i, std::size_t& length)
{
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    length = 1;
    for (int k = 0; k < extra && i + length < s.size(); ++k, ++length)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + length]) & 0x3F);
    return cp;
}

bool isTokenCharacter(char32_t cp)
{
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')
        || (cp >= 0x4E00 && cp <= 0x9FA5);
}

// The byte length of a token "[x...]" starting at `i`, or 0.
std::size_t tokenLength(const std::string& s, std::size_t i)
{
    if (s[i] != '[')
        return 0;
    std::size_t j = i + 1;
    while (j < s.size()) {
        std::size_t len = 0;
        char32_t cp = codePointAt(s, j, len);
        if (cp == ']')
            return j > i + 1 ? j + 1 - i : 0;
        if (!isTokenCharacter(cp))
            return 0;
        j += len;
    }
    return 0;
}

struct Found {
    std::size_t begin, end;  // bytes of one plain piece
    EmoticonLinkType type;
};

bool overlaps(const std::vector<Found>& found, std::size_t b, std::size_t e)
{
    return std::any_of(
        found.begin(), found.end(), [&](const Found& f) { return b < f.end && f.begin < e; });
}

// Trailing characters that end a sentence rather than an address.
std::size_t trimTrailing(const std::string& s, std::size_t b, std::size_t e)
{
    while (e > b && std::string_view(".,;:!?)'\"").find(s[e - 1]) != std::string_view::npos)
        --e;
    return e;
}

std::vector<Found> findLinks(const std::string& s, bool web, bool email, bool phone)
{
    static const std::regex kEmail(
        R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})");
    static const std::regex kWeb(
        R"((https?://)?[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(:[0-9]{1,5})?(/[A-Za-z0-9\-._~:/?#@!$&'()*+,;=%]*)?)",
        std::regex::icase);
    static const std::regex kPhone(R"(\+?[0-9][0-9\- ]{4,}[0-9])");
    // The standard regex engine recurses once per character it matches, so a peer's text of
    // one long run of address characters would overflow the stack. Each run of characters that
    // can belong to an address or number is scanned alone, and a run longer than any real
    // address is not scanned.
    constexpr std::size_t kLongestRun = 4096;
    // A table for ASCII: this runs over every character of every text shown.
    static constexpr auto kLinkableAscii = [] {
        std::array<bool, 128> t {};
        for (char c : std::string_view("._%+-@:/?#!$&'()*,;=~ "))
            t[static_cast<unsigned char>(c)] = true;
        for (int c = '0'; c <= '9'; ++c)
            t[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            t[c] = t[c - 'a' + 'A'] = true;
        return t;
    }();
    auto linkable = [](char c) {
        // A byte of a multi-byte UTF-8 character is no letter in the C or any UTF-8 locale.
        auto u = static_cast<unsigned char>(c);
        return u < 128 && kLinkableAscii[u];
    };
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < s.size();) {
        if (!linkable(s[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && linkable(s[j]))
            ++j;
        if (j - i <= kLongestRun)
            runs.emplace_back(i, j);
        i = j;
    }
    std::vector<Found> found;
    auto scanRun = [&](const std::regex& re, EmoticonLinkType type, std::size_t from,
                       std::size_t to) {
        for (auto it = std::sregex_iterator(s.begin() + long(from), s.begin() + long(to), re);
             it != std::sregex_iterator(); ++it) {
            auto b = from + static_cast<std::size_t>(it->position());
            std::size_t e = trimTrailing(s, b, b + static_cast<std::size_t>(it->length()));
            if (e <= b || overlaps(found, b, e))
                continue;
            if (type == EmoticonLinkType::WebAddress) {
                // Another scheme's address ("ftp://host") is not a web address, nor is a host
                // glued to letters or digits before it.
                if (b >= 3 && s.compare(b - 3, 3, "://") == 0)
                    continue;
                if (b > 0
                    && (std::isalnum(static_cast<unsigned char>(s[b - 1])) || s[b - 1] == '@'))
                    continue;
            }
            if (type == EmoticonLinkType::PhoneNumber) {
                if (b > 0 && std::isalnum(static_cast<unsigned char>(s[b - 1])))
                    continue;
                if (e < s.size() && std::isalnum(static_cast<unsigned char>(s[e])))
                    continue;
                // At least seven digits: dates and short codes are not numbers to dial.
                if (std::count_if(s.begin() + long(b), s.begin() + long(e),
                        [](char c) { return c >= '0' && c <= '9'; })
                    < 7)
                    continue;
            }
            found.push_back({ b, e, type });
        }
    };
    // Each pattern needs a character a run may lack ("@", ".", seven digits); a run without it
    // is not handed to the engine, whose search over one long run grows with its square.
    auto canHold = [&](EmoticonLinkType type, std::size_t from, std::size_t to) {
        auto b = s.begin() + long(from), e = s.begin() + long(to);
        switch (type) {
        case EmoticonLinkType::EmailAddress:
            return std::find(b, e, '@') != e;
        case EmoticonLinkType::WebAddress:
            return std::find(b, e, '.') != e;
        case EmoticonLinkType::PhoneNumber:
            return std::count_if(b, e, [](char c) { return c >= '0' && c <= '9'; }) >= 7;
        case EmoticonLinkType::Added:
            return false;  // never searched for
        }
        return true;
    };
    auto scan = [&](const std::regex& re, EmoticonLinkType type) {
        for (auto [from, to] : runs)
            if (canHold(type, from, to))
                scanRun(re, type, from, to);
    };
    // E-mail first, even when not wanted: its domain must not read as a web address nor its
    // digits as a number.
    scan(kEmail, EmoticonLinkType::EmailAddress);
    if (web)
        scan(kWeb, EmoticonLinkType::WebAddress);
    if (phone)
        scan(kPhone, EmoticonLinkType::PhoneNumber);
    if (!email)
        found.erase(std::remove_if(found.begin(), found.end(),
                        [](const Found& f) { return f.type == EmoticonLinkType::EmailAddress; }),
            found.end());
    std::sort(found.begin(), found.end(),
        [](const Found& a, const Found& b) { return a.begin < b.begin; });
    return found;
}

}  // namespace

EmoticonLabel::EmoticonLabel(const Rect& frame)
    : Label(frame)
{
    setNumberOfLines(0);
}

// Settings ----------------------------------------------------------------------------------------

void EmoticonLabel::setPictureLookup(PictureLookup lookup)
{
    lookup_ = std::move(lookup);
    rebuild();
}

void EmoticonLabel::setDetectsWebAddresses(bool on)
{
    if (detectWeb_ == on)
        return;
    detectWeb_ = on;
    rebuild();
}

void EmoticonLabel::setDetectsEmailAddresses(bool on)
{
    if (detectEmail_ == on)
        return;
    detectEmail_ = on;
    rebuild();
}

void EmoticonLabel::setDetectsPhoneNumbers(bool on)
{
    if (detectPhone_ == on)
        return;
    detectPhone_ = on;
    rebuild();
}

void EmoticonLabel::setLinkColor(const Color& color)
{
    linkColor_ = color;
    rebuild();
}

void EmoticonLabel::setEmoticonText(const std::string& text)
{
    if (text == source_ && attributedText())
        return;
    source_ = text;
    styles_.clear();
    added_.clear();
    rebuild();
}

void EmoticonLabel::addLink(foundation::TextRange range, const std::string& address)
{
    const std::size_t n = shown_.length();
    if (range.location >= n || range.length == 0)
        return;
    range.length = std::min(range.length, n - range.location);
    added_.push_back({ range, address, EmoticonLinkType::Added });
    rebuild();
}

void EmoticonLabel::addFont(const Font& font, foundation::TextRange range)
{
    styles_.push_back({ range, font, std::nullopt });
    rebuild();
}

void EmoticonLabel::addColor(const Color& color, foundation::TextRange range)
{
    styles_.push_back({ range, std::nullopt, color });
    rebuild();
}

void EmoticonLabel::setLineLimit(int lines)
{
    setNumberOfLines(lines);
    // Word wrapping inside the lines, and the cut marked at the end of the last one.
    setLineBreakMode(LineBreakMode::TruncateTail);
    setNeedsDisplay();
}

void EmoticonLabel::rebuild()
{
    pieces_.clear();
    links_.clear();
    attachments_.clear();
    // Plain text is copied a stretch at a time, up to the next bracket that opens a picture.
    std::size_t plainFrom = 0;
    auto flushPlain = [&](std::size_t to) {
        if (to > plainFrom)
            pieces_.push_back({ source_.substr(plainFrom, to - plainFrom), nullptr });
    };
    for (std::size_t i = lookup_ ? source_.find('[') : std::string::npos; i != std::string::npos;
         i = source_.find('[', i)) {
        std::size_t len = tokenLength(source_, i);
        if (len > 0) {
            std::string token = source_.substr(i, len);
            if (auto picture = lookup_(token)) {
                flushPlain(i);
                pieces_.push_back({ std::move(token), std::move(picture) });
                i += len;
                plainFrom = i;
                continue;
            }
        }
        ++i;
    }
    flushPlain(source_.size());

    AttributedString shown;
    std::size_t at = 0;  // the shown length so far, in UTF-16 units
    for (const auto& piece : pieces_) {
        if (piece.picture) {
            auto attachment = std::make_shared<TextAttachment>();
            attachment->image = piece.picture;
            attachment->bounds = pictureRoom();
            AttributedString one = AttributedString::withAttachment(attachment);
            // The placeholder character keeps the picture's room; the picture is drawn over it.
            one.addColor(Color::clear(), { 0, 1 });
            shown.append(one);
            attachments_.push_back(at);
            ++at;
            continue;
        }
        AttributedString text(piece.text);
        // The length is wanted only where a piece follows.
        std::size_t units = &piece != &pieces_.back() ? text.length() : 0;
        for (const auto& f : findLinks(piece.text, detectWeb_, detectEmail_, detectPhone_)) {
            foundation::TextRange local { foundation::utf16IndexOfUtf8Offset(piece.text, f.begin),
                0 };
            local.length = foundation::utf16IndexOfUtf8Offset(piece.text, f.end) - local.location;
            text.addColor(linkColor_, local);
            links_.push_back({ { at + local.location, local.length },
                piece.text.substr(f.begin, f.end - f.begin), f.type });
        }
        if (shown.string().empty() && shown.runs().empty())
            shown = std::move(text);
        else
            shown.append(text);
        at += units;
    }
    // The owner's links go first so that a tap finds them before a detected one.
    for (const auto& link : added_)
        shown.addColor(linkColor_, link.range);
    links_.insert(links_.begin(), added_.begin(), added_.end());
    for (const auto& style : styles_) {
        if (style.font)
            shown.addFont(*style.font, style.range);
        if (style.color)
            shown.addColor(*style.color, style.range);
    }
    shown_ = std::move(shown);
    pictureRectsWidth_ = -1;
    setAttributedText(shown_);
    if (isUserInteractionEnabled() != !links_.empty())
        setUserInteractionEnabled(!links_.empty());
}

// Measuring -------------------------------------------------------------------------------------

Rect EmoticonLabel::pictureRoom() const
{
    // A square of the font's size, a fifth of it below the baseline like a glyph's descent;
    // never taller than a line, so a picture does not move the lines apart.
    double side = std::min(TextMeasurer::shared().lineHeight(font()), font().pointSize());
    return { 0, -side / 5, side, side };
}

void EmoticonLabel::setFont(const Font& font)
{
    Label::setFont(font);
    pictureRectsWidth_ = -1;
    // The pictures' room follows the font.
    if (!attachments_.empty())
        rebuild();
}

TextLayoutOptions EmoticonLabel::wrapOptions(double width) const
{
    TextLayoutOptions o;
    o.maxSize = { width > 0 ? width : kUnlimited, kUnlimited };
    o.numberOfLines = 0;
    o.lineBreak = lineBreakMode() == LineBreakMode::CharWrap ? LineBreakMode::CharWrap
                                                             : LineBreakMode::WordWrap;
    return o;
}

int EmoticonLabel::shownLines(double width) const
{
    int lines = linesOfPrefix(shown_.length(), width);
    return numberOfLines() > 0 ? std::min(lines, numberOfLines()) : lines;
}

bool EmoticonLabel::isTruncatedAtWidth(double maxWidth) const
{
    return numberOfLines() > 0 && linesOfPrefix(shown_.length(), maxWidth) > numberOfLines();
}

Size EmoticonLabel::preferredSizeWithMaxWidth(double maxWidth)
{
    Size size = sizeThatFits({ maxWidth > 0 ? maxWidth : kUnlimited, kUnlimited });
    if (reportsLastLineWidth) {
        if (auto delegate = delegate_.lock())
            delegate->emoticonLabelLastLineWidth(*this, lastLineWidth(maxWidth));
    }
    return size;
}

AttributedString EmoticonLabel::shownRange(std::size_t from, std::size_t to) const
{
    AttributedString out(foundation::substringWithRange(shown_.string(), { from, to - from }));
    for (const auto& run : shown_.runs()) {
        std::size_t b = std::max(from, run.range.location);
        std::size_t e = std::min(to, run.range.end());
        if (b >= e)
            continue;
        foundation::TextRange r { b - from, e - b };
        if (run.font)
            out.addFont(*run.font, r);
        if (run.color)
            out.addColor(*run.color, r);
        if (run.attachment)
            out.addAttachment(run.attachment, r);
    }
    return out;
}

int EmoticonLabel::linesOfPrefix(std::size_t units, double width) const
{
    if (units == 0)
        return 0;
    auto& measurer = TextMeasurer::shared();
    double lineHeight = measurer.lineHeight(font());
    Size s = measurer.measure(shownRange(0, units), font(), wrapOptions(width));
    return lineHeight > 0 ? std::max(1, int(std::lround(s.height / lineHeight))) : 1;
}

double EmoticonLabel::widthOfRange(std::size_t from, std::size_t to) const
{
    if (to <= from)
        return 0;
    return TextMeasurer::shared().measure(shownRange(from, to), font(), {}).width;
}

std::size_t EmoticonLabel::firstUnitOfLine(int line, double width) const
{
    // Unit i lies on line linesOfPrefix(i + 1) - 1, which never decreases with i.
    std::size_t lo = 0, hi = shown_.length();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (linesOfPrefix(mid + 1, width) - 1 >= line)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

double EmoticonLabel::lastLineWidth(double maxWidth) const
{
    std::size_t n = shown_.length();
    if (n == 0)
        return 0;
    int lines = shownLines(maxWidth);
    // A cut last line runs on to its "…", which fills it.
    std::size_t end = firstUnitOfLine(lines, maxWidth);
    return std::min(widthOfRange(firstUnitOfLine(lines - 1, maxWidth), std::min(end, n)),
        maxWidth > 0 ? maxWidth : kUnlimited);
}

std::optional<EmoticonLabel::Link> EmoticonLabel::linkAtPoint(Point p) const
{
    if (links_.empty())
        return std::nullopt;
    Rect text = textRectForBounds(bounds(), numberOfLines());
    double lineHeight = TextMeasurer::shared().lineHeight(font());
    if (lineHeight <= 0 || p.y < text.y() || p.y >= text.maxY() || p.x < text.x())
        return std::nullopt;
    int line = int((p.y - text.y()) / lineHeight);
    double width = text.width();
    if (numberOfLines() > 0 && line >= numberOfLines())
        return std::nullopt;
    std::size_t start = firstUnitOfLine(line, width);
    std::size_t end = firstUnitOfLine(line + 1, width);
    if (start >= end)
        return std::nullopt;
    double x = p.x - text.x();
    // The first unit whose right edge lies past x.
    std::size_t lo = start, hi = end;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (widthOfRange(start, mid + 1) > x)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo >= end)
        return std::nullopt;
    for (const auto& link : links_) {
        if (lo >= link.range.location && lo < link.range.end())
            return link;
    }
    return std::nullopt;
}

const std::vector<Rect>& EmoticonLabel::pictureRects(double width) const
{
    auto& measurer = TextMeasurer::shared();
    const TextLayoutOptions o = wrapOptions(width);
    if (pictureRectsWidth_ == width && pictureRectsWrap_ == o.lineBreak
        && pictureRectsMeasurer_ == &measurer && pictureRects_.size() == attachments_.size())
        return pictureRects_;
    const double lineHeight = measurer.lineHeight(font());
    pictureRects_.clear();
    pictureRects_.reserve(attachments_.size());
    for (std::size_t unit : attachments_) {
        // The caret before the picture gives its line and left edge in the whole text's layout;
        // the caret after it, on the same line, its advance.
        const Rect at = measurer.caretRect(shown_, font(), o, unit);
        const Rect after = measurer.caretRect(shown_, font(), o, unit + 1);
        const bool sameLine = std::abs(after.y() - at.y()) < 0.5 && after.x() > at.x();
        const double advance = sameLine ? after.x() - at.x() : widthOfRange(unit, unit + 1);
        const int line = lineHeight > 0 ? std::max(0, int(std::lround(at.y() / lineHeight))) : 0;
        const double side = std::min(lineHeight, std::max(advance, font().pointSize()));
        pictureRects_.push_back({ at.x() + (advance - side) / 2,
            line * lineHeight + (lineHeight - side) / 2, side, side });
    }
    pictureRectsWidth_ = width;
    pictureRectsWrap_ = o.lineBreak;
    pictureRectsMeasurer_ = &measurer;
    return pictureRects_;
}

// Overrides of Label ------------------------------------------------------------------------------

void EmoticonLabel::drawRect(GraphicsContext& g, const Rect& rect)
{
    Rect text = textRectForBounds(bounds(), numberOfLines());
    const bool cut = numberOfLines() > 1 && lineBreakMode() == LineBreakMode::TruncateTail
        && isTruncatedAtWidth(text.width());
    if (cut) {
        // A plain label wraps its last line and stops; a cut text ends it with "…" instead.
        TextLayoutOptions o;
        o.maxSize = text.size;
        o.numberOfLines = numberOfLines();
        o.lineBreak = LineBreakMode::TruncateTail;
        Color c = highlighted && highlightedTextColor ? *highlightedTextColor : textColor();
        if (!isEnabled())
            c = c.withAlpha(c.alpha * 0.45);
        g.drawText(shown_, text, font(), c, textAlignment(), o);
    } else {
        Label::drawRect(g, rect);
    }
    if (attachments_.empty())
        return;
    const double lineHeight = TextMeasurer::shared().lineHeight(font());
    const std::vector<Rect>& places = pictureRects(text.width());
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        const std::size_t unit = attachments_[i];
        const Rect r = places[i].offsetBy(text.x(), text.y());
        if (r.maxY() > text.maxY() + 0.5)
            break;  // beyond the lines that fit
        // On a cut last line the "…" takes the end: a picture there would cover it.
        if (cut && r.y() >= text.maxY() - lineHeight - 0.5
            && r.maxX() > text.maxX() - 2 * font().pointSize())
            break;
        for (const auto& run : shown_.runs()) {
            if (run.attachment && run.range.location == unit && run.attachment->image)
                g.drawImage(*run.attachment->image, r);
        }
    }
}

void EmoticonLabel::touchesEnded(const Touches& touches)
{
    if (touches.empty())
        return;
    auto link = linkAtPoint(touches.front()->locationIn(this));
    if (!link)
        return;
    if (auto delegate = delegate_.lock())
        delegate->emoticonLabelDidSelectLink(*this, link->text, link->type);
}

}  // namespace ui
