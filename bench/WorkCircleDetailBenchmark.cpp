// The moment detail against the raw work under it:
// - 2,000 comments paged in by tens (a first page, then 199 older pages answered from
//   fixtures): each answer parsed, merged with its repeats dropped over the whole list, and
//   every new comment's row measured, with the text cache cold; beside pango measuring the
//   same names and texts at the same widths and fonts (goal: within 2x);
// - scrolling those rows: each frame moves the list 40 points, makes the rows that come in
//   and draws at scale 2 (goal: every frame under 8 ms; max_ms is the slowest).
#include "app/UI/workCircle/CommentCell.h"
#include "app/UI/workCircle/logic/WorkCircleDetailModel.h"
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

constexpr int kComments = 2000;
constexpr int kPage = 10;

struct BenchComment {
    std::string name, content, answered;
};

// 2,000 comments of a busy moment, newest first, the same every run.
const std::vector<BenchComment>& comments()
{
    static const std::vector<BenchComment> list = [] {
        const std::vector<std::string> words { "好", "[微笑]", "同意", "客户", "需求评审",
            " www.example.com/plan ", "上线", "[呲牙]", "大家辛苦了", "，", "今天下午", "讨论",
            "方案", "。", "收到" };
        const std::vector<std::string> names { "张伟", "李娜", "王芳", "刘洋", "赵敏", "欧阳娜娜" };
        std::vector<BenchComment> out;
        unsigned seed = 11;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kComments; ++i) {
            BenchComment c;
            c.name = names[next() % names.size()];
            for (unsigned w = 0, n = 1 + next() % 14; w < n; ++w)
                c.content += words[next() % words.size()];
            if (i % 3 == 2)
                c.answered = names[next() % names.size()];
            out.push_back(std::move(c));
        }
        return out;
    }();
    return list;
}

std::string commentId(int i)
{
    return std::to_string(500000 - i);
}

// The answer of page `page` (0: the newest ten), as the server writes it.
std::string pageJson(int page)
{
    std::string out = R"({"result":1,"comment_num":2000,"like_num":0,"comments":[)";
    for (int i = page * kPage; i < (page + 1) * kPage && i < kComments; ++i) {
        const BenchComment& c = comments()[std::size_t(i)];
        out += (i % kPage ? "," : "") + std::string(R"({"comment_id":)") + commentId(i)
            + R"(,"owner_id":"10002_1001","content":")" + c.content
            + R"(","create_time":"2026-12-14 09:00:00","userinfo":{"name":")" + c.name
            + R"(","phone":"13800000002"})";
        if (!c.answered.empty())
            out += R"(,"replyUserinfo":{"name":")" + c.answered + R"(","phone":"13800000003"})";
        out += "}";
    }
    return out + "]}";
}

std::shared_ptr<WorkCircleFixtureTransport> transport()
{
    static std::shared_ptr<WorkCircleFixtureTransport> made = [] {
        bench::signInScratchUser("orbalt-workcircle-detail-bench");
        ui::Screen::setSize({ 375, 667 });
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("http://feed.test/"), "domainUrl");
        JTCredentialStore::setWorkCircleToken(std::string("bench-token"));
        auto t = std::make_shared<WorkCircleFixtureTransport>();
        workCricleClient::setTransport(t);
        return t;
    }();
    return made;
}

// Pages every comment into a fresh model, as the screen does by scrolling to the end;
// without `measured` the rows are not measured (the answers' own cost).
std::shared_ptr<WorkCircleDetailModel> pageEverything(bool measured = true)
{
    auto t = transport();
    auto moment = std::make_shared<EcircleMoment>();
    moment->moment_id = "77";
    moment->owner_id = "10002_1001";
    auto model = WorkCircleDetailModel::create(moment, [measured](const EcircleMomentDelivery& c) {
        return measured ? CommentCell::heightFor(c) : 0.0;
    });
    t->queueAnswer("get_comment.json", { 200, pageJson(0), std::nullopt });
    model->reload(WorkCircleDetailModel::List::Comments);
    foundation::RunLoop::main().drain();
    for (int page = 1; page < kComments / kPage; ++page) {
        t->queueAnswer("get_comment.json", { 200, pageJson(page), std::nullopt });
        model->loadMore(WorkCircleDetailModel::List::Comments);
        foundation::RunLoop::main().drain();
    }
    t->clearRequests();
    return model;
}

