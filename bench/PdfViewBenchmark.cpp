// The first page of a 20-page PDF on screen: opening the file and drawing page 1 through
// PdfDocument and PdfView (off the main thread, handed back on the main queue), against poppler
// opening and drawing the same page into a cairo surface of the same size by itself. The paired
// benchmark times both alternately in one run and reports the ratio of their medians; goal:
// within 1.5 times poppler alone.
// Also the longest main-thread stall of showing a document of as many pages as a file may have
// (PdfDocument::kMaxPages), from setDocument to its first page drawn, beside the same for a
// 20-page one in the same run (goal: a ratio of about 1, since nothing is done on the main
// thread for each page), and the time to refuse a few kilobytes that claim 160,000 pages.
#include "bench/BenchTempFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/pdf/PdfDocument.h"
#include "platform/ui/pdf/PdfView.h"
#include "tests/support/TestPdf.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 20;
// A 375-point view at scale 2 shows an A4 page 359 points wide: 718 pixels.
constexpr double kViewWidth = 375;
constexpr double kPagePixels = 718;

// 20 A4 pages of text lines and a few boxes, as a report reads.
std::string makeReport(const std::filesystem::path& folder)
{
    const auto path = folder / "report.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    for (int page = 0; page < kPages; ++page) {
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.8);
        cairo_rectangle(cr, 50, 50, 495, 40);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(
            cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        for (int line = 0; line < 50; ++line) {
            cairo_move_to(cr, 50, 120 + line * 14);
            const std::string text = "Page " + std::to_string(page + 1) + ", line "
                + std::to_string(line + 1) + ": quarterly figures, orders and deliveries by region";
            cairo_show_text(cr, text.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path.string();
}

bench::TempFolder& folder()
{
    static bench::TempFolder folder("orbalt-pdf-bench");
    return folder;
}

const std::string& report()
{
    static const std::string path = makeReport(folder().path());
    return path;
}

std::string writeRepeated(long pages)
{
    const auto path = folder().path() / ("repeated-" + std::to_string(pages) + ".pdf");
    // A4 pages of one blue square, listed over and over in a file of a few kilobytes.
    std::ofstream(path, std::ios::binary)
        << testpdf::repeatedPagePdf(pages, testpdf::Page { 595, 842, 0, 0, 255 });
    return path.string();
}

// poppler by itself: open, take page 1, draw it on white at the view's pixel size.
void popplerFirstPage(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    PopplerPage* page = poppler_document_get_page(document, 0);
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    const double scale = kPagePixels / width;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
        static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    g_object_unref(page);
    g_object_unref(document);
}

// Ours: the view opens on the file and the first page lands on the main queue.
void viewFirstPage(const std::string& path)
{
    auto document = ui::PdfDocument::open(path);
    if (!document.ok())
        std::abort();
    auto view = std::make_shared<ui::PdfView>(ui::Rect { 0, 0, kViewWidth, 667 });
    view->setDocument(*document);
    if (!foundation::RunLoop::main().runUntil([&] { return view->pageImage(0) != nullptr; }, 30))
        std::abort();
    if (view->pageImage(0)->pixelWidth() != static_cast<int>(kPagePixels))
        std::abort();
}

// The view's neighbours are still drawing when its first page is there: they finish outside
// the timing, so each round starts on an idle machine.
void settle()
{
    foundation::DispatchQueue::waitForBackgroundIdle(30);
    foundation::RunLoop::main().runUntil([] { return true; }, 0.01);
}

void BM_PopplerFirstPageAlone(benchmark::State& state)
{
    const std::string& path = report();
    for (auto _ : state)
        popplerFirstPage(path);
}
BENCHMARK(BM_PopplerFirstPageAlone)->Unit(benchmark::kMillisecond);

void BM_PdfViewFirstPage(benchmark::State& state)
{
    const std::string& path = report();
    for (auto _ : state) {
        viewFirstPage(path);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PdfViewFirstPage)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens `path` on a background queue, as the viewer does, and waits for it outside any timing.
std::shared_ptr<ui::PdfDocument> openInBackground(const std::string& path)
{
    std::shared_ptr<ui::PdfDocument> document;
    foundation::DispatchQueue::global()->async([&] {
        auto opened = ui::PdfDocument::open(path);
        if (opened.ok())
            document = *opened;
    });
    foundation::DispatchQueue::waitForBackgroundIdle(30);
    if (!document)
        std::abort();
    return document;
}

// The longest main-thread stall from handing the view its document to its first page drawn.
double showingStall(const std::shared_ptr<ui::PdfDocument>& document)
{
    auto view = std::make_shared<ui::PdfView>(ui::Rect { 0, 0, kViewWidth, 667 });
    foundation::StallMeter meter;
    meter.measure([&] { view->setDocument(document); });
    if (!foundation::RunLoop::main().runUntil([&] { return view->pageImage(0) != nullptr; }, 30))
        std::abort();
    return meter.longest();
}

// A document of 20 pages and one of kMaxPages, alternately; the counters are the medians and
// the worst of each one's longest stall, in milliseconds, and the ratio of the medians.
void BM_PdfViewShowingStallAtThePageBound(benchmark::State& state)
{
    static const std::string small = writeRepeated(kPages);
    static const std::string bound = writeRepeated(ui::PdfDocument::kMaxPages);
    std::vector<double> smallStalls, boundStalls;
    for (auto _ : state) {
        state.PauseTiming();
        auto smallDocument = openInBackground(small);
        auto boundDocument = openInBackground(bound);
        state.ResumeTiming();
        smallStalls.push_back(showingStall(smallDocument) * 1000);
        boundStalls.push_back(showingStall(boundDocument) * 1000);
        state.PauseTiming();
        smallDocument.reset();
        boundDocument.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["pages"] = ui::PdfDocument::kMaxPages;
    state.counters["stall_20_ms"] = median(smallStalls);
    state.counters["stall_bound_ms"] = median(boundStalls);
    state.counters["worst_20_ms"] = *std::max_element(smallStalls.begin(), smallStalls.end());
    state.counters["worst_bound_ms"] = *std::max_element(boundStalls.begin(), boundStalls.end());
    state.counters["ratio"] = median(boundStalls) / median(smallStalls);
}
BENCHMARK(BM_PdfViewShowingStallAtThePageBound)->Unit(benchmark::kMillisecond)->Iterations(30);

// A few kilobytes claiming 160,000 pages, opened and refused (off the main thread).
void BM_RefuseRepeatedPageTree(benchmark::State& state)
{
    static const std::string path = writeRepeated(160000);
    for (auto _ : state) {
        if (ui::PdfDocument::open(path).ok())
            std::abort();
    }
}
BENCHMARK(BM_RefuseRepeatedPageTree)->Unit(benchmark::kMillisecond);

// Both, alternately, in the same run; the counters are milliseconds and their ratio.
void BM_PdfViewAgainstPopplerPaired(benchmark::State& state)
{
    const std::string& path = report();
    std::vector<double> poppler, view;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = Clock::now();
        popplerFirstPage(path);
        poppler.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        viewFirstPage(path);
        view.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["poppler_ms"] = median(poppler);
    state.counters["view_ms"] = median(view);
    state.counters["ratio"] = median(view) / median(poppler);
}
BENCHMARK(BM_PdfViewAgainstPopplerPaired)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
