// Pango measuring and drawing with a layout cache. A repeated measure of the same text, font and
// limits is a hash lookup (well under a microsecond); the cache holds 4096 layouts and drops
// the least recently used. Drawing reuses the cached layout and only sets the colour.
#include "platform/ui/internal/PangoText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace ui::internal {
namespace {

// Turns text, font and limits into a PangoLayout and answers measuring, caret placement and
// drawing from it. PangoMeasurer and drawText both go through PangoEngine::layout, which finds the
// layout by key or has build make it. The engine's methods take no lock themselves: callers hold
// its mutex, and keep it for as long as they use the returned Entry, since a later call may evict
// it. TextMeasurer::shared can hand out an installed measurer instead, but drawText uses the pango
// engine regardless.
constexpr std::size_t kCacheLimit = 4096;

// Holds what the layout depends on, so equal keys may share one. The draw colour is left out
// because it is set when drawing. Equality compares the fields in full, so a hash collision costs
// time but cannot return the wrong layout.
struct Key {
    std::string text;  // plain text, or a serialised attributed string
    std::string font;
    double size;
    double width;
    double height;
    int lines;
    int mode;
    int align;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const
    {
        std::size_t h = std::hash<std::string>()(k.text);
        // Each step depends on the hash so far, so swapping width and height gives a different
        // sequence of mixes rather than cancelling out.
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(k.font));
        mix(std::hash<double>()(k.size));
        mix(std::hash<double>()(k.width));
        mix(std::hash<double>()(k.height));
        // Three small integers are folded into one value: 2 lines, mode 1, align 1 give 62 + 7 + 1
        // = 70. Other combinations may give the same sum, which equality then tells apart.
        mix(static_cast<std::size_t>(k.lines * 31 + k.mode * 7 + k.align));
        return h;
    }
};

// Owns one reference to its layout, released by eviction or clear(). Copying an Entry copies the
// bare pointer without adding a reference, so just one copy, the one in the cache, may count as
// the owner.
struct Entry {
    PangoLayout* layout = nullptr;
    Size size;
    int visibleLines = 0;
    // What the glyphs cover, from the layout's origin, in points; false when underlines or
    // backgrounds may reach past it.
    Rect ink;
    bool inkIsWhole = true;
    // Its own node in the engine's recency list, so a hit can move it without searching. List
    // iterators survive splicing and changes to other nodes.
    std::list<Key>::iterator lru;
};

