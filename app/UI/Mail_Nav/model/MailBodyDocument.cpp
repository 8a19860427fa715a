/*
 * Keeps the mail body as a list of styled runs and converts it from HTML, to drawable text and
 * back to HTML. The list stays merged: no run is empty and no two neighbours share both style and
 * background, which is why the constructor, replace and append each end in merge. Positions count
 * UTF-16 units while the runs hold UTF-8, so lengths and cut points go through the foundation
 * helpers.
 */
#include "app/UI/Mail_Nav/model/MailBodyDocument.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mailcompose {

MailBodyDocument::MailBodyDocument(std::vector<BodyRun> runs)
    : runs_(std::move(runs))
{
    merge();
}

MailBodyDocument MailBodyDocument::fromHtml(std::string_view html)
{
    std::vector<BodyRun> runs;
    for (mail::TextRun& r : mail::htmlToRuns(html))
        runs.push_back({ std::move(r.text), std::move(r.style), std::nullopt });
    return MailBodyDocument(std::move(runs));
}

std::string MailBodyDocument::text() const
{
    std::string out;
    for (const BodyRun& r : runs_)
        out += r.text;
    return out;
}

std::size_t MailBodyDocument::length() const
{
    std::size_t n = 0;
    for (const BodyRun& r : runs_)
        n += foundation::utf16Length(r.text);
    return n;
}

void MailBodyDocument::replace(foundation::TextRange range, std::string_view text)
{
    const std::size_t total = length();
    // The length is clamped against what is left after the start, so location + length is never
    // computed and cannot overflow. In a text of 10 units, {8, 5} becomes 8 to 10, and {20, 3}
    // becomes an insertion at 10.
    const std::size_t from = std::min(range.location, total);
    const std::size_t to = from + std::min(range.length, total - from);

    std::vector<BodyRun> before, after;
    std::size_t at = 0;
    // Sorts the runs around the range and splits those that cross its edges. With "abc" and "defg"
    // and the range {2, 3}, the first leaves "ab" in before and the second leaves "fg" in after.
    // An insertion inside a run yields both a head and a tail.
    for (const BodyRun& r : runs_) {
        const std::size_t n = foundation::utf16Length(r.text);
        const std::size_t start = at, end = at + n;
        at = end;
        if (end <= from) {
            before.push_back(r);
        } else if (start >= to) {
            after.push_back(r);
        } else {
            if (start < from) {
                BodyRun head = r;
                head.text.resize(foundation::utf8OffsetOfUtf16Index(r.text, from - start));
                before.push_back(std::move(head));
            }
            if (end > to) {
                BodyRun tail = r;
                tail.text.erase(0, foundation::utf8OffsetOfUtf16Index(r.text, to - start));
                after.push_back(std::move(tail));
            }
        }
    }
    if (!text.empty()) {
        // The copied run brings its background along with its style. With nothing before the
        // range, the first old run is the model even if the range covers it, so runs_ must not be
        // overwritten before this point.
        BodyRun typed = !before.empty() ? before.back()
            : !runs_.empty()            ? runs_.front()
                                        : BodyRun {};
        typed.text = std::string(text);
        before.push_back(std::move(typed));
    }
    before.insert(
        before.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    runs_ = std::move(before);
    merge();
}

void MailBodyDocument::append(const MailBodyDocument& other)
{
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
    merge();
}

void MailBodyDocument::merge()
{
    std::vector<BodyRun> out;
    for (BodyRun& r : runs_) {
        // Empty runs go before the comparison, so two bold runs parted by an empty plain one still
        // become a single run.
        if (r.text.empty())
            continue;
        if (!out.empty() && out.back().style == r.style && out.back().background == r.background)
            out.back().text += r.text;
        else
            out.push_back(std::move(r));
    }
    runs_ = std::move(out);
}

ui::AttributedString MailBodyDocument::attributedString(const ui::Font& baseFont) const
{
    ui::AttributedString s(text());
    std::size_t at = 0;
    for (const BodyRun& r : runs_) {
        const std::size_t n = foundation::utf16Length(r.text);
        const foundation::TextRange range { at, n };
        at += n;
        const mail::TextStyle& st = r.style;
        // A run without bold, italic or a size of its own gets no font here, so baseFont has no
        // effect on it.
        if (st.bold || st.italic || st.fontSize) {
            // The fonts have no italic face: italic shows upright and is kept for the HTML.
            ui::Font f(baseFont.name(), st.fontSize ? *st.fontSize : baseFont.pointSize(),
                st.bold ? ui::Font::Weight::Bold : baseFont.weight());
            s.addFont(f, range);
        }
        // A link's colour wins over a colour the run sets itself.
        if (!st.link.empty())
            s.addColor(ui::Color::rgb(0, 102, 204), range);
        else if (st.color)
            s.addColor(ui::Color::hex(*st.color), range);
        if (st.underline || !st.link.empty())
            s.addUnderline(range);
        if (r.background)
            s.addBackgroundColor(ui::Color::hex(*r.background), range);
    }
    return s;
}

std::string MailBodyDocument::html() const
{
    std::vector<mail::TextRun> runs;
    runs.reserve(runs_.size());
    for (const BodyRun& r : runs_)
        runs.push_back({ r.text, r.style });
    return mail::runsToHtml(runs);
}

}  // namespace mailcompose
