// Flow layout arithmetic. Work is done in scroll-direction terms: "main" runs along the scroll
// direction (y when vertical), "cross" across it; lines stack along main. prepare() walks
// every item once; queries find the sections and lines that meet a rectangle by binary search,
// so a scroll step costs the visible items, not the whole collection.
#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace ui {
namespace {

// Slack for rounding in the line-fit test: widths that add up exactly to the available width on
// paper can exceed it by a tiny fraction in doubles, which would push the last item onto a new
// line.
constexpr double kEpsilon = 1e-9;

}  // namespace

void CollectionViewFlowLayout::prepare(CollectionView& view)
{
    bool v = vertical();
    // The queries use this copy instead of the property, so changing scrollDirection after
    // prepare() does not make them read the stored frames along the wrong axis.
    verticalPrepared_ = v;
    auto delegate = view.delegate();
    EdgeInsets ci = view.contentInset;
    double cross = v ? view.bounds().width() - ci.left - ci.right
                     : view.bounds().height() - ci.top - ci.bottom;
    // Insets larger than the view would otherwise give headers, footers and the content size a
    // negative extent.
    cross = std::max(0.0, cross);
    auto mainOf = [v](Size s) { return v ? s.height : s.width; };
    auto crossOf = [v](Size s) { return v ? s.width : s.height; };
    auto rect = [v](double main, double crossPos, double mainLen, double crossLen) {
        return v ? Rect { crossPos, main, crossLen, mainLen }
                 : Rect { main, crossPos, mainLen, crossLen };
    };

    sections_.clear();
    // Running position along the scroll direction, carried from one section into the next. With
    // spacings and insets that are not negative, sections and lines end up ordered by position,
    // which the binary searches in layoutAttributesForElementsInRect() depend on.
    double pos = 0;
    for (long s = 0; s < view.numberOfSections(); ++s) {
        Section sec;
        sec.mainStart = pos;
        EdgeInsets in = sectionInset;
        double lineGap = minimumLineSpacing, itemGap = minimumInteritemSpacing;
        Size header = headerReferenceSize, footer = footerReferenceSize;
        if (delegate) {
            in = delegate->insetForSection(view, s).value_or(in);
            lineGap = delegate->minimumLineSpacingForSection(view, s).value_or(lineGap);
            itemGap = delegate->minimumInteritemSpacingForSection(view, s).value_or(itemGap);
            header = delegate->referenceSizeForHeaderInSection(view, s).value_or(header);
            footer = delegate->referenceSizeForFooterInSection(view, s).value_or(footer);
        }
        if (mainOf(header) > 0) {
            sec.header = rect(pos, 0, mainOf(header), cross);
            pos += mainOf(header);
        }
        long count = view.numberOfItemsInSection(s);
        if (count > 0) {
            double mainBefore = v ? in.top : in.left, mainAfter = v ? in.bottom : in.right;
            double crossBefore = v ? in.left : in.top, crossAfter = v ? in.right : in.bottom;
            double avail = cross - crossBefore - crossAfter;
            std::vector<Size> sizes(count);
            for (long i = 0; i < count; ++i) {
                sizes[i] = itemSize;
                if (delegate)
                    sizes[i] = delegate->sizeForItem(view, { s, i }).value_or(itemSize);
            }
            pos += mainBefore;
            sec.items.resize(count);
            long i = 0;
            while (i < count) {
                Line line;
                line.first = i;
                // The first item is taken without a fit test, so an item wider than the line gets
                // a line of its own and the outer loop still advances.
                double used = crossOf(sizes[i]);
                long j = i + 1;
                while (j < count && used + itemGap + crossOf(sizes[j]) <= avail + kEpsilon) {
                    used += itemGap + crossOf(sizes[j]);
                    ++j;
                }
                line.count = j - i;
                double depth = 0;
                for (long k = i; k < j; ++k)
                    depth = std::max(depth, mainOf(sizes[k]));
                bool last = j == count;
                double gap = itemGap;
                // With avail 320, itemGap 5 and items 100 wide, three items use 310 and a fourth
                // would need 415. The 10 left over is split between two gaps, each growing from 5
                // to 10, so the third item ends at 320. The count check also keeps the divisor
                // above zero.
                if (!last && line.count > 1)
                    gap += (avail - used) / static_cast<double>(line.count - 1);
                // lineGap goes between lines only, so the first line starts right after the
                // leading inset.
                if (!sec.lines.empty())
                    pos += lineGap;
                line.mainStart = pos;
                line.mainEnd = pos + depth;
                double c = crossBefore;
                for (long k = i; k < j; ++k) {
                    double m = mainOf(sizes[k]);
                    sec.items[k] = rect(pos + (depth - m) / 2, c, m, crossOf(sizes[k]));
                    c += crossOf(sizes[k]) + gap;
                }
                pos += depth;
                sec.lines.push_back(line);
                i = j;
            }
            pos += mainAfter;
        }
        if (mainOf(footer) > 0) {
            sec.footer = rect(pos, 0, mainOf(footer), cross);
            pos += mainOf(footer);
        }
        sec.mainEnd = pos;
        sections_.push_back(std::move(sec));
    }
    contentSize_ = v ? Size { cross, pos } : Size { pos, cross };
}