// Keeps the shared pango context and the caches built on it. Its public methods expect the caller
// to hold `mutex`; they call one another, so locking inside them would deadlock.
class PangoEngine {
public:
    PangoEngine()
    {
        fontMap_ = pango_cairo_font_map_new();
        context_ = pango_font_map_create_context(fontMap_);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, fo);
        cairo_font_options_destroy(fo);
        // At 72 units per inch one point is one unit, which keeps point sizes and absolute sizes
        // in agreement.
        pango_cairo_context_set_resolution(context_, 72.0);
    }

    std::mutex mutex;
    TextCacheStats stats;

    // Returns a description owned by the map and shared by all sizes that have the same key. The
    // size is written again on every call, so use the pointer at once: the next call for another
    // size of that font changes it.
    PangoFontDescription* description(const Font& font)
    {
        std::string key = font.description();
        auto it = descriptions_.find(key);
        if (it == descriptions_.end()) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, font.family().c_str());
            pango_font_description_set_weight(
                d, font.weight() == Font::Weight::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            it = descriptions_.emplace(key, d).first;
        }
        // Pango counts in 1/1024 units, so 14 points become 14336. This runs on a cache hit too,
        // because the last caller may have left another size.
        pango_font_description_set_absolute_size(it->second, font.pointSize() * PANGO_SCALE);
        return it->second;
    }

    // Pango finds a font's metrics by shaping sample text on every call: a text with pictures
    // asks once per picture, so they are kept per font and size.
    std::pair<int, int> ascentAndDescent(const Font& font)
    {
        auto key = std::make_pair(font.description(), font.pointSize());
        auto it = metrics_.find(key);
        if (it == metrics_.end()) {
            PangoFontMetrics* m = pango_context_get_metrics(context_, description(font), nullptr);
            it = metrics_
                     .emplace(std::move(key),
                         std::make_pair(
                             pango_font_metrics_get_ascent(m), pango_font_metrics_get_descent(m)))
                     .first;
            // The two numbers, in pango units, have been copied into the map by now, so the
            // metrics object can go.
            pango_font_metrics_unref(m);
        }
        return it->second;
    }

    // A font's line: the height of a sample text, kept per font and size like its metrics
    // (each picture of an emoticon text asks for it).
    double lineHeight(const Font& font)
    {
        // The first call for a font and size goes through layout(), so it counts in the
        // statistics, takes a cache slot and may evict an entry. Do not hold an Entry reference
        // across this call.
        auto key = std::make_pair(font.description(), font.pointSize());
        if (auto it = lineHeights_.find(key); it != lineHeights_.end())
            return it->second;
        // Latin letters that rise and descend stand beside a Han character, so the height covers
        // both scripts even when pango takes them from different fonts.
        static const std::string sample = "Ag汉";
        double h = layout(&sample, nullptr, font, {}, TextAlignment::Left).size.height;
        lineHeights_.emplace(std::move(key), h);
        return h;
    }

    // Looks the layout up and builds it on a miss. One of `plain` and `attributed` must be
    // non-null; `plain` wins if both are. The reference stays valid through rehashing, but not
    // past the entry's eviction or clear().
    const Entry& layout(const std::string* plain, const AttributedString* attributed,
        const Font& font, const TextLayoutOptions& o, TextAlignment align)
    {
        // Limits are compared exactly: measuring at 200 wide with no height limit and drawing into
        // a 200 × 34 rect make two entries.
        Key key { plain ? *plain : serialise(*attributed), font.description(), font.pointSize(),
            o.maxSize.width, o.maxSize.height, o.numberOfLines, static_cast<int>(o.lineBreak),
            static_cast<int>(align) };
        if (auto it = cache_.find(key); it != cache_.end()) {
            ++stats.hits;
            // Moves the node to the front without copying the key, and the iterator stored in the
            // entry stays good.
            lru_.splice(lru_.begin(), lru_, it->second.lru);
            return it->second;
        }
        ++stats.misses;
        // Makes room before adding, so the cache never exceeds the limit. cache_ and lru_ hold the
        // same keys, so the find succeeds. The list node goes last because its key is what finds
        // the map entry.
        if (cache_.size() >= kCacheLimit) {
            auto old = cache_.find(lru_.back());
            g_object_unref(old->second.layout);
            cache_.erase(old);
            lru_.pop_back();
        }
        Entry e;
        // build returns the layout and fills the size, line count and ink of `e` on the way.
        e.layout = build(plain, attributed, font, o, align, e);
        // The list takes a copy of the key before the map takes the key itself by move; the other
        // way round would store a moved-from key in the list.
        lru_.push_front(key);
        e.lru = lru_.begin();
        return cache_.emplace(std::move(key), e).first->second;
    }

    // Layouts are released before the map forgets their pointers. Font descriptions, metrics and
    // line heights are kept, as they do not depend on any text.
    void clear()
    {
        for (auto& [k, e] : cache_)
            g_object_unref(e.layout);
        cache_.clear();
        lru_.clear();
        stats = {};
    }

