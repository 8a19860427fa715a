// The page arithmetic of the photo browser, apart from its views: which page an offset shows,
// which pages get their pictures when a page becomes current, and what a deletion leaves.
#pragma once

#include "platform/ui/Geometry.h"

namespace PhotoBrowserPages {

// Gap between two pictures; pages are the screen width plus this apart.
inline constexpr double kPageGap = 20;

// The page shown at horizontal content offset `offsetX` with pages `pageWidth` apart,
// truncated toward zero; 0 for a page width of zero.
[[nodiscard]] long pageForOffset(double offsetX, double pageWidth);

// Pages [first, end) whose pictures are set when page `page` of `pageCount` becomes current:
// that page and the one before it, never past the last page.
struct Range {
    long first = 0;
    long end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};
[[nodiscard]] Range imageRange(long page, long pageCount);

// What deleting the current page `page` of `pageCount` leaves.
struct Deletion {
    bool closes = false;  // the only picture: the browser closes instead
    long pageCount = 0;
    long currentPage = 0;
    bool refreshCurrent = false;  // later pages moved down: the new page at `page` is loaded
    friend bool operator==(const Deletion&, const Deletion&) = default;
};
[[nodiscard]] Deletion deletePage(long page, long pageCount);

// The side of the picture that flies back to its thumbnail when the browser closes.
[[nodiscard]] double closingFlightSide(long pageCount);

// Centre of page `index`'s view in the scroll view's content.
[[nodiscard]] ui::Point pageCenter(long index, ui::Size screen);

}  // namespace PhotoBrowserPages
