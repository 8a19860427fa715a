// What a session of screens costs in memory over time: a screen pushed and popped and an alert
// shown and dismissed 1,000 times on the real clock, nine times in ten closed again while its
// slide or fade still runs. The process's resident size is read after a warm-up round (fonts,
// glyph caches) and again once the last fade ended (goal: it grows by at most 5 MB).
#include "bench/BenchScreen.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 1000;

double residentMegabytes()
{
    ::malloc_trim(0);  // freed memory goes back, so what stays is what is still held
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A screen of labels over a table, like a settings page.
class PageScreen : public ui::ViewController, public ui::TableViewDataSource {
public:
    void viewDidLoad() override
    {
        setTitle("设置");
        view()->setBackgroundColor(ui::Color::white());
        table_ = std::make_shared<ui::TableView>(view()->bounds());
        table_->setDataSource(std::static_pointer_cast<PageScreen>(shared_from_this()));
        view()->addSubview(table_);
        for (int i = 0; i < 4; ++i) {
            auto label = std::make_shared<ui::Label>(ui::Rect { 16, 80.0 + 30 * i, 300, 24 });
            label->setText("第 " + std::to_string(i + 1) + " 项");
            view()->addSubview(label);
        }
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return 12; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        cell->textLabel().setText("行 " + std::to_string(p.row));
        return cell;
    }

private:
    std::shared_ptr<ui::TableView> table_;
};

// Runs the main queue and the real clock's timers for `seconds` of real time.
void runFor(double seconds)
{
    foundation::RunLoop::main().runUntil([] { return false; }, seconds);
}

// One push and pop and one alert; `midway`: each is closed while its animation runs.
void round(ui::NavigationController& nav, bool midway)
{
    nav.pushViewController(std::make_shared<PageScreen>(), true);
    nav.view()->layoutIfNeeded();
    if (!midway)
        runFor(0.4);
    nav.popViewController(true);
    auto alert = std::make_shared<ui::AlertView>("提示", "确定要退出登录吗？",
        std::weak_ptr<ui::AlertViewDelegate>(), "取消", std::vector<std::string> { "确定" });
    alert->show();
    if (!midway)
        runFor(0.25);
    alert->dismissWithClickedButtonIndex(1);
}

void BM_ScreensAndAlertsOnTheRealClock(benchmark::State& state)
{
    foundation::Clock::setShared(nullptr);
    ui::Application::reset();
    auto window = bench::openWindow();
    auto nav = ui::NavigationController::create(std::make_shared<PageScreen>());
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    for (int i = 0; i < 20; ++i)
        round(*nav, i % 2 == 1);
    runFor(1.0);
    const double before = residentMegabytes();
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            // One round in ten waits out its animations; the rest close mid-way, up to 45 at a
            // time before the clock catches up.
            const bool midway = i % 10 != 0;
            round(*nav, midway);
            if (i % 50 == 49)
                runFor(0.5);
        }
        runFor(1.0);
    }
    const double after = residentMegabytes();
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["growth_mb"] = after - before;
    state.counters["rounds"] = kRounds;
    window.reset();
    ui::Application::reset();
}
BENCHMARK(BM_ScreensAndAlertsOnTheRealClock)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
