// The work circle's timeline against the raw work under it:
// - laying out 1,000 moments (emoticons, links, 0-9 pictures, up to five likers and ten
//   comments) with the text cache cold, beside pango measuring the same strings at the same
//   widths and fonts (goal: within 2x);
// - scrolling those rows: each frame moves the list 40 points, lays out what comes in and
//   draws the window at scale 2 (goal: every frame under 8 ms; max_ms is the slowest,
//   over_8ms how many were not). The cpu_ counters are the same on the thread's own CPU
//   time, which a machine shared with builds does not inflate the way it does wall time.
#include "app/UI/workCircle/WorkQuanCell.h"
#include "app/UI/workCircle/WorkQuanCellFrame.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMoments = 1000;

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Slowest, 99th percentile and count at 8 ms or more, under `prefix`.
void frameCounters(benchmark::State& state, const std::string& prefix, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters[prefix + "max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters[prefix + "p99_ms"] = ms.empty() ? 0 : ms[ms.size() * 99 / 100];
    state.counters[prefix + "over_8ms"]
        = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v >= 8; }));
}

void home()
{
    static bool ready = [] {
        bench::signInScratchUser("orbalt-workcircle-bench");
        ui::Screen::setSize({ 375, 667 });
        return true;
    }();
    (void)ready;
}

std::shared_ptr<EmployeeModel> person(const std::string& name, const std::string& org)
{
    auto p = std::make_shared<EmployeeModel>();
    p->name = name;
    p->phone = "13900001111";
    p->orgName = org;
    return p;
}

// 1,000 moments of a busy corp, the same every run.
const EcircleMomentList& moments()
{
    static const EcircleMomentList list = [] {
        const std::vector<std::string> words { "周会", "改到", "三点", "[微笑]", "客户", "需求",
            "评审", " www.example.com/plan ", "项目", "上线", "[呲牙]", "大家辛苦了", "，", "今天",
            "下午", "讨论", "方案", "https://docs.example.com/a?b=1 ", "。" };
        const std::vector<std::string> names { "张伟", "李娜", "王芳", "刘洋", "赵敏", "欧阳娜娜" };
        EcircleMomentList out;
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kMoments; ++i) {
            auto m = std::make_shared<EcircleMoment>();
            m->moment_id = std::to_string(100000 + i);
            m->owner_id = std::to_string(20000 + i % 50) + "_1001";
            m->create_time
                = "2026-12-1" + std::to_string(i % 4) + " 09:3" + std::to_string(i % 10) + ":00";
            m->userInfo = person(names[next() % names.size()], "产品研发中心 ");
            for (unsigned k = 0, n = 3 + next() % 60; k < n; ++k)
                m->content += words[next() % words.size()];
            if (unsigned pictures = next() % 10; pictures > 0)
                m->imageModelArray = std::vector<imageModel>(pictures);
            for (unsigned k = 0, n = next() % 6; k < n; ++k) {
                auto like = std::make_shared<EcircleMomentDelivery>();
                like->userInfo = person(names[next() % names.size()], "");
                m->likes.push_back(like);
            }
            m->like_num = static_cast<int>(m->likes.size() + next() % 3);
            for (unsigned k = 0, n = next() % 11; k < n; ++k) {
                auto c = std::make_shared<EcircleMomentDelivery>();
                c->userInfo = person(names[next() % names.size()], "");
                if (k % 3 == 2)
                    c->replyUserinfo = person(names[next() % names.size()], "");
                for (unsigned w = 0, ws = 1 + next() % 12; w < ws; ++w)
                    c->content += words[next() % words.size()];
                m->comments.push_back(c);
            }
            m->comment_num = static_cast<int>(m->comments.size());
            out.push_back(m);
        }
        return out;
    }();
    return list;
}

void BM_LayOutThousandMoments(benchmark::State& state)
{
    home();
    const auto& list = moments();
    const std::vector<std::int64_t> folded(list.size(), 0);
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        auto frames = WorkQuanCellFrame::statusFrame(list, folded);
        benchmark::DoNotOptimize(frames.back()->cellheght);
    }
}
BENCHMARK(BM_LayOutThousandMoments)->Unit(benchmark::kMillisecond);

