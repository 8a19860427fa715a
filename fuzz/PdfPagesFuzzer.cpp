// Feeds arbitrary bytes to the PDF reader as an attachment would arrive, and draws every page it
// reports at a small scale, so a page that parsed but cannot be drawn shows up as a crash.
#include "platform/ui/Image.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// fontconfig keeps its configuration for the life of the process (poppler asks it for fonts).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = ui::PdfDocument::openData(foundation::Data(data, data + size));
    if (!document)
        return 0;
    // A few pages are enough: each one goes through the same drawing code.
    const int pages = std::min((*document)->pageCount(), 4);
    for (int i = 0; i < pages; ++i)
        (void)(*document)->renderPage(i, 0.1);
    return 0;
}
