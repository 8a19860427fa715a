// Layout + render of a 375 × 667 screen of 200 views (100 labels, 100 coloured boxes, some
// rounded) at scale 2, against cairo and pango drawing the same content directly; and
// measuring a 20-character Chinese string the first time and again.
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One box and its label, in points before the scale of 2. The view tree and the direct cairo
// drawing both take their content from the same rows, so a change here changes both sides of the
// comparison.
struct Row {
    ui::Rect box;
    ui::Color color;
    double radius;
    ui::Rect text;
    std::string label;
};

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (int i = 0; i < 100; ++i) {
        // Four columns of 25 rows: i = 27 lands at x = 95, y = 56. The last cell, i = 99, has its
        // box ending at y = 648 and its label at x = 371, so everything stays inside 375 × 667.
        double y = (i % 25) * 26.0 + 4, x = (i / 25) * 93.0 + 2;
        out.push_back({ { x, y, 20, 20 }, ui::Color::rgb(40 + i, 120, 200), i % 3 == 0 ? 4.0 : 0.0,
            { x + 24, y, 66, 20 }, "同事" + std::to_string(i) + "号" });
    }
    return out;
}

// Boxes and labels are all direct children of the root, so one pass over the root's subviews
// reaches all 200 of them. The benchmark relies on that to mark every view for layout.
std::shared_ptr<ui::View> buildScreen()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
    root->setBackgroundColor(ui::Color::white());
    for (const Row& r : rows()) {
        auto box = std::make_shared<ui::View>(r.box);
        box->setBackgroundColor(r.color);
        box->setCornerRadius(r.radius);
        root->addSubview(box);
        auto label = std::make_shared<ui::Label>(r.text);
        label->setText(r.label);
        label->setFont(ui::Font::named("SourceHanSansCN-Normal", 13));
        root->addSubview(label);
    }
    return root;
}

void BM_LayoutAndRenderScreen(benchmark::State& state)
{
    auto root = buildScreen();
    // Made once, outside the timing. At scale 2 it is 750 × 1334 pixels, the size of the surface
    // in the direct drawing.
    ui::ImageContext ctx({ 375, 667 }, 2.0);
    for (auto _ : state) {
        // Children and root are marked again each round, so every timed frame includes layout and
        // not just drawing.
        for (auto& v : root->subviews())
            v->setNeedsLayout();
        root->setNeedsLayout();
        ctx.context().clear();
        ui::Renderer::render(*root, ctx.context(), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutAndRenderScreen)->Unit(benchmark::kMillisecond);

// The same pixels drawn straight with cairo and pango, layouts made once.
void BM_CairoPangoDirect(benchmark::State& state)
{
    // The 375 × 667 screen at scale 2. The cairo_scale below lets the drawing use the same point
    // coordinates as the views.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    std::vector<Row> content = rows();
    std::vector<PangoLayout*> layouts;
    for (const Row& r : content) {
        // Created after cairo_scale, because a layout takes up the context's transform at
        // creation.
        PangoLayout* l = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(l, font);
        pango_layout_set_text(l, r.label.c_str(), -1);
        // Pango counts in 1/1024 units, so 66 points become 67584. Ellipsizing has no effect
        // unless a width is set.
        pango_layout_set_width(l, static_cast<int>(r.text.width() * PANGO_SCALE));
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        layouts.push_back(l);
    }
    for (auto _ : state) {
        // The white fill covers the last round's frame, the counterpart of the clear and the
        // root's white background on the view side.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (std::size_t i = 0; i < content.size(); ++i) {
            const Row& r = content[i];
            cairo_set_source_rgba(cr, r.color.red, r.color.green, r.color.blue, 1);
            cairo_rectangle(cr, r.box.x(), r.box.y(), r.box.width(), r.box.height());
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, r.text.x(), r.text.y());
            pango_cairo_show_layout(cr, layouts[i]);
        }
        // Completes any pending drawing inside the timed round.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    for (auto* l : layouts)
        g_object_unref(l);
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoPangoDirect)->Unit(benchmark::kMillisecond);

const std::string kChinese = "企业通讯录同步完成共有一百二十八位同事";  // 19 + 1 varying

void BM_MeasureChineseFirstTime(benchmark::State& state)
{
    ui::Font font = ui::Font::named("SourceHanSansCN-Normal", 16);
    unsigned n = 0;
    for (auto _ : state) {
        // A new last character each time: never in the cache.
        std::string text = kChinese;
        // The code point runs from 0x4E00 to 0x9C1F, all of which take three bytes in UTF-8, so
        // the fixed three-byte encoding below holds. 0x4E00 becomes E4 B8 80.
        char32_t c = 0x4E00 + (n++ % 20000);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        // Once the 20,000 characters have been used the suffix has moved on, so a repeated
        // character still gives a new text.
        text += std::to_string(n / 20000);
        benchmark::DoNotOptimize(ui::TextMeasurer::shared().measure(text, font));
    }
}
BENCHMARK(BM_MeasureChineseFirstTime)->Unit(benchmark::kMicrosecond);

void BM_MeasureChineseCached(benchmark::State& state)
{
    ui::Font font = ui::Font::named("SourceHanSansCN-Normal", 16);
    // The text stays the same and is measured once before the loop, so the timed rounds ask for a
    // size already worked out.
    std::string text = kChinese + "人";
    (void)ui::TextMeasurer::shared().measure(text, font);
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::TextMeasurer::shared().measure(text, font));
}
BENCHMARK(BM_MeasureChineseCached)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What pango alone takes for a first measure: a new layout, the text, its size.
void BM_PangoMeasureDirect(benchmark::State& state)
{
    // The default font map belongs to Pango and must not be released here; the context made from
    // it is ours and is released at the end.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 16 * PANGO_SCALE);
    unsigned n = 0;
    for (auto _ : state) {
        std::string text = kChinese;
        // Builds the same sequence of texts as the first-time measure above, so both times include
        // the same string work.
        char32_t c = 0x4E00 + (n++ % 20000);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        text += std::to_string(n / 20000);
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_font_description(l, font);
        pango_layout_set_text(l, text.c_str(), static_cast<int>(text.size()));
        int w = 0, h = 0;
        // Pango lays text out only when a result is asked for. Without this call the round would
        // time little more than setting up an object.
        pango_layout_get_size(l, &w, &h);
        benchmark::DoNotOptimize(w + h);
        g_object_unref(l);
    }
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_PangoMeasureDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