private:
    // Numbers in their shortest exact form (to_chars): unlike std::to_string, nearby colours
    // and sizes do not share a key, and no locale-aware formatting runs per measure.
    template <class Number> static void put(std::string& out, Number n, char after)
    {
        // 32 characters are enough for the shortest form of any double. If conversion failed, just
        // the separator would be written.
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, ec == std::errc() ? end : buf);
        out.push_back(after);
    }

    // The tag tells a text colour from a background. Opaque red as text colour gives "c1,0,0,1,".
    static void putColor(std::string& out, char tag, const Color& c)
    {
        out.push_back(tag);
        put(out, c.red, ',');
        put(out, c.green, ',');
        put(out, c.blue, ',');
        put(out, c.alpha, ',');
    }

    // Builds the key text of an attributed string: its characters, a NUL, then the styling.
    // "Hello" underlined throughout with no line spacing ends in "s0;0:5,u;" after the NUL.
    // Whatever applyRuns or build reads from the string must be written here too, or differently
    // styled texts would share one layout.
    static std::string serialise(const AttributedString& s)
    {
        std::string out = s.string();
        out.push_back('\0');
        out.push_back('s');
        put(out, s.lineSpacing(), ';');
        for (const auto& r : s.runs()) {
            put(out, r.range.location, ':');
            put(out, r.range.length, ',');
            if (r.font) {
                out.push_back('f');
                out += r.font->description();
                out.push_back('/');
                put(out, r.font->pointSize(), ',');
            }
            if (r.color)
                putColor(out, 'c', *r.color);
            if (r.underline)
                out.push_back('u');
            if (r.backgroundColor)
                putColor(out, 'b', *r.backgroundColor);
            // The picture itself and its x play no part in the layout, so two pictures with equal
            // y, width and height can share one.
            if (r.attachment) {
                const Rect& b = r.attachment->bounds;
                out.push_back('a');
                put(out, b.y(), ',');
                put(out, b.width(), ',');
                put(out, b.height(), ',');
            }
            out.push_back(';');
        }
        return out;
    }

    // Makes the layout, then measures the part of it that fits the limits. The caller receives the
    // one reference to the result. Limits change the reported size and the visible line count,
    // while the layout may still hold further lines.
    PangoLayout* build(const std::string* plain, const AttributedString* attributed,
        const Font& font, const TextLayoutOptions& o, TextAlignment align, Entry& e)
    {
        PangoLayout* layout = pango_layout_new(context_);
        const std::string& text = plain ? *plain : attributed->string();
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_font_description(layout, description(font));
        PangoAttrList* list = pango_attr_list_new();
        if (attributed)
            applyRuns(list, *attributed, font);
        hideEscapes(list, text);
        pango_layout_set_attributes(layout, list);
        // The layout keeps its own reference to the list.
        pango_attr_list_unref(list);
        if (attributed) {
            pango_layout_set_spacing(
                layout, static_cast<int>(attributed->lineSpacing() * PANGO_SCALE));
        }

        // One line in a clipping or truncating mode. With a wrapping mode, a limit of one line
        // still wraps the text at the width and counts the first line.
        bool singleLine = o.numberOfLines == 1 && o.lineBreak != LineBreakMode::WordWrap
            && o.lineBreak != LineBreakMode::CharWrap;
        // Comparing with half of kUnlimited lets an unlimited width that had some padding taken
        // off still count as unlimited. A width of zero sets no wrap width here, though the
        // reported width is still capped to zero below.
        if (o.maxSize.width < kUnlimited / 2 && o.maxSize.width > 0)
            pango_layout_set_width(layout, static_cast<int>(o.maxSize.width * PANGO_SCALE));
        pango_layout_set_wrap(layout,
            o.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        if (o.lineBreak == LineBreakMode::TruncateTail)
            ellipsize = PANGO_ELLIPSIZE_END;
        else if (o.lineBreak == LineBreakMode::TruncateHead)
            ellipsize = PANGO_ELLIPSIZE_START;
        else if (o.lineBreak == LineBreakMode::TruncateMiddle)
            ellipsize = PANGO_ELLIPSIZE_MIDDLE;
        if (ellipsize != PANGO_ELLIPSIZE_NONE && o.maxSize.width < kUnlimited / 2) {
            pango_layout_set_ellipsize(layout, ellipsize);
            // A negative height means lines per paragraph to pango: -2 keeps two lines and puts
            // the ellipsis there. With no line limit a large count stands in. Pango heeds this
            // height only together with ellipsizing, so it is set in this branch.
            pango_layout_set_height(layout, o.numberOfLines > 0 ? -o.numberOfLines : -1000);
        }
        if (singleLine && ellipsize == PANGO_ELLIPSIZE_NONE)
            pango_layout_set_width(layout, -1);  // clip: one line, no wrapping
        // Pango aligns within the layout's width, so these settings do not place a lone line when
        // the width is -1; drawText shifts it instead.
        switch (align) {
        case TextAlignment::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            pango_layout_set_justify(layout, TRUE);
            break;
        default:
            break;
        }

        // Size of the whole lines that fit the line and height limits.
        double width = 0, height = 0;
        int lines = 0;
        bool limited = o.numberOfLines > 0 || o.maxSize.height < kUnlimited / 2;
        if (!limited) {
            // One call for the common case: no line or height limit.
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            width = logical.width / double(PANGO_SCALE);
            height = logical.height / double(PANGO_SCALE);
            lines = pango_layout_get_line_count(layout);
        } else {
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            double spacing = pango_layout_get_spacing(layout) / double(PANGO_SCALE);
            // Adds whole lines until one would break a limit. The first line is kept even if it is
            // taller than the height limit. With lines of 20, no spacing and a limit of 50, the
            // sum goes 20, 40, and stops before 60: two lines, height 40.
            do {
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(iter, nullptr, &logical);
                // Spacing goes between lines, so three lines of 20 with a spacing of 4 come to 68.
                double h = logical.height / double(PANGO_SCALE) + (lines > 0 ? spacing : 0);
                if (o.numberOfLines > 0 && lines >= o.numberOfLines)
                    break;
                // The small tolerance keeps a line that fits exactly from being dropped by
                // rounding.
                if (lines > 0 && height + h > o.maxSize.height + 1e-6)
                    break;
                height += h;
                width = std::max(width, logical.width / double(PANGO_SCALE));
                ++lines;
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
        }
        // Pango gives empty text the height of one line; here it measures as nothing.
        if (text.empty())
            width = height = 0;
        if (o.maxSize.width < kUnlimited / 2 && !singleLine)
            width = std::min(width, o.maxSize.width);
        // A clipped line is laid out at full length, so it may be wider than its room: 300 wide
        // under a limit of 200 reports 200.
        if (singleLine && o.maxSize.width < kUnlimited / 2)
            width = std::min(width, o.maxSize.width);
        e.size = { width, height };
        e.visibleLines = lines;
        PangoRectangle ink;
        // Takes the ink of the whole layout, including lines beyond the limits, because drawing
        // shows the whole layout and relies on the clip to cut them off.
        pango_layout_get_extents(layout, &ink, nullptr);
        e.ink = { ink.x / double(PANGO_SCALE), ink.y / double(PANGO_SCALE),
            ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE) };
        if (attributed)
            e.inkIsWhole = std::none_of(attributed->runs().begin(), attributed->runs().end(),
                [](const AttributedString::Run& run) {
                    return run.underline || run.backgroundColor;
                });
        return layout;
    }

    // The escape character ends mention tokens in typed text; pango would draw it as a hex box.
    // A zero-sized shape makes it draw nothing and take no width, and keeps byte indexes.
    static void hideEscapes(PangoAttrList* list, const std::string& text)
    {
        // The escape is one byte in UTF-8 and cannot occur inside a longer character, so a byte
        // search is exact and each shape covers one byte.
        for (std::size_t i = text.find('\x1B'); i != std::string::npos;
             i = text.find('\x1B', i + 1)) {
            PangoRectangle none { 0, 0, 0, 0 };
            PangoAttribute* a = pango_attr_shape_new(&none, &none);
            a->start_index = static_cast<guint>(i);
            a->end_index = static_cast<guint>(i + 1);
            pango_attr_list_insert(list, a);
        }
    }

    // Turns the styling of each run into pango attributes, which the list then owns. `font` is
    // needed for pictures in runs that name no font of their own.
    void applyRuns(PangoAttrList* list, const AttributedString& s, const Font& font)
    {
        const std::string& text = s.string();
        for (const auto& r : s.runs()) {
            // Runs count UTF-16 units while pango counts bytes. In "汉ab" a run at 1 of length 2
            // covers bytes 3 to 5, as the first character takes three bytes.
            auto start
                = static_cast<guint>(foundation::utf8OffsetOfUtf16Index(text, r.range.location));
            auto end = static_cast<guint>(foundation::utf8OffsetOfUtf16Index(text, r.range.end()));
            if (r.font) {
                // The attribute copies the description, so a later run may change the shared one's
                // size.
                PangoAttribute* a = pango_attr_font_desc_new(description(*r.font));
                a->start_index = start, a->end_index = end;
                pango_attr_list_insert(list, a);
            }
            if (r.color) {
                // Scales 0…1 to pango's 16-bit channels: 0.5 gives 32768.
                auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
                PangoAttribute* a = pango_attr_foreground_new(
                    c16(r.color->red), c16(r.color->green), c16(r.color->blue));
                a->start_index = start, a->end_index = end;
                pango_attr_list_insert(list, a);
                // A pango colour has no alpha, so opacity needs an attribute of its own over the
                // same range.
                PangoAttribute* alpha = pango_attr_foreground_alpha_new(c16(r.color->alpha));
                alpha->start_index = start, alpha->end_index = end;
                pango_attr_list_insert(list, alpha);
            }
            if (r.underline) {
                PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
                a->start_index = start, a->end_index = end;
                pango_attr_list_insert(list, a);
            }
            if (r.backgroundColor) {
                auto c16 = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
                const Color& c = *r.backgroundColor;
                PangoAttribute* a
                    = pango_attr_background_new(c16(c.red), c16(c.green), c16(c.blue));
                a->start_index = start, a->end_index = end;
                pango_attr_list_insert(list, a);
                PangoAttribute* alpha = pango_attr_background_alpha_new(c16(c.alpha));
                alpha->start_index = start, alpha->end_index = end;
                pango_attr_list_insert(list, alpha);
            }
            if (r.attachment && r.attachment->bounds.width() > 0) {
                // The picture's room: without it the placeholder character takes the font's
                // advance, often narrower than the picture drawn over it. The line keeps at
                // least the font's height, as it had with the character.
                const Rect& b = r.attachment->bounds;
                auto units
                    = [](double v) { return static_cast<int>(std::lround(v * PANGO_SCALE)); };
                const auto [ascent, descent] = ascentAndDescent(r.font ? *r.font : font);
                // Bounds rise from the baseline; pango's y runs down from it.
                PangoRectangle ink { 0, units(-(b.y() + b.height())), units(b.width()),
                    units(b.height()) };
                // The logical box is the union of the picture and the font's line. In points, a 20
                // × 20 picture at y -4 spans -16 to 4; with ascent 12 and descent 5 the box runs
                // from -16 to 5, so 21 high.
                int top = std::min(ink.y, -ascent);
                int bottom = std::max(ink.y + ink.height, descent);
                PangoRectangle logical { 0, top, ink.width, bottom - top };
                PangoAttribute* a = pango_attr_shape_new(&ink, &logical);
                a->start_index = start, a->end_index = end;
                pango_attr_list_insert(list, a);
            }
        }
    }

    PangoFontMap* fontMap_;
    PangoContext* context_;
    // One description per font key, without a separate size; description() sets that before
    // handing it out.
    std::unordered_map<std::string, PangoFontDescription*> descriptions_;
    std::map<std::pair<std::string, double>, std::pair<int, int>> metrics_;
    std::map<std::pair<std::string, double>, double> lineHeights_;
    std::unordered_map<Key, Entry, KeyHash> cache_;
    // Most recently used first; eviction takes from the back.
    std::list<Key> lru_;
};