void BM_PageTwoThousandCommentsByTens(benchmark::State& state)
{
    transport();
    // The answers' texts, made before the clock runs.
    for (int page = 0; page < kComments / kPage; ++page)
        benchmark::DoNotOptimize(pageJson(page));
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        auto model = pageEverything();
        rows = model->comments().size();
        benchmark::DoNotOptimize(model->commentHeights().back());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PageTwoThousandCommentsByTens)->Unit(benchmark::kMillisecond);

// The same paging with the rows unmeasured: what parsing the answers and merging costs alone.
void BM_PageTwoThousandCommentsUnmeasured(benchmark::State& state)
{
    transport();
    for (auto _ : state) {
        auto model = pageEverything(false);
        benchmark::DoNotOptimize(model->comments().size());
    }
}
BENCHMARK(BM_PageTwoThousandCommentsUnmeasured)->Unit(benchmark::kMillisecond);

// Pango measuring what a row measures: the name on one line in 12 points and the shown text
// 242.5 points wide in 14.
void BM_PangoSameCommentTexts(benchmark::State& state)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    auto font = [](double size) {
        PangoFontDescription* f = pango_font_description_from_string("Noto Sans CJK SC");
        pango_font_description_set_absolute_size(f, size * PANGO_SCALE);
        return f;
    };
    PangoFontDescription *f12 = font(12), *f14 = font(14);
    auto measure = [&](const std::string& text, PangoFontDescription* f, double width) {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_font_description(l, f);
        if (width > 0) {
            pango_layout_set_width(l, int(width * PANGO_SCALE));
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_text(l, text.c_str(), int(text.size()));
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        g_object_unref(l);
        return h;
    };
    for (auto _ : state) {
        long total = 0;
        for (const auto& c : comments()) {
            total += measure(c.name, f12, 0);
            const std::string shown
                = c.answered.empty() ? c.content : "回复" + c.answered + " : " + c.content;
            total += measure(shown, f14, CommentCell::kTextWidth);
        }
        benchmark::DoNotOptimize(total);
    }
    pango_font_description_free(f12);
    pango_font_description_free(f14);
    g_object_unref(context);
}
BENCHMARK(BM_PangoSameCommentTexts)->Unit(benchmark::kMillisecond);

// The comment rows as the detail serves them.
class CommentRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::shared_ptr<WorkCircleDetailModel> model;
    long numberOfRowsInSection(ui::TableView&, long) override
    {
        return long(model->comments().size());
    }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override
    {
        return model->commentHeights()[std::size_t(p.row)];
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell = std::dynamic_pointer_cast<CommentCell>(
            t.dequeueReusableCell(CommentCell::kReuseIdentifier));
        if (!cell)
            cell = CommentCell::create();
        cell->setView(model->comments()[std::size_t(p.row)]);
        return cell;
    }
};

void BM_ScrollTwoThousandCommentsFrame(benchmark::State& state)
{
    transport();
    auto rows = std::make_shared<CommentRows>();
    rows->model = pageEverything();
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
    auto table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 667 - 47 });
    table->separatorStyle = ui::TableViewSeparatorStyle::None;
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->addSubview(table);
    root->layoutIfNeeded();
    ui::ImageContext ctx({ 375, 667 }, 2.0);
    ui::Renderer::render(*root, ctx.context(), 0);
    double y = 0, slowest = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        y += 40;
        if (y > table->contentSize().height - 620)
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
BENCHMARK(BM_ScrollTwoThousandCommentsFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