std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& r) const
{
    using Category = CollectionViewLayoutAttributes::Category;
    std::vector<CollectionViewLayoutAttributes> out;
    bool v = verticalPrepared_;
    double lo = v ? r.minY() : r.minX(), hi = v ? r.maxY() : r.maxX();
    // Finds the first section that ends after lo. With sections ending at 100, 250 and 400 and lo
    // at 250, it lands on the third, since a section that merely touches the edge is not visible.
    auto first = std::lower_bound(sections_.begin(), sections_.end(), lo,
        [](const Section& s, double x) { return s.mainEnd <= x; });
    for (auto it = first; it != sections_.end() && it->mainStart < hi; ++it) {
        long s = it - sections_.begin();
        if (it->header && it->header->intersects(r))
            out.push_back({ Category::SupplementaryView, kCollectionElementKindSectionHeader,
                { s, 0 }, *it->header });
        auto line = std::lower_bound(it->lines.begin(), it->lines.end(), lo,
            [](const Line& l, double x) { return l.mainEnd <= x; });
        // A line can meet the range while some of its items do not, being shallower than the line
        // or outside the rectangle across it, so each frame is tested by itself.
        for (; line != it->lines.end() && line->mainStart < hi; ++line)
            for (long k = line->first; k < line->first + line->count; ++k)
                if (it->items[k].intersects(r))
                    out.push_back({ Category::Cell, {}, { s, k }, it->items[k] });
        if (it->footer && it->footer->intersects(r))
            out.push_back({ Category::SupplementaryView, kCollectionElementKindSectionFooter,
                { s, 0 }, *it->footer });
    }
    return out;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItem(
    IndexPath p) const
{
    // Paths are checked against the sections of the last prepare(), so one beyond them gives
    // nullopt instead of an out-of-range read.
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size()))
        return std::nullopt;
    const Section& s = sections_[p.section];
    if (p.row < 0 || p.row >= static_cast<long>(s.items.size()))
        return std::nullopt;
    return CollectionViewLayoutAttributes { CollectionViewLayoutAttributes::Category::Cell, {}, p,
        s.items[p.row] };
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, IndexPath p) const
{
    if (p.section < 0 || p.section >= static_cast<long>(sections_.size()))
        return std::nullopt;
    const Section& s = sections_[p.section];
    // The nullopt branch turns the whole expression into a temporary optional, which the const
    // reference keeps alive until the function returns. A kind that is neither header nor footer
    // therefore ends as nullopt.
    const std::optional<Rect>& r = kind == kCollectionElementKindSectionHeader ? s.header
        : kind == kCollectionElementKindSectionFooter                          ? s.footer
                                                                               : std::nullopt;
    if (!r)
        return std::nullopt;
    return CollectionViewLayoutAttributes {
        CollectionViewLayoutAttributes::Category::SupplementaryView, kind, { p.section, 0 }, *r
    };
}

}  // namespace ui