PangoEngine& engine()
{
    // Never deleted, so text can still be measured while other static objects are being destroyed.
    static PangoEngine* e = new PangoEngine();  // lives for the process; pango is process-wide
    return *e;
}

// Holds no state of its own. It measures with left alignment, so left-aligned drawing with the
// same limits can find the same entry.
class PangoMeasurer final : public TextMeasurer {
public:
    Size measure(
        const std::string& text, const Font& font, const TextLayoutOptions& options) override
    {
        if (text.empty())
            return {};
        auto& e = engine();
        std::lock_guard lock(e.mutex);
        // The size is copied out before the lock is released; the entry may be evicted right
        // afterwards.
        return e.layout(&text, nullptr, font, options, TextAlignment::Left).size;
    }
    Size measure(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options) override
    {
        if (text.string().empty())
            return {};
        auto& e = engine();
        std::lock_guard lock(e.mutex);
        return e.layout(nullptr, &text, defaultFont, options, TextAlignment::Left).size;
    }
    double lineHeight(const Font& font) override
    {
        auto& e = engine();
        std::lock_guard lock(e.mutex);
        return e.lineHeight(font);
    }
    Rect caretRect(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options, std::size_t index) override
    {
        auto& e = engine();
        std::lock_guard lock(e.mutex);
        // An empty layout measures zero high, so the caret takes the font's line height instead.
        if (text.string().empty())
            return { 0, 0, 0, e.lineHeight(defaultFont) };
        const Entry& entry = e.layout(nullptr, &text, defaultFont, options, TextAlignment::Left);
        auto byte = static_cast<int>(foundation::utf8OffsetOfUtf16Index(text.string(), index));
        PangoRectangle strong;
        // The strong position is where text in the paragraph's main direction would go in; the
        // weak one is not asked for.
        pango_layout_get_cursor_pos(entry.layout, byte, &strong, nullptr);
        return { points(strong.x), points(strong.y), 0, points(strong.height) };
    }
    std::size_t caretIndexAt(const AttributedString& text, const Font& defaultFont,
        const TextLayoutOptions& options, Point p) override
    {
        const std::string& s = text.string();
        if (s.empty())
            return 0;
        auto& e = engine();
        std::lock_guard lock(e.mutex);
        const Entry& entry = e.layout(nullptr, &text, defaultFont, options, TextAlignment::Left);
        int byte = 0, trailing = 0;
        // A point outside the text gives the nearest position, so the result that tells inside
        // from outside is not needed.
        pango_layout_xy_to_index(entry.layout, static_cast<int>(p.x * PANGO_SCALE),
            static_cast<int>(p.y * PANGO_SCALE), &byte, &trailing);
        // `trailing` counts the characters of the grapheme when the point is past its middle.
        const char* at = g_utf8_offset_to_pointer(s.c_str() + byte, trailing);
        auto offset = std::min(s.size(), static_cast<std::size_t>(at - s.c_str()));
        std::size_t index = foundation::utf16IndexOfUtf8Offset(s, offset);
        // An index inside a composed character moves to its end: index 2 in one spanning 0 to 4
        // becomes 4. An index at a character's start stays.
        auto grapheme = foundation::rangeOfComposedCharacterSequenceAtIndex(s, index);
        return grapheme.length > 0 && grapheme.location < index ? grapheme.end() : index;
    }

private:
    static double points(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }
};

