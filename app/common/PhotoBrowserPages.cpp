/*
 * Stateless arithmetic that the photo browser uses to turn a scroll offset into a page and a page
 * into the pictures to set.
 */
#include "app/common/PhotoBrowserPages.h"

#include <algorithm>

namespace PhotoBrowserPages {

long pageForOffset(double offsetX, double pageWidth)
{
    if (pageWidth <= 0)
        return 0;
    return static_cast<long>(offsetX / pageWidth);
}

Range imageRange(long page, long pageCount)
{
    if (pageCount <= 0)
        return {};
    // Page 3 of 5 gives [2, 4); page 0 of 5 gives [0, 1).
    long end = pageCount == 1 ? 1 : std::min(page + 1, pageCount);
    return { std::max(0L, page - 1), end };
}

Deletion deletePage(long page, long pageCount)
{
    if (page <= 0 && pageCount <= 1)
        return { true, pageCount, page, false };
    Deletion d;
    d.pageCount = pageCount - 1;
    // Deleting page 2 of 5 keeps page 2 current; deleting page 4 falls back to page 3.
    bool hasLater = page < pageCount - 1;
    d.currentPage = hasLater ? page : page - 1;
    d.refreshCurrent = hasLater;
    return d;
}

double closingFlightSide(long pageCount)
{
    return pageCount == 1 ? 95 : 80;
}

ui::Point pageCenter(long index, ui::Size screen)
{
    return { (screen.width + kPageGap) * (static_cast<double>(index) + 0.5), screen.height / 2 };
}

}  // namespace PhotoBrowserPages
