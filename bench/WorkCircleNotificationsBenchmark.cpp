// The work circle's notifications against the raw work under them:
// - 1,000 notifications (comments, replies and likes, with emoticons and links) arriving in
//   pages of ten: each page sent, parsed and merged by the list model (de-duplicated over the
//   whole list) and its rows measured with the text cache cold; the row heights alone; and
//   pango measuring the same row texts at the same width and font (goal: within 2x);
// - scrolling those rows: each frame moves the list 40 points, lays out what comes in and
//   draws the window at scale 2 (goal: every frame under 8 ms; max_ms is the slowest,
//   over_8ms how many were not).
#include "app/UI/workCircle/InformationCell.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workCircle/logic/WorkCircleNotificationsModel.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/api/JTCredentialStore.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kPage = 10;

void home()
{
    static bool ready = [] {
        bench::signInScratchUser("orbalt-workcircle-notify-bench");
        ui::Screen::setSize({ 375, 667 });
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("http://feed.test/"), "domainUrl");
        JTCredentialStore::setWorkCircleToken(std::string("bench-token"));
        return true;
    }();
    (void)ready;
}

// The text of notification `i` (newest first), the same every run.
std::string commentText(int i)
{
    static const std::vector<std::string> words { "收到", "[微笑]", "好的", "明天", "讨论",
        " www.example.com/plan ", "方案", "[呲牙]", "辛苦了", "，", "客户", "需求", "。" };
    unsigned seed = 7u + static_cast<unsigned>(i) * 2654435761u;
    std::string text;
    for (unsigned k = 0, n = 2 + (seed >> 7) % 30; k < n; ++k) {
        seed = seed * 1664525u + 1013904223u;
        text += words[(seed >> 8) % words.size()];
    }
    return text;
}

// Page `p` of the list as the server answers it: comments, replies and likes by turns.
std::string pageJson(int p)
{
    std::string out = R"({"result":1,"notifyList":[)";
    for (int k = 0; k < kPage; ++k) {
        const int i = p * kPage + k, id = kRows * 10 - i;
        const std::string person = R"({"name":"李娜","phone":"13800000002","orgname":["研发部"]})";
        const std::string moment
            = R"({"moment_id":7,"content":"周会改到三点[微笑]","img":"[]","userinfo":{"name":"张伟"}})";
        out += k ? "," : "";
        if (i % 3 == 2) {
            out += R"({"notify_type":4,"moment":)" + moment + R"(,"like":{"like_id":)"
                + std::to_string(id) + R"(,"create_time":"2026-12-10 09:00:00","userinfo":)"
                + person + "}}";
            continue;
        }
        out += R"({"notify_type":)" + std::string(i % 3 ? "2" : "1") + R"(,"moment":)" + moment
            + R"(,"comment":{"comment_id":)" + std::to_string(id) + R"(,"content":")"
            + commentText(i)
            + R"(","owner_id":"10002_1001","create_time":"2026-12-10 09:00:00","userinfo":)"
            + person + "}";
        if (i % 3)
            out += R"(,"reply_comment":{"comment_id":1,"content":"好","userinfo":{"name":"王强"}})";
        out += "}";
    }
    return out + "]}";
}

const std::vector<std::string>& pages()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int p = 0; p < kRows / kPage; ++p)
            out.push_back(pageJson(p));
        return out;
    }();
    return all;
}

// The list model paged to the end through the fixture transport, each page's new rows
// measured as the screen measures them. Returns the model.
std::shared_ptr<WorkCircleNotificationsModel> pageIn(std::vector<double>* heights)
{
    auto transport = std::make_shared<WorkCircleFixtureTransport>();
    workCricleClient::setTransport(transport);
    auto model = WorkCircleNotificationsModel::create();
    for (std::size_t p = 0; p < pages().size(); ++p) {
        transport->queueAnswer("get_notify.json", { 200, pages()[p], std::nullopt });
        if (p == 0)
            model->loadFirstPage();
        else
            model->loadMore();
        foundation::RunLoop::main().drain();
        const auto& rows = model->rows(WorkCircleNotificationsModel::Tab::New);
        for (std::size_t i = heights->size(); i < rows.size(); ++i)
            heights->push_back(InformationCell::rowHeight(*rows[i]));
    }
    workCricleClient::setTransport(nullptr);
    return model;
}

