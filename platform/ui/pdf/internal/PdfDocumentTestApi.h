// Test hooks of PdfDocument: what was asked of poppler, which documents it still holds, and a
// pause inside an opening, so a test can hold one document half open while it works on another.
#pragma once

#include <functional>

namespace ui::internal {

class PdfDocumentTestApi {
public:
    // Pages looked up in poppler since the process started (sizing or drawing one counts), and
    // the part of them looked up on the main thread.
    [[nodiscard]] static long pagesLookedUp();
    [[nodiscard]] static long pagesLookedUpOnMainThread();
    // poppler documents made and not yet let go.
    [[nodiscard]] static int liveDocuments();
    // Runs inside every opening once poppler has read the file, before its pages are counted,
    // on the opening's thread; null for none.
    static void setOpenPause(std::function<void()> pause);
};

}  // namespace ui::internal