// Pango measuring what the layout measures: name, company and a line of it, the text twice
// (size 14 unlimited, size 15 cut at six lines), the expand title, the time, every liker and
// separator, and every comment line.
void BM_PangoSameStringsSameWidths(benchmark::State& state)
{
    home();
    const auto& list = moments();
    const double W = 375, u = W / 320;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    std::vector<PangoFontDescription*> fonts;
    auto font = [&](double size) {
        PangoFontDescription* f = pango_font_description_from_string("Noto Sans CJK SC");
        pango_font_description_set_absolute_size(f, size * PANGO_SCALE);
        fonts.push_back(f);
        return f;
    };
    PangoFontDescription *f11 = font(11), *f12 = font(12), *f13 = font(13), *f14 = font(14),
                         *f15 = font(15), *f16 = font(16);
    auto measure = [&](const std::string& text, PangoFontDescription* f, double width, int lines) {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_font_description(l, f);
        if (width > 0)
            pango_layout_set_width(l, int(width * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        if (lines > 0) {
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(l, -lines);
        }
        pango_layout_set_text(l, text.c_str(), int(text.size()));
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        g_object_unref(l);
        return h;
    };
    for (auto _ : state) {
        long total = 0;
        for (const auto& m : list) {
            total += measure(m->userInfo->name, f16, W - 80 * u, 0);
            total += measure(m->userInfo->orgName, f14, W - 80 * u, 0);
            total += measure("一行高度", f14, W - 80 * u, 0);
            total += measure(m->content, f14, W - 13 * u, 0);
            total += measure(m->content, f15, W - 13 * u, 6);
            total += measure("全文", f14, W, 0);
            total += measure(m->create_time, m->pictures().empty() ? f11 : f12, 130, 0);
            for (const auto& like : m->likes)
                total += measure(like->userInfo->name, f12, 0, 0) + measure(",", f12, 0, 0);
            total += measure("...", f12, 0, 0);
            for (const auto& c : m->comments) {
                std::string line = c->userInfo->name;
                if (c->replyUserinfo)
                    line += "回复" + c->replyUserinfo->name;
                total += measure(line + " : " + c->content, f13, W - 42, 0);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    for (auto* f : fonts)
        pango_font_description_free(f);
    g_object_unref(context);
}
BENCHMARK(BM_PangoSameStringsSameWidths)->Unit(benchmark::kMillisecond);

// The rows of the timeline, as its screen serves them.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<WorkQuanCellFrame>> frames;
    long numberOfRowsInSection(ui::TableView&, long) override { return long(frames.size()); }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override
    {
        return frames[std::size_t(p.row)]->cellheght;
    }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell = std::dynamic_pointer_cast<WorkQuanCell>(
            t.dequeueReusableCell(WorkQuanCell::kReuseIdentifier));
        if (!cell)
            cell = std::make_shared<WorkQuanCell>();
        cell->setStatusFrame(frames[std::size_t(p.row)]);
        return cell;
    }
};

void BM_ScrollThousandMomentsFrame(benchmark::State& state)
{
    home();
    auto rows = std::make_shared<Rows>();
    rows->frames
        = WorkQuanCellFrame::statusFrame(moments(), std::vector<std::int64_t>(kMoments, 0));
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 667 });
    auto table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 667 });
    table->separatorStyle = ui::TableViewSeparatorStyle::None;
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->addSubview(table);
    root->layoutIfNeeded();
    ui::ImageContext ctx({ 375, 667 }, 2.0);
    // The first screen of cells is made before the frames are counted: that is opening the
    // timeline, not scrolling it.
    ui::Renderer::render(*root, ctx.context(), 0);
    double y = 0;
    std::vector<double> frames, cpuFrames;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        y += 40;
        if (y > table->contentSize().height - 667)
            y = 0;
        table->setContentOffset({ 0, y });
        bench::drawClearedFrame(*root, ctx, 0);
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        frames.push_back(ms);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    frameCounters(state, "", std::move(frames));
    frameCounters(state, "cpu_", std::move(cpuFrames));
}
BENCHMARK(BM_ScrollThousandMomentsFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
