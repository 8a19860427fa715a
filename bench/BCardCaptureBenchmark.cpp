// The business-card capture's picture work against the raw libraries doing the same in the same
// run: a 3264 × 2448 camera JPEG decoded, scaled to 1024 × 768 and encoded as JPEG at full
// quality (reduced when over 500 KB), which the capture does on main behind its loading box
// (goals: within 1.5x of libjpeg-turbo decoding, cairo scaling and libjpeg encoding, and under
// 200 ms).
#include "app/UI/services/BCardCapture.h"
#include "tests/support/CardPhoto.h"

#include "platform/ui/Image.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The camera's photo: a card with its QR code on a grainy ground, as a sensor gives it.
const foundation::Data& cameraJpeg()
{
    static const foundation::Data bytes = [] {
        auto photo = testsupport::makeCardPhoto(3264, 2448,
            R"({"name":"孙丽","phone":"13700000001","duty":"采购经理","corp_name":"远山贸易"})");
        auto* pixels = reinterpret_cast<std::uint32_t*>(photo->pixels());
        std::mt19937 random(5);
        for (std::size_t i = 0; i < std::size_t { 3264 } * 2448; ++i) {
            const std::uint32_t grain = random() % 12;
            const std::uint32_t p = pixels[i];
            auto channel = [&](int shift) {
                const std::uint32_t c = (p >> shift) & 0xff;
                return (c > grain ? c - grain : 0) << shift;
            };
            pixels[i] = 0xff000000 | channel(16) | channel(8) | channel(0);
        }
        return photo->encodeJPEG(0.92).value_or(foundation::Data {});
    }();
    return bytes;
}

void BM_CapturePipeline(benchmark::State& state)
{
    const foundation::Data& jpeg = cameraJpeg();
    std::size_t out = 0;
    for (auto _ : state) {
        auto photo = ui::Image::decode(jpeg);
        auto bytes = bcardcapture::uploadBytes(photo);
        out = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["upload_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_CapturePipeline)->Unit(benchmark::kMillisecond);

// The same work straight on the libraries: libjpeg-turbo decodes to BGRX, cairo scales the
// surface with its good filter, libjpeg encodes at quality 100.
void BM_CaptureRawLibraries(benchmark::State& state)
{
    const foundation::Data& jpeg = cameraJpeg();
    std::size_t out = 0;
    for (auto _ : state) {
        jpeg_decompress_struct in {};
        jpeg_error_mgr inErrors {};
        in.err = jpeg_std_error(&inErrors);
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&in, TRUE);
        in.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&in);
        const int w = static_cast<int>(in.output_width);
        const int h = static_cast<int>(in.output_height);
        cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        unsigned char* data = cairo_image_surface_get_data(source);
        const int stride = cairo_image_surface_get_stride(source);
        while (in.output_scanline < in.output_height) {
            JSAMPROW row = data + static_cast<std::ptrdiff_t>(in.output_scanline) * stride;
            jpeg_read_scanlines(&in, &row, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        cairo_surface_mark_dirty(source);

        cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
        cairo_t* cr = cairo_create(scaled);
        cairo_scale(cr, 1024.0 / w, 768.0 / h);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(scaled);

        jpeg_compress_struct enc {};
        jpeg_error_mgr encErrors {};
        enc.err = jpeg_std_error(&encErrors);
        jpeg_create_compress(&enc);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&enc, &buffer, &size);
        enc.image_width = 1024;
        enc.image_height = 768;
        enc.input_components = 4;
        enc.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&enc);
        jpeg_set_quality(&enc, 100, TRUE);
        jpeg_start_compress(&enc, TRUE);
        unsigned char* pixels = cairo_image_surface_get_data(scaled);
        const int scaledStride = cairo_image_surface_get_stride(scaled);
        while (enc.next_scanline < enc.image_height) {
            JSAMPROW row = pixels + static_cast<std::ptrdiff_t>(enc.next_scanline) * scaledStride;
            jpeg_write_scanlines(&enc, &row, 1);
        }
        jpeg_finish_compress(&enc);
        jpeg_destroy_compress(&enc);
        out = size;
        std::free(buffer);
        cairo_surface_destroy(scaled);
        cairo_surface_destroy(source);
        benchmark::DoNotOptimize(out);
    }
    state.counters["upload_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_CaptureRawLibraries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
