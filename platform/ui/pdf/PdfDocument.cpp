// poppler-glib behind PdfDocument. poppler's document objects are not safe to use from two
// threads at once, and its global parameters are shared by every document, so all poppler calls
// of the process go through one lock; the drawing itself lands in our own bitmap.
#include "platform/ui/pdf/PdfDocument.h"

#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ui {
namespace {

std::mutex& popplerLock()
{
    static std::mutex lock;
    return lock;
}

foundation::Error pdfError(PdfError code, std::string message)
{
    return foundation::Error { kPdfErrorDomain, static_cast<int>(code), std::move(message),
        foundation::RetryHint::Never };
}

template <class T> struct GObjectUnref {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using PageRef = std::unique_ptr<PopplerPage, GObjectUnref<PopplerPage>>;

}  // namespace

struct PdfDocument::Handle {
    PopplerDocument* document = nullptr;
    ~Handle()
    {
        if (document)
            g_object_unref(document);
    }
};

foundation::Result<std::shared_ptr<PdfDocument>> PdfDocument::open(
    const std::filesystem::path& path)
{
    auto bytes = foundation::FileManager::defaultManager().contents(path);
    if (!bytes)
        return pdfError(PdfError::Unreadable, bytes.error().message);
    return openData(*bytes);
}

foundation::Result<std::shared_ptr<PdfDocument>> PdfDocument::openData(
    const foundation::Data& bytes)
{
    std::lock_guard lock(popplerLock());
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* failure = nullptr;
    auto handle = std::make_unique<Handle>();
    // No password: an encrypted file asks for one, which the viewer has no way to offer.
    handle->document = poppler_document_new_from_bytes(data, nullptr, &failure);
    g_bytes_unref(data);
    if (!handle->document) {
        const bool encrypted = failure && failure->domain == POPPLER_ERROR
            && failure->code == POPPLER_ERROR_ENCRYPTED;
        std::string message = failure && failure->message ? failure->message : "not a PDF";
        g_clear_error(&failure);
        return pdfError(encrypted ? PdfError::Encrypted : PdfError::Damaged, message);
    }
    const int count = poppler_document_get_n_pages(handle->document);
    if (count <= 0)
        return pdfError(PdfError::Damaged, "no pages");
    std::vector<Size> sizes;
    sizes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        PageRef page(poppler_document_get_page(handle->document, i));
        if (!page)
            return pdfError(PdfError::Damaged, "page " + std::to_string(i + 1) + " is missing");
        double width = 0, height = 0;
        poppler_page_get_size(page.get(), &width, &height);
        if (!(width >= 1 && height >= 1 && width <= kMaxPagePoints && height <= kMaxPagePoints))
            return pdfError(
                PdfError::Damaged, "page " + std::to_string(i + 1) + " has no usable size");
        sizes.push_back({ width, height });
    }
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(handle), std::move(sizes)));
}

PdfDocument::PdfDocument(std::unique_ptr<Handle> handle, std::vector<Size> pageSizes)
    : handle_(std::move(handle))
    , pageSizes_(std::move(pageSizes))
{
}

PdfDocument::~PdfDocument()
{
    std::lock_guard lock(popplerLock());
    handle_.reset();
}

Size PdfDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return pageSizes_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Image> PdfDocument::renderPage(int index, double scale) const
{
    if (index < 0 || index >= pageCount() || !(scale > 0))
        return nullptr;
    const Size size = pageSize(index);
    scale = std::min(scale, kMaxPagePixels / std::max(size.width, size.height));
    const int width = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    const int height = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    auto image = std::make_shared<Image>(width, height, scale);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image->pixels(), CAIRO_FORMAT_ARGB32, width, height, image->stride());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        std::lock_guard lock(popplerLock());
        PageRef page(poppler_document_get_page(handle_->document, index));
        if (page)
            poppler_page_render(page.get(), cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace ui