std::mutex sharedMutex;
// Guarded by sharedMutex, which is separate from the engine's lock. Null means the pango measurer
// is in use.
std::shared_ptr<TextMeasurer> installed;

// True when every device pixel the glyphs in `ink` touch lies whole inside `clip`, so clipping
// to it would change nothing. Only for an unturned transform; a turned one always clips.
bool insideOnPixels(cairo_t* cr, const Rect& ink, const Rect& clip)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Besides turned and skewed transforms this refuses mirrored ones, where the smaller
    // coordinate would map to the larger.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return false;
    if (ink.isEmpty())
        return true;
    // Ink is rounded outwards to whole pixels, the clip is not. At scale 2 with no offset, ink
    // ending at 10.3 reaches pixel edge 21; a clip ending at 10.4 lies at 20.8 and must be
    // applied, one at 10.5 lies at 21 and need not.
    auto dx = [&m](double v) { return m.xx * v + m.x0; };
    auto dy = [&m](double v) { return m.yy * v + m.y0; };
    return std::floor(dx(ink.minX())) >= dx(clip.minX())
        && std::ceil(dx(ink.maxX())) <= dx(clip.maxX())
        && std::floor(dy(ink.minY())) >= dy(clip.minY())
        && std::ceil(dy(ink.maxY())) <= dy(clip.maxY());
}

}  // namespace

