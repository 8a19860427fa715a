// The QR code of a card address as the card page draws it: a 300-character address at 240
// points on a scale-2 screen (480 pixels), through ui::QRCode, beside the floor of the same work
// done directly: libqrencode's matrix and cairo filling the dark modules on an ARGB32 surface.
#include "app/UI/sharing/CardAddress.h"

#include "platform/ui/Image.h"
#include "platform/ui/QRCode.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <qrencode.h>

#include <cmath>
#include <string>

namespace {

constexpr double kSide = 480;  // 240 points at scale 2

// A card address of exactly 300 characters.
std::string cardAddress300()
{
    sharing::CardFields card;
    card.name = "张伟";
    card.phone = "13800000001";
    card.shortNum = 601;
    card.company = "橙子科技有限公司";
    card.department = "研发部";
    card.email = "zhangwei@chengzi.example";
    std::string address = sharing::cardAddress("https://www.orbalt.com.cn", card);
    card.imgurl = std::string(300 > address.size() ? 300 - address.size() : 0, 'a');
    address = sharing::cardAddress("https://www.orbalt.com.cn", card);
    return address.substr(0, 300);
}

void BM_QRCodeImage(benchmark::State& state)
{
    const std::string text = cardAddress300();
    for (auto _ : state) {
        auto image = ui::QRCode::imageFor(text, kSide);
        benchmark::DoNotOptimize(image);
    }
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_QRCodeImage)->Unit(benchmark::kMicrosecond);

void BM_QrencodeAndCairoDirect(benchmark::State& state)
{
    const std::string text = cardAddress300();
    for (auto _ : state) {
        QRcode* code = QRcode_encodeData(static_cast<int>(text.size()),
            reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_L);
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(kSide), static_cast<int>(kSide));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        const int n = code->width;
        const double m = kSide / (n + 6);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (code->data[r * n + c] & 1) {
                    const double x0 = std::round((c + 3) * m), y0 = std::round((r + 3) * m);
                    cairo_rectangle(
                        cr, x0, y0, std::round((c + 4) * m) - x0, std::round((r + 4) * m) - y0);
                }
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        QRcode_free(code);
    }
}
BENCHMARK(BM_QrencodeAndCairoDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
