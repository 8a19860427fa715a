// What animations cost on the main thread:
// - a push of a chat-like screen (40 bubbles of wrapped text over an input bar) over a list
//   screen (a table of 64-point rows with avatars, names, previews and times) under a
//   navigation bar: every frame of the 0.35 s slide at 60 frames a second drawn whole at scale 2
//   as the window host draws it, beside the same run drawing the two screens' static pictures
//   offset by hand (goals: each frame under 8 ms, the mean within 2x of the pictures); the push
//   call itself, which loads the new screen's view, is reported apart;
// - a spinner and a marquee shown in the real window under a private Xvfb for 3 s of real time:
//   the process's CPU time over that time, drawing only the area they change, beside the same
//   with every frame drawn whole, as the host did before (goal: at most 3 % of a core).
#include "bench/BenchCpuShare.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/host/SdlHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 2.0;
constexpr double kFrame = 1.0 / 60;
constexpr double kPushSeconds = 0.35;

class ListSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 40; }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 64; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
            auto avatar = std::make_shared<ui::View>(ui::Rect { 10, 10, 44, 44 });
            avatar->setCornerRadius(22);
            avatar->setClipsToBounds(true);
            avatar->setTag(1);
            cell->contentView().addSubview(avatar);
            for (int i = 0; i < 3; ++i) {
                auto l = std::make_shared<ui::Label>();
                l->setTag(2 + i);
                cell->contentView().addSubview(l);
            }
        }
        auto& content = cell->contentView();
        content.viewWithTag(1)->setBackgroundColor(ui::Color::rgb(60 + 4 * p.row, 140, 210));
        auto name = std::static_pointer_cast<ui::Label>(content.viewWithTag(2));
        name->setFrame({ 64, 10, 200, 22 });
        name->setFont(ui::Font::system(16));
        name->setText("项目组同事" + std::to_string(p.row));
        auto preview = std::static_pointer_cast<ui::Label>(content.viewWithTag(3));
        preview->setFrame({ 64, 34, 290, 20 });
        preview->setFont(ui::Font::system(13));
        preview->setTextColor(ui::Color::gray());
        preview->setText("明天上午十点在三楼会议室讨论下一阶段的安排，请准时参加");
        auto time = std::static_pointer_cast<ui::Label>(content.viewWithTag(4));
        time->setFrame({ 300, 10, 65, 20 });
        time->setFont(ui::Font::system(12));
        time->setTextAlignment(ui::TextAlignment::Right);
        time->setText("下午3:2" + std::to_string(p.row % 10));
        return cell;
    }
};

class ListScreen : public ui::ViewController {
public:
    void viewDidLoad() override
    {
        setTitle("消息");
        table_ = std::make_shared<ui::TableView>(view()->bounds());
        table_->setAutoresizingMask(
            ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        table_->setDataSource(source_);
        table_->setDelegate(source_);
        view()->addSubview(table_);
        table_->reloadData();
    }

private:
    std::shared_ptr<ListSource> source_ = std::make_shared<ListSource>();
    std::shared_ptr<ui::TableView> table_;
};

class ChatScreen : public ui::ViewController {
public:
    void viewDidLoad() override
    {
        setTitle("项目组同事3");
        auto root = view();
        root->setBackgroundColor(ui::Color::rgb(235, 235, 235));
        double y = 10, w = root->bounds().width();
        for (int i = 0; i < 40; ++i) {
            bool mine = i % 3 == 0;
            auto bubble = std::make_shared<ui::View>();
            bubble->setBackgroundColor(mine ? ui::Color::rgb(160, 230, 100) : ui::Color::white());
            bubble->setCornerRadius(6);
            auto text = std::make_shared<ui::Label>();
            text->setNumberOfLines(0);
            text->setFont(ui::Font::system(15));
            text->setText(i % 2
                    ? "好的，我这边准备一下材料，会前发给大家看看。"
                    : "收到，下午的会议改到四点，地点不变，记得带上上周的报表和合同草稿。");
            ui::Size s = text->sizeThatFits({ 220, 1000 });
            text->setFrame({ 10, 8, s.width, s.height });
            bubble->setFrame({ mine ? w - s.width - 80 : 60, y, s.width + 20, s.height + 16 });
            bubble->addSubview(text);
            auto avatar = std::make_shared<ui::View>(ui::Rect { mine ? w - 50 : 10, y, 40, 40 });
            avatar->setBackgroundColor(ui::Color::rgb(90, 150, 220));
            avatar->setCornerRadius(4);
            root->addSubview(avatar);
            root->addSubview(bubble);
            y += s.height + 30;
        }
        auto bar = std::make_shared<ui::View>(ui::Rect { 0, root->bounds().height() - 50, w, 50 });
        bar->setBackgroundColor(ui::Color::rgb(245, 245, 247));
        auto field = std::make_shared<ui::View>(ui::Rect { 44, 8, w - 100, 34 });
        field->setBackgroundColor(ui::Color::white());
        field->setCornerRadius(5);
        bar->addSubview(field);
        root->addSubview(bar);
    }
};

struct PushScene {
    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::unique_ptr<ui::ImageContext> frame;

