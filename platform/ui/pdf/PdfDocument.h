// A PDF file opened with poppler, drawn page by page into our bitmaps. Opening reads and parses
// the whole file, and drawing a page can take tens of milliseconds: both belong on a background
// queue. Every call is thread-safe (poppler's objects are used under one lock); a document lives
// as long as its last shared_ptr.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace ui {

class Image;

inline constexpr const char* kPdfErrorDomain = "PdfDocument";
enum class PdfError {
    Unreadable = 1,  // the file could not be read
    Damaged = 2,  // not a PDF, cut short or broken beyond repair, or without pages
    Encrypted = 3,  // needs a password
};

class PdfDocument {
public:
    // Pages larger than this on a side (points) are refused as damaged: no real page is, and
    // drawing one would take the memory of thousands of screens.
    static constexpr double kMaxPagePoints = 14400;
    // A drawn page is at most this many pixels on its longer side; a larger scale is lowered.
    static constexpr int kMaxPagePixels = 4096;

    // An error of kPdfErrorDomain (code PdfError) when the file cannot be shown.
    [[nodiscard]] static foundation::Result<std::shared_ptr<PdfDocument>> open(
        const std::filesystem::path& path);
    [[nodiscard]] static foundation::Result<std::shared_ptr<PdfDocument>> openData(
        const foundation::Data& bytes);

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    [[nodiscard]] int pageCount() const { return static_cast<int>(pageSizes_.size()); }
    // In points; index 0 … pageCount() - 1.
    [[nodiscard]] Size pageSize(int index) const;
    // The page on white, `scale` pixels per point (lowered to keep within kMaxPagePixels); the
    // image carries that scale, so its point size is the page's. nullptr for a bad index.
    [[nodiscard]] std::shared_ptr<Image> renderPage(int index, double scale) const;

private:
    struct Handle;
    explicit PdfDocument(std::unique_ptr<Handle> handle, std::vector<Size> pageSizes);

    std::unique_ptr<Handle> handle_;
    std::vector<Size> pageSizes_;
};

}  // namespace ui
