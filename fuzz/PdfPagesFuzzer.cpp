// Feeds arbitrary bytes to the PDF reader as an attachment would arrive: sizes every page it
// reports, so the whole page tree is walked as scrolling to the end would walk it, and draws a
// few pages at a small scale, so a page that parsed but cannot be drawn shows up as a crash.
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// fontconfig keeps its configuration for the life of the process (poppler asks it for fonts).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

void readWhole(const foundation::Data& bytes)
{
    auto document = ui::PdfDocument::openData(bytes);
    if (!document)
        return;
    const int count = (*document)->pageCount();
    if (count < 1 || count > ui::PdfDocument::kMaxPages)
        std::abort();
    int sized = 0;
    for (int i = 0; i < count; ++i) {
        const auto page = (*document)->pageSize(i);
        if (!page)
            continue;
        ++sized;
        if (!(page->width >= 1 && page->height >= 1
                && page->width <= ui::PdfDocument::kMaxPagePoints
                && page->height <= ui::PdfDocument::kMaxPagePoints))
            std::abort();
    }
    // The first page was sized when the file opened.
    if (sized < 1 || (*document)->pageSize(0) != (*document)->firstPageSize())
        std::abort();
    // A few pages are enough: each one goes through the same drawing code.
    for (int i = 0; i < std::min(count, 4); ++i)
        (void)(*document)->renderPage(i, 0.1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readWhole(foundation::Data(data, data + size));
    // poppler lets go of a document on a background queue: wait, so that what one input took
    // is given back before the next (and the leak check sees each input whole).
    if (!foundation::DispatchQueue::waitForBackgroundIdle(10))
        std::abort();
    return 0;
}