    PushScene()
    {
        foundation::Clock::setShared(clock);
        ui::Application::reset();
        window = bench::openWindow();
        nav = ui::NavigationController::create(std::make_shared<ListScreen>());
        window->setRootViewController(nav);
        frame = std::make_unique<ui::ImageContext>(window->bounds().size, kScale);
        draw();
    }
    ~PushScene()
    {
        window.reset();
        nav.reset();
        ui::Application::reset();
        foundation::Clock::setShared(nullptr);
    }
    // One frame as the window host draws it.
    void draw()
    {
        window->layoutIfNeeded();
        frame->context().clear();
        ui::Renderer::render(*window, frame->context(), clock->monotonic());
    }
};

double millisecondsOf(const std::function<void()>& fn)
{
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each iteration: push the chat screen and draw every frame of the slide, then pop it
// unanimated. Reports the mean and the longest frame.
void BM_PushFrames(benchmark::State& state)
{
    PushScene scene;
    // Once untimed, so fonts and the text cache are warm as in a running app.
    scene.nav->pushViewController(std::make_shared<ChatScreen>(), true);
    scene.draw();
    scene.clock->runFor(kPushSeconds);
    scene.draw();
    scene.nav->popViewController(false);
    scene.draw();
    double longest = 0, longestFirst = 0, total = 0, pushCall = 0;
    long frames = 0, pushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chat = std::make_shared<ChatScreen>();
        state.ResumeTiming();
        // Loading the pushed screen's view is the screen's own cost, not the animation's.
        pushCall += millisecondsOf([&] {
            scene.nav->pushViewController(chat, true);
            scene.window->layoutIfNeeded();
        });
        ++pushes;
        if (!scene.window->hasAnimationsRunning(scene.clock->monotonic())) {
            state.SkipWithError("the push did not animate");
            return;
        }
        // The first frame also makes both screens' pictures.
        double first = millisecondsOf([&] { scene.draw(); });
        longestFirst = std::max(longestFirst, first);
        total += first;
        ++frames;
        for (double t = kFrame; t < kPushSeconds + kFrame; t += kFrame) {
            scene.clock->runFor(kFrame);
            double ms = millisecondsOf([&] { scene.draw(); });
            if (pushes == 1 && std::abs(t - kPushSeconds / 2) < kFrame / 2)
                if (const char* path = std::getenv("ANIMATION_BENCH_PICTURE"))
                    (void)scene.frame->makeImage()->writePNG(path);
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        }
        state.PauseTiming();
        scene.nav->popViewController(false);
        scene.draw();
        state.ResumeTiming();
    }
    state.counters["mean_frame_ms"] = total / static_cast<double>(frames);
    state.counters["longest_first_frame_ms"] = longestFirst;
    state.counters["longest_later_frame_ms"] = longest;
    state.counters["push_call_ms"] = pushCall / static_cast<double>(pushes);
}
BENCHMARK(BM_PushFrames)->Unit(benchmark::kMillisecond)->Iterations(20);

// The reference: both screens drawn once as pictures, then each frame only the two pictures at
// their offsets, as if the slide were composed by hand.
void BM_PushStaticPicturesByHand(benchmark::State& state)
{
    PushScene scene;
    auto chat = std::make_shared<ChatScreen>();
    auto list = scene.nav->topViewController();
    auto listPicture = ui::Renderer::renderImage(*list->view(), kScale);
    chat->view()->setFrame(list->view()->frame());
    auto chatPicture = ui::Renderer::renderImage(*chat->view(), kScale);
    const ui::Rect place = list->view()->frame();
    const double w = place.width();
    double total = 0;
    long frames = 0;
    for (auto _ : state) {
        for (double t = 0; t < kPushSeconds + kFrame; t += kFrame) {
            double p = std::min(1.0, t / kPushSeconds);
            total += millisecondsOf([&] {
                ui::GraphicsContext& g = scene.frame->context();
                g.clear();
                g.drawImage(*listPicture, place.offsetBy(-0.3 * w * p, 0));
                g.drawImage(*chatPicture, place.offsetBy(w * (1 - p), 0));
            });
            ++frames;
        }
    }
    state.counters["mean_frame_ms"] = total / static_cast<double>(frames);
}
BENCHMARK(BM_PushStaticPicturesByHand)->Unit(benchmark::kMillisecond)->Iterations(20);

// range(0): 0 spinner, 1 marquee; range(1): 1 draws every frame whole (the old host).
void BM_WindowAnimationCpuShare(benchmark::State& state)
{
    std::string why;
    auto xvfb = testsupport::Xvfb::start(&why);
    if (!xvfb) {
        state.SkipWithError(why.c_str());
        return;
    }
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    foundation::Clock::setShared(nullptr);
    ui::Application::reset();
    auto window = bench::openWindow();
    auto nav = ui::NavigationController::create(std::make_shared<ListScreen>());
    window->setRootViewController(nav);
    const bool marquee = state.range(0) == 1, whole = state.range(1) == 1;
    if (marquee) {
        auto strip = std::make_shared<ui::View>(ui::Rect { 0, 64, 375, 30 });
        strip->setClipsToBounds(true);
        strip->setBackgroundColor(ui::Color::rgb(255, 248, 220));
        auto text = std::make_shared<ui::Label>(ui::Rect { 0, 5, 600, 20 });
        text->setText("公告：本周五下午三点全体员工大会，请各部门负责人提前安排好工作。");
        strip->addSubview(text);
        ui::PropertyAnimation move;
        move.property = ui::PropertyAnimation::Property::TranslationX;
        move.from = 375;
        move.to = -600;
        move.duration = 10;
        move.repeatCount = HUGE_VAL;
        text->addAnimation("marquee", move);
        window->addSubview(strip);
    } else {
        auto spinner
            = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
        spinner->setFrame({ 170, 300, 36, 36 });
        window->addSubview(spinner);
        spinner->startAnimating();
    }
    host::SdlHost sdl(window, "bench");
    if (!sdl.open()) {
        state.SkipWithError("the window did not open");
        return;
    }
    if (whole)
        sdl.setFrameHook([&window](int) {
            window->contentChanged();  // the next frame is drawn whole
            return true;
        });
    constexpr double kSeconds = 3;
    bench::CpuShare share;
    for (auto _ : state) {
        share = bench::measureCpuShare(sdl, kSeconds);
        state.SetIterationTime(share.wallSeconds);
    }
    state.counters["cpu_percent_of_a_core"] = share.percentOfACore;
    state.counters["frames_per_second"] = share.framesPerSecond;
    sdl.close();
    nav.reset();
    window.reset();
    ui::Application::reset();
}
BENCHMARK(BM_WindowAnimationCpuShare)
    ->ArgNames({ "marquee", "whole_frames" })
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
