// poppler-glib behind PdfDocument. A poppler document is not safe to use from two threads at
// once, so each document has its own lock; documents share nothing that their opening, their
// page tree or their page sizes touch. Drawing is different: poppler's cairo output makes and
// frees font faces in one FreeType library shared by every document, and FreeType wants the
// making and freeing of faces in one library serialised, so drawing a page and letting a drawn
// document go also take one process-wide lock. That lock is never taken on the main thread:
// the last reference to a document hands poppler's objects to a queue of their own.
#include "platform/ui/pdf/PdfDocument.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/pdf/internal/PdfDocumentTestApi.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>

namespace ui {
namespace {

// Held while poppler draws (making font faces) and while it frees a drawn document (freeing
// them); see the file comment.
std::mutex& fontLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<long> pagesLookedUp { 0 };
std::atomic<long> pagesLookedUpOnMain { 0 };
std::atomic<int> liveDocuments { 0 };
std::mutex openPauseLock;
std::function<void()> openPause;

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

// The first look-up of a page walks poppler's page tree up to it; later ones are quick.
PageRef lookUpPage(PopplerDocument* document, int index)
{
    ++pagesLookedUp;
    if (foundation::RunLoop::isMainThread())
        ++pagesLookedUpOnMain;
    return PageRef(poppler_document_get_page(document, index));
}

std::optional<Size> usableSize(PopplerPage* page)
{
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    if (!(width >= 1 && height >= 1 && width <= PdfDocument::kMaxPagePoints
            && height <= PdfDocument::kMaxPagePoints))
        return std::nullopt;
    return Size { width, height };
}

void pauseInOpening()
{
    std::function<void()> pause;
    {
        std::lock_guard lock(openPauseLock);
        pause = openPause;
    }
    if (pause)
        pause();
}

}  // namespace

struct PdfDocument::Handle {
    std::mutex lock;  // over every use of `document`
    PopplerDocument* document = nullptr;
    bool drawn = false;  // poppler has made font faces for it

    explicit Handle(PopplerDocument* made)
        : document(made)
    {
        ++liveDocuments;
    }
    ~Handle()
    {
        {
            std::unique_lock fonts(fontLock(), std::defer_lock);
            if (drawn)
                fonts.lock();
            g_object_unref(document);
        }
        --liveDocuments;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Opening ----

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
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* failure = nullptr;
    // No password: an encrypted file asks for one, which the viewer has no way to offer.
    PopplerDocument* made = poppler_document_new_from_bytes(data, nullptr, &failure);
    g_bytes_unref(data);
    if (!made) {
        const bool encrypted = failure && failure->domain == POPPLER_ERROR
            && failure->code == POPPLER_ERROR_ENCRYPTED;
        std::string message = failure && failure->message ? failure->message : "not a PDF";
        g_clear_error(&failure);
        return pdfError(encrypted ? PdfError::Encrypted : PdfError::Damaged, message);
    }
    // Not shared yet: no other thread can reach it, so no lock is needed until it is.
    auto handle = std::make_unique<Handle>(made);
    pauseInOpening();
    // poppler reads the count from the page tree's root without walking the tree.
    const int count = poppler_document_get_n_pages(handle->document);
    if (count <= 0)
        return pdfError(PdfError::Damaged, "no pages");
    if (count > kMaxPages)
        return pdfError(PdfError::Damaged,
            std::to_string(count) + " pages, more than " + std::to_string(kMaxPages));
    PageRef first = lookUpPage(handle->document, 0);
    if (!first)
        return pdfError(PdfError::Damaged, "the first page is missing");
    const std::optional<Size> size = usableSize(first.get());
    if (!size)
        return pdfError(PdfError::Damaged, "the first page has no usable size");
    first.reset();
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(handle), count, *size));
}

PdfDocument::PdfDocument(std::unique_ptr<Handle> handle, int pageCount, Size firstPageSize)
    : handle_(std::move(handle))
    , pageCount_(pageCount)
    , firstPageSize_(firstPageSize)
{
}

PdfDocument::~PdfDocument()
{
    // Freeing a drawn document waits for the font lock, which another document's drawing may
    // hold for a while; whoever lets go of this one (often the main thread) must not wait.
    // Never destroyed: a document may go after the statics of the process have.
    static const auto* queue = new std::shared_ptr<foundation::DispatchQueue>(
        foundation::DispatchQueue::createSerial("ui.pdf.release"));
    (*queue)->async(
        [handle = std::shared_ptr<Handle>(std::move(handle_))]() mutable { handle.reset(); });
}

// Pages ----

std::optional<Size> PdfDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount_)
        return std::nullopt;
    std::lock_guard lock(handle_->lock);
    PageRef page = lookUpPage(handle_->document, index);
    return page ? usableSize(page.get()) : std::nullopt;
}

std::shared_ptr<Image> PdfDocument::renderPage(int index, double scale) const
{
    if (index < 0 || index >= pageCount_ || !(scale > 0))
        return nullptr;
    std::lock_guard lock(handle_->lock);
    PageRef page = lookUpPage(handle_->document, index);
    const std::optional<Size> size = page ? usableSize(page.get()) : std::nullopt;
    if (!size)
        return nullptr;
    scale = std::min(scale, kMaxPagePixels / std::max(size->width, size->height));
    const int width = std::max(1, static_cast<int>(std::ceil(size->width * scale - 1e-9)));
    const int height = std::max(1, static_cast<int>(std::ceil(size->height * scale - 1e-9)));
    auto image = std::make_shared<Image>(width, height, scale);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image->pixels(), CAIRO_FORMAT_ARGB32, width, height, image->stride());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        std::lock_guard fonts(fontLock());
        handle_->drawn = true;
        poppler_page_render(page.get(), cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}

// Test hooks ----

long internal::PdfDocumentTestApi::pagesLookedUp()
{
    return ::ui::pagesLookedUp;
}

long internal::PdfDocumentTestApi::pagesLookedUpOnMainThread()
{
    return pagesLookedUpOnMain;
}

int internal::PdfDocumentTestApi::liveDocuments()
{
    return ::ui::liveDocuments;
}

void internal::PdfDocumentTestApi::setOpenPause(std::function<void()> pause)
{
    std::lock_guard lock(openPauseLock);
    openPause = std::move(pause);
}

}  // namespace ui