// Lays the text out in the rect, places it, clips if needed and paints. One of `text` and
// `attributed` must be set. The lock is held to the end because the layout being painted belongs
// to the cache.
void drawText(_cairo* cr, const TextDrawRequest& r)
{
    if ((r.text && r.text->empty()) || (r.attributed && r.attributed->string().empty()))
        return;
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    TextLayoutOptions o = r.options;
    // The rect decides the limits; any maxSize in the request's options is replaced.
    o.maxSize = r.rect.size;
    const Entry& entry = e.layout(r.text, r.attributed, r.font, o, r.alignment);
    double x = r.rect.x();
    // A layout without a width limit aligns nothing; place a single line ourselves.
    if (pango_layout_get_width(entry.layout) < 0) {
        // Text 40 wide in a rect 100 wide moves right by 30 when centred and by 60 when
        // right-aligned.
        if (r.alignment == TextAlignment::Center)
            x += (r.rect.width() - entry.size.width) / 2;
        else if (r.alignment == TextAlignment::Right)
            x += r.rect.width() - entry.size.width;
    }
    // The extra half point leaves room for glyph edges that end just below the rect.
    const Rect clip { r.rect.x(), r.rect.y(), r.rect.width(), r.rect.height() + 0.5 };
    cairo_save(cr);
    if (!entry.inkIsWhole || !insideOnPixels(cr, entry.ink.offsetBy(x, r.rect.y()), clip)) {
        cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
        cairo_clip(cr);
    }
    // Colours the glyphs that have no foreground attribute of their own, which is how one cached
    // layout serves different colours.
    cairo_set_source_rgba(cr, r.color.red, r.color.green, r.color.blue, r.color.alpha);
    cairo_move_to(cr, x, r.rect.y());
    pango_cairo_show_layout(cr, entry.layout);
    cairo_restore(cr);
}

}  // namespace ui::internal

namespace ui {

// The lock covers the choice, not the use: a reference to an installed measurer is good while that
// measurer stays alive, so do not keep it across setShared.
TextMeasurer& TextMeasurer::shared()
{
    static internal::PangoMeasurer pango;
    std::lock_guard lock(internal::sharedMutex);
    return internal::installed ? *internal::installed : pango;
}

// Null brings the pango measurer back. If this drops the last reference to the old measurer, its
// destructor runs with the lock held, so that destructor must not call shared().
void TextMeasurer::setShared(std::shared_ptr<TextMeasurer> measurer)
{
    std::lock_guard lock(internal::sharedMutex);
    internal::installed = std::move(measurer);
}

TextCacheStats textCacheStats()
{
    auto& e = internal::engine();
    std::lock_guard lock(e.mutex);
    return e.stats;
}

// Also sets the hit and miss counts back to zero.
void clearTextCache()
{
    auto& e = internal::engine();
    std::lock_guard lock(e.mutex);
    e.clear();
}

}  // namespace ui