void BM_PageInThousandNotifications(benchmark::State& state)
{
    home();
    pages();
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        std::vector<double> heights;
        auto model = pageIn(&heights);
        benchmark::DoNotOptimize(heights.back());
        if (heights.size() != static_cast<std::size_t>(kRows))
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_PageInThousandNotifications)->Unit(benchmark::kMillisecond);

// The row heights alone (the text cache cold), for the same rows: what the screen measures
// once per notification, without the request, parse and merge around it.
void BM_MeasureThousandRowHeights(benchmark::State& state)
{
    home();
    std::vector<double> unused;
    auto model = pageIn(&unused);
    const NotifyList rows = model->rows(WorkCircleNotificationsModel::Tab::New);
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        double total = 0;
        for (const auto& n : rows)
            total += InformationCell::rowHeight(*n);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MeasureThousandRowHeights)->Unit(benchmark::kMillisecond);

// Pango measuring the row texts the screen measures, at its width and font.
void BM_PangoSameRowTexts(benchmark::State& state)
{
    home();
    std::vector<std::string> texts;
    for (int i = 0; i < kRows; ++i)
        texts.push_back(
            i % 3 == 2 ? std::string("点了赞") : (i % 3 ? "回复王强 : " : "") + commentText(i));
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* f15 = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(f15, 15 * PANGO_SCALE);
    for (auto _ : state) {
        long total = 0;
        for (const auto& text : texts) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, f15);
            pango_layout_set_width(l, int((375 - 20) * PANGO_SCALE));
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(l, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_size(l, &w, &h);
            g_object_unref(l);
            total += h;
        }
        benchmark::DoNotOptimize(total);
    }
    pango_font_description_free(f15);
    g_object_unref(context);
}
BENCHMARK(BM_PangoSameRowTexts)->Unit(benchmark::kMillisecond);

// The rows of the notifications, as their screen serves them.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    NotifyList rows;
    std::vector<double> heights;
    long numberOfRowsInSection(ui::TableView&, long) override { return long(rows.size()); }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override
    {
        return heights[std::size_t(p.row)];
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell
            = std::dynamic_pointer_cast<InformationCell>(t.dequeueReusableCell("newInfoCell"));
        if (!cell)
            cell = std::make_shared<InformationCell>("newInfoCell");
        cell->setView(
            rows[std::size_t(p.row)], heights[std::size_t(p.row)] - InformationCell::kExtraHeight);
        return cell;
    }
};

void BM_ScrollThousandNotificationsFrame(benchmark::State& state)
{
    home();
    auto rows = std::make_shared<Rows>();
    auto model = pageIn(&rows->heights);
    rows->rows = model->rows(WorkCircleNotificationsModel::Tab::New);
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
    auto table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 667 });
    table->separatorStyle = ui::TableViewSeparatorStyle::None;
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->addSubview(table);
    root->layoutIfNeeded();
    ui::ImageContext ctx({ 375, 667 }, 2.0);
    // The first screen of cells is made before the frames are counted: that is opening the
    // screen, not scrolling it.
    ui::Renderer::render(*root, ctx.context(), 0);
    double y = 0, slowest = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        y += 40;
        if (y > table->contentSize().height - 667)
            y = 0;
        table->setContentOffset({ 0, y });
        bench::drawClearedFrame(*root, ctx, 0);
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        slowest = std::max(slowest, ms);
        frames.push_back(ms);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["max_ms"] = slowest;
    state.counters["p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
    state.counters["over_8ms"] = static_cast<double>(
        std::count_if(frames.begin(), frames.end(), [](double ms) { return ms >= 8; }));
}
BENCHMARK(BM_ScrollThousandNotificationsFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
