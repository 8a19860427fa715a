// A PDF file opened with poppler, drawn page by page into our bitmaps. Opening reads and parses
// the file and sizes its first page only; the other pages are sized when asked, which walks
// poppler's page tree up to them the first time. Opening, sizing and drawing belong on a
// background queue. Every call is thread-safe: a document's poppler objects are used under its
// own lock, so one document's work never waits for another's opening. A document lives as long
// as its last shared_ptr; poppler lets go of it on a background queue, so dropping the last
// reference never waits, on any thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace ui {

class Image;

inline constexpr const char* kPdfErrorDomain = "PdfDocument";
enum class PdfError {
    Unreadable = 1,  // the file could not be read
    Damaged = 2,  // not a PDF, cut short or broken beyond repair, without pages or too many
    Encrypted = 3,  // needs a password
};

class PdfDocument {
public:
    // Pages larger than this on a side (points) are refused: no real page is, and drawing one
    // would take the memory of thousands of screens. A first page that large refuses the file
    // as damaged; a later one is left undrawn.
    static constexpr double kMaxPagePoints = 14400;
    // A drawn page is at most this many pixels on its longer side; a larger scale is lowered.
    static constexpr int kMaxPagePixels = 4096;
    // A file of more pages is refused as damaged. Ten thousand is past the longest manual,
    // statute book or scanned archive sent as one file, yet a page tree that lists one page
    // over and over makes a few kilobytes claim millions. poppler keeps about a kilobyte for
    // each page it walks past and takes 15 to 25 µs for it, so at the bound a jump to the last
    // page costs some 10 MB and 0.15 s on the drawing queue (at 160,000 pages: 170 MB and 4 s).
    static constexpr int kMaxPages = 10000;

    // An error of kPdfErrorDomain (code PdfError) when the file cannot be shown.
    [[nodiscard]] static foundation::Result<std::shared_ptr<PdfDocument>> open(
        const std::filesystem::path& path);
    [[nodiscard]] static foundation::Result<std::shared_ptr<PdfDocument>> openData(
        const foundation::Data& bytes);

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // 1 … kMaxPages. Known from the opening: never waits.
    [[nodiscard]] int pageCount() const { return pageCount_; }
    // The first page's size in points, known from the opening: never waits. The view lays out
    // pages not yet sized with it.
    [[nodiscard]] Size firstPageSize() const { return firstPageSize_; }
    // Page `index`'s size in points (0 … pageCount() - 1); nullopt for a bad index or a page
    // poppler cannot find or whose size is unusable. May walk the page tree: off the main
    // thread.
    [[nodiscard]] std::optional<Size> pageSize(int index) const;
    // The page on white, `scale` pixels per point (lowered to keep within kMaxPagePixels); the
    // image carries that scale, so its point size is the page's. nullptr for a bad index or a
    // page pageSize() gives no size for. Off the main thread.
    [[nodiscard]] std::shared_ptr<Image> renderPage(int index, double scale) const;

private:
    struct Handle;
    PdfDocument(std::unique_ptr<Handle> handle, int pageCount, Size firstPageSize);

    std::unique_ptr<Handle> handle_;
    int pageCount_;
    Size firstPageSize_;
};

}  // namespace ui
