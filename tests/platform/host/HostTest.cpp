#include "platform/host/HeadlessHost.h"
#include "platform/host/SdlHost.h"
#include "platform/ui/ScrollView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/pdf/PdfDocument.h"
#include "platform/ui/pdf/PdfView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScopedSignal.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"
#include "tests/support/Xvfb.h"

#include <SDL.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace host {
namespace {

class HostTest : public ui::testing::UiTest { };

TEST_F(HostTest, HeadlessScreenshotHasTheScreenSizeAtScaleTwo)
{
    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "host";
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        HeadlessHost host(size);
        EXPECT_EQ(ui::Screen::size(), size);
        EXPECT_TRUE(host.window().isKeyWindow());
        auto button = std::make_shared<ui::Button>(ui::Rect { 0, 0, size.width, 44 });
        button->setBackgroundColor(ui::Color::tint());
        host.window().addSubview(button);
        auto path = dir / ("host-" + std::to_string(int(size.width)) + ".png");
        ASSERT_TRUE(host.screenshot(path));
        auto img = ui::Image::contentsOfFile(path);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), int(size.width * 2));
        EXPECT_EQ(img->pixelHeight(), int(size.height * 2));
        EXPECT_EQ(img->pixelColor(10, 10).blue > 0.9, true);
    }
}

TEST_F(HostTest, ScreenshotIntoAnUnwritablePlaceFails)
{
    HeadlessHost host;
    EXPECT_FALSE(host.screenshot("/proc/definitely/not/here.png"));
}

// Sets environment variables for a scope (nullopt unsets) and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values)
    {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto& [name, value] : saved_)
            set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Collects error lines logged while it lives.
class LogCapture {
public:
    LogCapture()
    {
        foundation::setLogSink(
            [this](foundation::LogLevel level, std::string_view tag, std::string_view message) {
                if (level == foundation::LogLevel::Error)
                    lines.push_back(std::string(tag) + ": " + std::string(message));
            });
    }
    ~LogCapture() { foundation::setLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines;
};

// A display that cannot be opened must not turn into an invisible window that runs forever.
TEST_F(HostTest, UnusableDisplayMeansNoWindow)
{
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> driver;
        bool available;
        const char* problemMentions;
    };
    const Case cases[] = {
        { "NothingNamed", std::nullopt, std::nullopt, false,
            "neither DISPLAY nor WAYLAND_DISPLAY" },
        { "UnreachableDisplay", ":99999", std::nullopt, false, "\":99999\"" },
        { "UnreachableDisplayWithDummyAskedFor", ":99999", "dummy", true, "" },
        { "OffscreenAskedFor", std::nullopt, "offscreen", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment env({ { "DISPLAY", c.display }, { "WAYLAND_DISPLAY", std::nullopt },
            { "SDL_VIDEODRIVER", c.driver } });
        std::string problem = SdlHost::displayProblem();
        EXPECT_EQ(problem.empty(), c.available) << problem;
        EXPECT_NE(problem.find(c.problemMentions), std::string::npos) << problem;

        LogCapture log;
        EXPECT_EQ(SdlHost::displayAvailable(), c.available);
        SdlHost sdl(window, "test");
        sdl.setFrameHook([](int) { return false; });  // a window that opens stops at once
        testing::internal::CaptureStderr();
        EXPECT_EQ(sdl.run(), c.available);
        std::string printed = testing::internal::GetCapturedStderr();
        if (!c.available) {
            ASSERT_EQ(log.lines.size(), 2u);  // one from displayAvailable(), one from run()
            EXPECT_NE(log.lines[1].find(c.problemMentions), std::string::npos) << log.lines[1];
        }
        if (!c.display && !c.driver) {
            // Said plainly, before any probe of SDL's can print its own complaint.
            EXPECT_EQ(
                log.lines[1], "host.SDL: no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
            EXPECT_EQ(printed.find("XDG_RUNTIME_DIR"), std::string::npos) << printed;
        }
    }
}

TEST(SdlHostTest, FramePixelsBecomePoints)
{
    struct Case {
        int x, y;
        double scale;
        ui::Point p;
    };
    for (auto c : { Case { 100, 200, 2, { 50, 100 } }, Case { 750, 1334, 2, { 375, 667 } },
             Case { 375, 1, 2, { 187.5, 0.5 } }, Case { 5, 5, 1, { 5, 5 } },
             Case { -4, 8, 2, { -2, 4 } }, Case { 5, 5, 0, { 5, 5 } } }) {
        EXPECT_EQ(SdlHost::pointForFramePosition(c.x, c.y, c.scale), c.p);
    }
}

// The window at its own size, at twice it, and resized wider or taller than the tree (which is
// then centred with bars beside it).
TEST(SdlHostTest, WindowPositionsBecomePoints)
{
    struct Case {
        const char* name;
        int x, y;
        ui::Size window;
        ui::Point p;
    };
    const ui::Size points { 375, 667 };
    for (auto c : { Case { "SameSize", 100, 200, { 375, 667 }, { 100, 200 } },
             Case { "TwiceTheSize", 100, 200, { 750, 1334 }, { 50, 100 } },
             Case { "WiderBarsLeftAndRight", 125, 0, { 575, 667 }, { 25, 0 } },
             Case { "TallerBarsAboveAndBelow", 0, 100, { 375, 867 }, { 0, 0 } },
             Case { "NoTree", 7, 9, { 375, 667 }, { 7, 9 } } }) {
        SCOPED_TRACE(c.name);
        ui::Size tree = std::string(c.name) == "NoTree" ? ui::Size {} : points;
        EXPECT_EQ(SdlHost::pointForWindowPosition(c.x, c.y, c.window, tree), c.p);
    }
}

// Records the touches that reach it by name.
class Pad : public ui::View {
public:
    Pad(const ui::Rect& frame, std::string name, std::vector<std::string>& log)
        : View(frame)
        , name_(std::move(name))
        , log_(log)
    {
    }
    void touchesBegan(const ui::Touches&) override { log_.push_back(name_ + ".down"); }
    void touchesEnded(const ui::Touches& t) override
    {
        ui::Point p = t.front()->locationIn(this);
        log_.push_back(name_ + ".up@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

void pushMouseButton(std::uint32_t windowID, Uint32 type, int x, int y)
{
    SDL_Event e {};
    e.type = type;
    e.button.windowID = windowID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushWindowEvent(std::uint32_t windowID, Uint8 event)
{
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowID;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A wheel turn over (x, y) as SDL posts it: `preciseY` notches, whole ones in `y` too.
void pushWheel(std::uint32_t windowID, int x, int y, float preciseY, Uint32 direction)
{
    SDL_Event e {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowID;
    e.wheel.y = static_cast<Sint32>(preciseY);
    e.wheel.preciseY = preciseY;
    e.wheel.direction = direction;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Starts a private Xvfb (unix socket only) so the SDL window really opens.
class XvfbTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string why;
        xvfb_ = testsupport::Xvfb::start(&why);
        if (!xvfb_ && why == "Xvfb is not installed")
            GTEST_SKIP() << why;
        ASSERT_TRUE(xvfb_) << why;
        display_ = xvfb_->display();
        env_.emplace(std::map<std::string, std::optional<std::string>> { { "DISPLAY", display_ },
            { "WAYLAND_DISPLAY", std::nullopt }, { "SDL_VIDEODRIVER", std::nullopt } });
    }
    void TearDown() override
    {
        xvfb_.reset();
        env_.reset();
        UiTest::TearDown();
    }
    std::optional<testsupport::Xvfb> xvfb_;
    std::string display_;
    std::optional<ScopedEnvironment> env_;
};

TEST_F(XvfbTest, WindowOpensAndShowsTheTree)
{
    ASSERT_TRUE(SdlHost::displayAvailable());
    window->setBackgroundColor(ui::Color { 1, 0, 0, 1 });
    SdlHost sdl(window, "test");
    int frames = 0;
    sdl.setFrameHook([&](int n) {
        frames = n;
        // Each frame changes the tree, so another one is drawn.
        window->setBackgroundColor(n % 2 ? ui::Color { 0, 1, 0, 1 } : ui::Color { 1, 0, 0, 1 });
        return n < 3;
    });
    ASSERT_TRUE(sdl.run());
    EXPECT_EQ(frames, 3);
    ASSERT_TRUE(sdl.lastFrame());
    EXPECT_EQ(sdl.lastFrame()->pixelWidth(), 750);
    EXPECT_GT(sdl.lastFrame()->pixelColor(10, 10).red, 0.99);
}

// A push and a modal presentation as the real window shows them: frames drawn in the middle
// of each slide show both screens, each where the clock puts it.
TEST_F(XvfbTest, PushAndModalSlideInTheRealWindow)
{
    auto screen = [](ui::Color c) {
        auto vc = std::make_shared<ui::ViewController>();
        vc->view()->setBackgroundColor(c);
        return vc;
    };
    const ui::Color blue { 0, 0, 1, 1 }, red { 1, 0, 0, 1 }, green { 0, 1, 0, 1 };
    auto root = screen(blue), detail = screen(red), modal = screen(green);
    auto nav = ui::NavigationController::create(root);
    window->setRootViewController(nav);
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    auto frame = [&](const std::string& name) {
        int before = sdl.framesDrawn();
        for (int i = 0; i < 100 && sdl.framesDrawn() == before; ++i)
            sdl.processEvents(0.02);
        EXPECT_GT(sdl.framesDrawn(), before) << name;
        auto image = sdl.lastFrame();
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "host";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(image && image->writePNG(dir / (name + ".png")));
        return image;
    };
    auto at = [](const std::shared_ptr<ui::Image>& image, double x, double y) {
        return image->pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2));
    };
    frame("before-push");
    nav->pushViewController(detail, true);
    clock->runFor(0.175);
    auto halfPushed = frame("push-halfway");
    // The new screen's left edge is at the middle; the old one moved 15 % of the width left.
    EXPECT_EQ(at(halfPushed, 300, 400), red);
    EXPECT_EQ(at(halfPushed, 150, 400), blue);
    clock->runFor(0.175);
    auto pushed = frame("push-done");
    EXPECT_EQ(at(pushed, 20, 400), red);

    detail->presentViewController(modal, true);
    clock->runFor(0.175);
    auto halfPresented = frame("present-halfway");
    EXPECT_EQ(at(halfPresented, 200, 600), green);
    EXPECT_EQ(at(halfPresented, 200, 200), red);
    clock->runFor(0.175);
    EXPECT_EQ(at(frame("present-done"), 200, 200), green);

    modal->dismissViewController(true);
    clock->runFor(0.175);
    auto halfDismissed = frame("dismiss-halfway");
    EXPECT_EQ(at(halfDismissed, 200, 600), green);
    EXPECT_EQ(at(halfDismissed, 200, 200), red);
    clock->runFor(0.175);
    EXPECT_EQ(at(frame("dismiss-done"), 200, 600), red);
    sdl.close();
}

// A click at a window position lands on the view under it, in every part of the window: the
// positions go through SDL's own queue and the window-to-point mapping.
TEST_F(XvfbTest, ClicksLandOnTheViewUnderThePointer)
{
    std::vector<std::string> log;
    for (auto [frame, name] : { std::pair { ui::Rect { 0, 0, 187.5, 333.5 }, "topLeft" },
             std::pair { ui::Rect { 187.5, 0, 187.5, 333.5 }, "topRight" },
             std::pair { ui::Rect { 0, 333.5, 187.5, 333.5 }, "bottomLeft" },
             std::pair { ui::Rect { 187.5, 333.5, 187.5, 333.5 }, "bottomRight" },
             std::pair { ui::Rect { 250, 600, 125, 67 }, "key" } })
        window->addSubview(std::make_shared<Pad>(frame, name, log));
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ASSERT_NE(sdl.sdlWindowID(), 0u);

    struct Case {
        int x, y;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { 10, 10, { "topLeft.down", "topLeft.up@10,10" } },
        { 300, 20, { "topRight.down", "topRight.up@112,20" } },
        { 30, 600, { "bottomLeft.down", "bottomLeft.up@30,266" } },
        { 200, 400, { "bottomRight.down", "bottomRight.up@12,66" } },
        { 370, 660, { "key.down", "key.up@120,60" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        log.clear();
        pushMouseButton(sdl.sdlWindowID(), SDL_MOUSEBUTTONDOWN, c.x, c.y);
        pushMouseButton(sdl.sdlWindowID(), SDL_MOUSEBUTTONUP, c.x, c.y);
        for (int i = 0; i < 50 && log.size() < c.expected.size(); ++i)
            ASSERT_TRUE(sdl.processEvents(0.05));
        EXPECT_EQ(log, c.expected);
    }
}

// Work that other threads post to the main run loop (server completions, timers) runs from
// the window's loop while it waits for input.
TEST_F(XvfbTest, TasksPostedFromOtherThreadsRunInTheWindowLoop)
{
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ASSERT_TRUE(sdl.processEvents(0));  // the first frame
    auto label = std::make_shared<ui::View>(ui::Rect { 0, 0, 10, 10 });
    int framesBefore = sdl.framesDrawn();
    bool ran = false;
    std::thread worker([&] {
        foundation::RunLoop::main().post([&] {
            ran = true;
            window->addSubview(label);
        });
    });
    worker.join();
    for (int i = 0; i < 20 && sdl.framesDrawn() == framesBefore; ++i)
        ASSERT_TRUE(sdl.processEvents(1.0));
    EXPECT_TRUE(ran);
    EXPECT_GT(sdl.framesDrawn(), framesBefore);  // and what it changed is drawn
}

// An idle window on X11 sleeps with no time-out: only input or a posted task (a completion, a
// timer's task) wakes it, and such a task still wakes it at once.
TEST_F(XvfbTest, AnIdleWindowWaitsWithoutATimeOut)
{
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ASSERT_TRUE(sdl.processEvents(0));  // the first frame
    EXPECT_EQ(SdlHostTestApi::idleWaitSeconds(sdl), HUGE_VAL);

    std::atomic<bool> ran = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        foundation::RunLoop::main().post([&] { ran = true; });
    });
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 50 && !ran; ++i)
        ASSERT_TRUE(sdl.processEvents(SdlHostTestApi::idleWaitSeconds(sdl)));
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// SDL's dummy driver: no window system that could ask for frames of its own, so every frame
// drawn here is one the test caused.
class DummyDriverTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        env_.emplace(
            std::map<std::string, std::optional<std::string>> { { "SDL_VIDEODRIVER", "dummy" } });
        sdl_.emplace(window, "test");
        ASSERT_TRUE(sdl_->open());
    }
    void TearDown() override
    {
        sdl_.reset();
        env_.reset();
        UiTest::TearDown();
    }
    // Frames drawn by one turn of the loop that does not wait for input.
    int framesOfOneTurn()
    {
        int before = sdl_->framesDrawn();
        EXPECT_TRUE(sdl_->processEvents(0));
        return sdl_->framesDrawn() - before;
    }
    std::optional<ScopedEnvironment> env_;
    std::optional<SdlHost> sdl_;
};

TEST_F(DummyDriverTest, DrawsOnlyWhenSomethingChanged)
{
    auto box = std::make_shared<ui::View>(ui::Rect { 10, 10, 50, 50 });
    window->addSubview(box);
    ui::PropertyAnimation fade;
    fade.property = ui::PropertyAnimation::Property::Opacity;
    fade.from = 0;
    fade.to = 1;
    fade.duration = 1;
    bool taskRan = false;
    struct Step {
        const char* name;
        std::function<void()> action;
        int frames;
    };
    // In order: each step starts from what the one before left.
    const std::vector<Step> steps = {
        { "FirstFrame", [] {}, 1 },
        { "Idle", [] {}, 0 },
        { "StillIdle", [] {}, 0 },
        { "ColourChanged", [&] { box->setBackgroundColor(ui::Color::tint()); }, 1 },
        { "SameColourAgain", [&] { box->setBackgroundColor(ui::Color::tint()); }, 0 },
        { "Moved",
            [&] {
                box->setCenter({ 100, 100 });
            },
            1 },
        { "Exposed", [&] { pushWindowEvent(sdl_->sdlWindowID(), SDL_WINDOWEVENT_EXPOSED); }, 1 },
        { "Resized", [&] { pushWindowEvent(sdl_->sdlWindowID(), SDL_WINDOWEVENT_SIZE_CHANGED); },
            1 },
        { "FocusLostOnly",
            [&] { pushWindowEvent(sdl_->sdlWindowID(), SDL_WINDOWEVENT_FOCUS_LOST); }, 0 },
        { "MainQueueTaskChangesTheTree",
            [&] {
                foundation::RunLoop::main().post([&] {
                    taskRan = true;
                    box->setHidden(true);
                });
            },
            1 },
        { "AnimationAdded",
            [&] {
                box->setHidden(false);
                box->addAnimation("fade", fade);
            },
            1 },
        { "AnimationRunning", [] {}, 1 },
        { "AnimationStillRunning", [&] { clock->runFor(0.5); }, 1 },
        { "AnimationEnds", [&] { clock->runFor(1); }, 1 },
        { "IdleAfterTheAnimation", [] {}, 0 },
        { "ViewAnimated", [&] { ui::View::animate(1, [&] {
                                    box->setCenter({ 200, 100 });
                                }); }, 1 },
        { "ViewAnimationRunning", [] {}, 1 },
        { "ViewAnimationHalfway", [&] { clock->runFor(0.5); }, 1 },
        { "ViewAnimationEnds", [&] { clock->runFor(0.5); }, 1 },
        { "IdleAfterTheViewAnimation", [] {}, 0 },
        { "PointerMovesWithoutAButton",
            [&] {
                SDL_Event e {};
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = sdl_->sdlWindowID();
                e.motion.x = 40;
                e.motion.y = 40;
                ASSERT_EQ(SDL_PushEvent(&e), 1);
            },
            0 },
        // A tap's effects may not all go through setters (a bar's colour is a plain field).
        { "Tapped",
            [&] {
                pushMouseButton(sdl_->sdlWindowID(), SDL_MOUSEBUTTONDOWN, 40, 40);
                pushMouseButton(sdl_->sdlWindowID(), SDL_MOUSEBUTTONUP, 40, 40);
            },
            1 },
        { "IdleAfterTheTap", [] {}, 0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.action();
        EXPECT_EQ(framesOfOneTurn(), s.frames);
    }
    EXPECT_TRUE(taskRan);
}

// The window losing focus, being minimised or hidden and coming back leave the app active:
// nothing would deliver while it was away, so the IM session must not see a resign.
TEST_F(DummyDriverTest, WindowFocusAndVisibilityLeaveTheAppActive)
{
    std::vector<std::string> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const char* name : { ui::kApplicationWillResignActiveNotification,
             ui::kApplicationDidEnterBackgroundNotification,
             ui::kApplicationWillEnterForegroundNotification,
             ui::kApplicationDidBecomeActiveNotification }) {
        center.addObserver(&posted, name,
            [&posted](const foundation::Notification& n) { posted.push_back(n.name); });
    }
    const std::pair<const char*, Uint8> events[] = {
        { "FocusLost", SDL_WINDOWEVENT_FOCUS_LOST },
        { "Minimized", SDL_WINDOWEVENT_MINIMIZED },
        { "Hidden", SDL_WINDOWEVENT_HIDDEN },
        { "Shown", SDL_WINDOWEVENT_SHOWN },
        { "Restored", SDL_WINDOWEVENT_RESTORED },
        { "FocusGained", SDL_WINDOWEVENT_FOCUS_GAINED },
    };
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        pushWindowEvent(sdl_->sdlWindowID(), event);
        EXPECT_TRUE(sdl_->processEvents(0));
        clock->runUntilIdle();
        EXPECT_EQ(ui::Application::shared().state(), ui::ApplicationState::Active);
    }
    center.removeObserver(&posted);
    EXPECT_EQ(posted, std::vector<std::string> {});
}

// The wheel scrolls the scroll view under the pointer: a notch down shows what is further
// down, a touchpad's fraction moves as far, a flipped wheel the other way, and the pointer
// elsewhere moves nothing.
TEST_F(DummyDriverTest, TheWheelScrollsTheScrollViewUnderThePointer)
{
    auto list = std::make_shared<ui::ScrollView>(ui::Rect { 0, 100, 320, 300 });
    list->setContentSize({ 320, 3000 });
    window->addSubview(list);
    struct Wheel {
        const char* name;
        int x, y;  // window coordinates: points, at the window's own size
        float preciseY;
        Uint32 direction;
        double offset;  // the list's offset afterwards
    };
    const Wheel wheels[] = {
        { "NotchDown", 100, 200, -1, SDL_MOUSEWHEEL_NORMAL, 40 },
        { "TouchpadHalfNotchDown", 100, 200, -0.5f, SDL_MOUSEWHEEL_NORMAL, 60 },
        { "NotchUp", 100, 200, 1, SDL_MOUSEWHEEL_NORMAL, 20 },
        { "FlippedNotchUp", 100, 200, 1, SDL_MOUSEWHEEL_FLIPPED, 60 },
        { "PointerAboveTheList", 100, 50, -1, SDL_MOUSEWHEEL_NORMAL, 60 },
        { "PastTheTop", 100, 200, 10, SDL_MOUSEWHEEL_NORMAL, 0 },
    };
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.name);
        ASSERT_NO_FATAL_FAILURE(pushWheel(sdl_->sdlWindowID(), w.x, w.y, w.preciseY, w.direction));
        EXPECT_TRUE(sdl_->processEvents(0));
        clock->runUntilIdle();
        EXPECT_DOUBLE_EQ(list->contentOffset().y, w.offset);
        EXPECT_DOUBLE_EQ(list->contentOffset().x, 0);
    }
}

// A picker wheel turned by the mouse wheel ends as a drag does: once the wheel rests, the
// wheel snaps to the row nearest to where the notches left it and tells the delegate that
// row, once per scroll. Each case starts on row 0 of 30 rows 32 points high (a notch moves 40).
TEST_F(DummyDriverTest, TheMouseWheelTurnsAPickerWheelOntoARowAndTellsIt)
{
    struct Rows : ui::PickerViewDataSource, ui::PickerViewDelegate {
        long numberOfComponents(ui::PickerView&) override { return 2; }
        long numberOfRowsInComponent(ui::PickerView&, long) override { return 30; }
        std::optional<std::string> titleForRow(ui::PickerView&, long row, long) override
        {
            return std::to_string(row);
        }
        void didSelectRow(ui::PickerView&, long row, long component) override
        {
            told.emplace_back(component, row);
        }
        std::vector<std::pair<long, long>> told;  // component, row
    };
    auto rows = std::make_shared<Rows>();
    auto picker = std::make_shared<ui::PickerView>(ui::Rect { 0, 300, 320, 216 });
    picker->setDataSource(rows);
    picker->setDelegate(rows);
    window->addSubview(picker);
    window->layoutIfNeeded();
    const double band = picker->selectionBandRect().y();
    struct Case {
        const char* name;
        std::vector<float> notches;  // negative: towards the user, later rows
        long component;
        long row;  // told and selected afterwards; -1: nothing told, row 0 stays
    };
    const Case cases[] = {
        { "OneNotchStopsBetweenRows", { -1 }, 0, 1 },  // 1.25 rows
        { "TwoNotchesHalfWay", { -1, -1 }, 1, 3 },  // 2.5 rows: rounded on
        { "TouchpadStepsAreOneScroll", { -0.5f, -0.5f, -0.5f }, 0, 2 },  // 1.875 rows
        { "PastTheFirstRowNothingMoves", { 1 }, 1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker->selectRow(0, 0);
        picker->selectRow(0, 1);
        clock->runFor(1);
        rows->told.clear();
        auto wheel = picker->wheel(c.component);
        ui::Rect frame = wheel->convertRectTo(wheel->bounds(), nullptr);
        ui::Point over { frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 };
        for (float n : c.notches) {
            ASSERT_TRUE(host::SdlHostTestApi::pushWheel(*sdl_, over, n));
            EXPECT_TRUE(sdl_->processEvents(0));
            clock->runFor(0.05);
        }
        EXPECT_TRUE(rows->told.empty()) << "told only when the wheel rests";
        clock->runFor(ui::ScrollView::kWheelRestSeconds + ui::ScrollView::kAnimationSeconds + 0.1);
        clock->runUntilIdle();
        if (c.row < 0) {
            EXPECT_TRUE(rows->told.empty());
            EXPECT_EQ(picker->selectedRowInComponent(c.component), 0);
            continue;
        }
        EXPECT_EQ(rows->told, (std::vector<std::pair<long, long>> { { c.component, c.row } }));
        EXPECT_EQ(picker->selectedRowInComponent(c.component), c.row);
        // The row stands in the band, whole.
        EXPECT_DOUBLE_EQ(wheel->contentOffset().y, c.row * picker->rowHeight() - band);
    }
}

// Ctrl and the wheel zoom the PDF pages about the pointer, as a pinch there does: a notch away
// from the user zooms in by a quarter, one towards the user out, a flipped wheel the other way,
// the zoom stops at its limits, and the pages are drawn again for the larger zoom. Without Ctrl
// the wheel scrolls the pages and leaves the zoom.
TEST_F(DummyDriverTest, CtrlAndTheWheelZoomThePdfPagesAboutThePointer)
{
    testsupport::TempHome home;
    const auto path = home.path() / "doc.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, 20));
    auto document = ui::PdfDocument::open(path);
    ASSERT_TRUE(document.ok());
    auto view = std::make_shared<ui::PdfView>(ui::Rect { 0, 0, 375, 667 });
    window->addSubview(view);
    view->layoutIfNeeded();
    view->setDocument(*document);
    clock->runUntilIdle();
    auto scroll = view->scrollView();
    ASSERT_EQ(view->pageImage(0)->pixelWidth(), 718);

    struct Wheel {
        const char* name;
        int x, y;  // window coordinates
        float preciseY;
        Uint32 direction;
        SDL_Keymod modifiers;
        double zoom;
        ui::Point offset;  // the pages' offset afterwards
        int drawnWidth;  // pixels of each page on screen afterwards; 0: not checked
    };
    // Pages are 359 points wide, drawn at two pixels a point times the zoom rounded up to a
    // half; at 4 a page would be over 4,096 pixels high, so it is drawn 4,096 high (2,731 wide).
    // At 1.25 the point (100, 300) of the window still shows content point (100, 300); at
    // 1.5625 the point (300, 500) shows (260, 460) as before.
    const Wheel wheels[] = {
        { "CtrlNotchUp", 100, 300, 1, SDL_MOUSEWHEEL_NORMAL, KMOD_LCTRL, 1.25, { 25, 75 }, 1077 },
        { "RightCtrlNotchUp", 300, 500, 1, SDL_MOUSEWHEEL_NORMAL, KMOD_RCTRL, 1.5625,
            { 260 * 1.5625 - 300, 460 * 1.5625 - 500 }, 1436 },
        { "NotchDownScrolls", 300, 500, -1, SDL_MOUSEWHEEL_NORMAL, KMOD_NONE, 1.5625,
            { 260 * 1.5625 - 300, 460 * 1.5625 - 500 + 40 }, 1436 },
        // (300, 500) now shows (260, 485.6).
        { "CtrlFlippedNotchUpZoomsOut", 300, 500, 1, SDL_MOUSEWHEEL_FLIPPED, KMOD_LCTRL, 1.25,
            { 260 * 1.25 - 300, 485.6 * 1.25 - 500 }, 0 },
        { "CtrlManyNotchesUpStopAtTheMaximum", 300, 500, 20, SDL_MOUSEWHEEL_NORMAL, KMOD_LCTRL, 4,
            { 260 * 4 - 300, 485.6 * 4 - 500 }, 2731 },
        { "ShiftNotchUpScrolls", 300, 500, 1, SDL_MOUSEWHEEL_NORMAL, KMOD_LSHIFT, 4,
            { 260 * 4 - 300, 485.6 * 4 - 500 - 40 }, 2731 },
        // (300, 500) shows (260, 475.6): at 1 that point would need an offset above the top.
        { "CtrlManyNotchesDownStopAtOne", 300, 500, -20, SDL_MOUSEWHEEL_NORMAL, KMOD_LCTRL, 1,
            { 0, 0 }, 0 },
    };
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.name);
        SDL_SetModState(w.modifiers);
        ASSERT_NO_FATAL_FAILURE(pushWheel(sdl_->sdlWindowID(), w.x, w.y, w.preciseY, w.direction));
        EXPECT_TRUE(sdl_->processEvents(0));
        clock->runUntilIdle();
        EXPECT_NEAR(scroll->zoomScale(), w.zoom, 1e-12);
        EXPECT_NEAR(scroll->contentOffset().x, w.offset.x, 1e-9);
        EXPECT_NEAR(scroll->contentOffset().y, w.offset.y, 1e-9);
        if (w.drawnWidth == 0)
            continue;
        for (int index : view->visiblePages()) {
            SCOPED_TRACE(index);
            ASSERT_TRUE(view->pageImage(index));
            EXPECT_EQ(view->pageImage(index)->pixelWidth(), w.drawnWidth);
        }
    }
    SDL_SetModState(KMOD_NONE);
}

// What the keyboard sends: a key with modifiers, typed text, or an input method's composition.
struct KeyDown {
    SDL_Keycode key;
    Uint16 modifiers = KMOD_NONE;
};
struct TextInput {
    const char* text;
};
struct TextEditing {
    const char* text;
};
using KeyboardEvent = std::variant<KeyDown, TextInput, TextEditing>;

void pushKeyboardEvent(std::uint32_t windowID, const KeyboardEvent& event)
{
    SDL_Event e {};
    if (auto* k = std::get_if<KeyDown>(&event)) {
        e.type = SDL_KEYDOWN;
        e.key.windowID = windowID;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k->key;
        e.key.keysym.mod = k->modifiers;
    } else if (auto* t = std::get_if<TextInput>(&event)) {
        e.type = SDL_TEXTINPUT;
        e.text.windowID = windowID;
        std::strncpy(e.text.text, t->text, sizeof e.text.text - 1);
    } else if (auto* c = std::get_if<TextEditing>(&event)) {
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = windowID;
        std::strncpy(e.edit.text, c->text, sizeof e.edit.text - 1);
        e.edit.start = static_cast<Sint32>(std::strlen(c->text));
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// SDL's key, text and text editing events reach the text inputs: each step's state follows
// from the one before.
TEST_F(DummyDriverTest, KeysEditTheTextInputs)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    ui::TextClipboard::setShared(nullptr);
    auto screen = std::make_shared<ui::View>(window->bounds());
    window->addSubview(screen);
    auto name = std::make_shared<ui::TextField>(ui::Rect { 10, 100, 300, 30 });
    auto code = std::make_shared<ui::TextField>(ui::Rect { 10, 200, 300, 30 });
    screen->addSubview(code);
    screen->addSubview(name);

    struct Step {
        const char* name;
        KeyboardEvent event;
        const char* text;  // the name field's
        foundation::TextRange selection;  // the name field's
        const char* marked;
        ui::TextField* focused;
    };
    const Step steps[] = {
        { "TabFocusesTheFirstField", KeyDown { SDLK_TAB }, "", { 0, 0 }, "", name.get() },
        { "Typed", TextInput { "hello" }, "hello", { 5, 0 }, "", name.get() },
        { "ShiftLeft", KeyDown { SDLK_LEFT, KMOD_LSHIFT }, "hello", { 4, 1 }, "", name.get() },
        { "ShiftLeftAgain", KeyDown { SDLK_LEFT, KMOD_RSHIFT }, "hello", { 3, 2 }, "", name.get() },
        { "CtrlX", KeyDown { SDLK_x, KMOD_LCTRL }, "hel", { 3, 0 }, "", name.get() },
        { "Home", KeyDown { SDLK_HOME }, "hel", { 0, 0 }, "", name.get() },
        { "CtrlV", KeyDown { SDLK_v, KMOD_RCTRL }, "lohel", { 2, 0 }, "", name.get() },
        { "Delete", KeyDown { SDLK_DELETE }, "loel", { 2, 0 }, "", name.get() },
        { "End", KeyDown { SDLK_END }, "loel", { 4, 0 }, "", name.get() },
        { "Backspace", KeyDown { SDLK_BACKSPACE }, "loe", { 3, 0 }, "", name.get() },
        { "Right", KeyDown { SDLK_RIGHT }, "loe", { 3, 0 }, "", name.get() },
        { "Up", KeyDown { SDLK_UP }, "loe", { 0, 0 }, "", name.get() },
        { "Down", KeyDown { SDLK_DOWN }, "loe", { 3, 0 }, "", name.get() },
        { "CompositionBegins", TextEditing { "ni" }, "loe", { 3, 0 }, "ni", name.get() },
        { "CompositionChanges", TextEditing { "你" }, "loe", { 3, 0 }, "你", name.get() },
        { "CompositionCommits", TextInput { "你" }, "loe你", { 4, 0 }, "", name.get() },
        { "CtrlA", KeyDown { SDLK_a, KMOD_LCTRL }, "loe你", { 0, 4 }, "", name.get() },
        { "CtrlC", KeyDown { SDLK_c, KMOD_LCTRL }, "loe你", { 0, 4 }, "", name.get() },
        { "Left", KeyDown { SDLK_LEFT }, "loe你", { 0, 0 }, "", name.get() },
        { "Return", KeyDown { SDLK_RETURN }, "loe你", { 0, 0 }, "", name.get() },
        { "Tab", KeyDown { SDLK_TAB }, "loe你", { 0, 0 }, "", code.get() },
        { "ShiftTab", KeyDown { SDLK_TAB, KMOD_LSHIFT }, "loe你", { 4, 0 }, "", name.get() },
        { "Esc", KeyDown { SDLK_ESCAPE }, "loe你", { 4, 0 }, "", nullptr },
        { "KeysWithoutAFieldDoNothing", KeyDown { SDLK_BACKSPACE }, "loe你", { 4, 0 }, "",
            nullptr },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        pushKeyboardEvent(sdl_->sdlWindowID(), s.event);
        EXPECT_TRUE(sdl_->processEvents(0));
        clock->runFor(0.3);  // keyboard slides settle
        EXPECT_EQ(name->text(), s.text);
        EXPECT_EQ(name->selectedRange(), s.selection);
        EXPECT_EQ(name->markedText(), s.marked);
        EXPECT_EQ(window->firstResponder(), s.focused);
    }
    EXPECT_EQ(code->text(), "");
    EXPECT_EQ(ui::TextClipboard::shared().text(), "loe你");
}

// The caret's blink draws a frame of just the caret's box, twice a second, and nothing between.
TEST_F(DummyDriverTest, TheCaretBlinkDrawsOnlyTheCaretsBox)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 100, 300, 30 });
    field->font = ui::Font::system(10);
    field->setText("abc");
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    clock->runFor(0.3);  // the keyboard has slid in
    while (framesOfOneTurn() > 0) { }
    const ui::Rect caretBox { 39, 109, 4, 12 };  // the caret at x 40 and a point around it
    struct Step {
        double seconds;  // run on the clock before the turn
        int frames;
        bool shown;
    };
    for (Step s : { Step { 0.1, 0, true }, Step { 0.11, 1, false }, Step { 0.3, 0, false },
             Step { 0.2, 1, true }, Step { 0.5, 1, false } }) {
        SCOPED_TRACE(s.seconds);
        clock->runFor(s.seconds);
        EXPECT_EQ(framesOfOneTurn(), s.frames);
        EXPECT_EQ(field->isCaretVisible(), s.shown);
        if (s.frames > 0) {
            EXPECT_EQ(sdl_->lastDrawnArea(), caretBox);
        }
    }
    ASSERT_NE(sdl_->lastFrame(), nullptr);
    const ui::Point beside { caretBox.maxX() + 5, caretBox.midY() };
    EXPECT_TRUE(ui::testing::colorNear(ui::testing::colorAt(*sdl_->lastFrame(), caretBox.center()),
        ui::testing::colorAt(*sdl_->lastFrame(), beside)));
    clock->runFor(0.5);
    EXPECT_EQ(framesOfOneTurn(), 1);
    EXPECT_TRUE(ui::testing::colorNear(
        ui::testing::colorAt(*sdl_->lastFrame(), caretBox.center()), ui::Color::tint()));
}

// A spinner's spokes jump twelve times a second: twelve frames a second, each only its box,
// where a smooth animation would take one a display frame.
TEST_F(DummyDriverTest, ASpinnerDrawsOnlyWhenItsSpokesJump)
{
    auto spinner
        = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner->setFrame({ 170, 300, 36, 36 });
    window->addSubview(spinner);
    spinner->startAnimating();
    while (framesOfOneTurn() > 0) { }
    int frames = 0;
    for (int i = 0; i < 60; ++i) {
        clock->runFor(1.0 / 60);
        int drawn = framesOfOneTurn();
        frames += drawn;
        if (drawn > 0) {
            EXPECT_TRUE(ui::Rect(160, 290, 56, 56).contains(sdl_->lastDrawnArea().center()));
            EXPECT_LE(sdl_->lastDrawnArea().width(), 56);
        }
    }
    EXPECT_EQ(frames, 12);
    spinner->stopAnimating();
    EXPECT_EQ(framesOfOneTurn(), 1);  // it hides
    clock->runFor(1);
    EXPECT_EQ(framesOfOneTurn(), 0);
}

// Frames played by an image view (a loading box's spinner) draw at their rate, each where the
// view is, with nothing else changing on screen; stopped, they draw no more.
TEST_F(DummyDriverTest, PlayingFramesDrawAtTheirRate)
{
    auto frames = std::make_shared<ui::ImageView>(ui::Rect { 150, 280, 72, 72 });
    std::vector<std::shared_ptr<ui::Image>> pictures;
    for (int i = 0; i < 50; ++i)
        pictures.push_back(ui::Image::placeholder({ 72, 72 }, std::to_string(i)));
    frames->setAnimationImages(pictures);
    frames->animationDuration = 2.5;  // twenty frames a second
    window->addSubview(frames);
    frames->startAnimating();
    while (framesOfOneTurn() > 0) { }
    int drawn = 0;
    // A second and two sixtieths: the frames starting at 0.05, 0.10, ... 1.00 seconds.
    for (int i = 0; i < 62; ++i) {
        clock->runFor(1.0 / 60);
        const int now = framesOfOneTurn();
        drawn += now;
        if (now > 0)
            EXPECT_TRUE(ui::Rect(140, 270, 92, 92).contains(sdl_->lastDrawnArea().center()));
    }
    EXPECT_EQ(drawn, 20);
    frames->stopAnimating();
    clock->runFor(1);
    EXPECT_LE(framesOfOneTurn(), 1);
    clock->runFor(1);
    EXPECT_EQ(framesOfOneTurn(), 0);
}

// A handle slides over a list whose content (inside the list's clip) covers where it moves:
// the frames that draw only the slide's area show the list there, as a whole frame does.
TEST_F(DummyDriverTest, ASlideOverAClippedListDrawsWhatAWholeFrameDraws)
{
    auto list = std::make_shared<ui::ScrollView>(ui::Rect { 0, 64, 375, 554 });
    list->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    auto content = std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 1000 });
    content->setBackgroundColor(ui::Color::white());
    auto row = std::make_shared<ui::View>(ui::Rect { 0, 480, 375, 55 });
    row->setBackgroundColor(ui::Color::rgb(20, 160, 60));
    content->addSubview(row);
    list->addSubview(content);
    list->setContentSize({ 375, 1000 });
    window->addSubview(list);
    auto bar = std::make_shared<ui::View>(ui::Rect { 0, 618, 375, 49 });
    bar->setBackgroundColor(ui::Color::rgb(250, 250, 250));
    window->addSubview(bar);
    auto handle = std::make_shared<ui::View>(ui::Rect { 0, 520, 30, 60 });
    handle->setBackgroundColor(ui::Color::tint());
    window->addSubview(handle);
    while (framesOfOneTurn() > 0) { }

    ui::View::animate(0.25, [&] { handle->setCenter({ 165, 550 }); });
    int partialFrames = 0;
    // One turn a step: while something moves, every turn draws.
    for (int i = 0; i < 8; ++i) {
        clock->runFor(0.05);
        if (framesOfOneTurn() > 0)
            partialFrames += sdl_->lastDrawnArea() != window->bounds();
    }
    EXPECT_EQ(framesOfOneTurn(), 0);
    EXPECT_GT(partialFrames, 0);
    // The last frame drew only where the handle was and is.
    EXPECT_FALSE(sdl_->lastDrawnArea().contains(ui::Point { 5, 100 }));
    ASSERT_NE(sdl_->lastFrame(), nullptr);
    auto whole = ui::Renderer::renderImage(*window);
    EXPECT_EQ(ui::testing::pixelsChanged(*sdl_->lastFrame(), *whole, window->bounds(), 0.01), 0);
    EXPECT_TRUE(ui::testing::colorNear(
        ui::testing::colorAt(*sdl_->lastFrame(), { 100, 500 }), ui::Color::white()));
    EXPECT_TRUE(ui::testing::colorNear(
        ui::testing::colorAt(*sdl_->lastFrame(), { 10, 560 }), ui::Color::rgb(20, 160, 60)));
}

// A banner scrolls by itself inside its clipped strip: every frame of the scroll draws the
// strip's rectangle only, and the last frame shows what a whole frame shows.
TEST_F(DummyDriverTest, AScrollInsideAClippedStripDrawsOnlyTheStrip)
{
    auto page = std::make_shared<ui::View>(ui::Rect { 0, 64, 375, 554 });
    page->setBackgroundColor(ui::Color::white());
    auto banner = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 375, 150 });
    banner->showsHorizontalScrollIndicator = false;
    const ui::Color colours[]
        = { ui::Color::rgb(200, 40, 40), ui::Color::rgb(40, 160, 60), ui::Color::rgb(40, 80, 200) };
    for (int i = 0; i < 3; ++i) {
        auto picture = std::make_shared<ui::View>(ui::Rect { 375.0 * i, 0, 375, 150 });
        picture->setBackgroundColor(colours[i]);
        banner->addSubview(picture);
    }
    banner->setContentSize({ 375 * 3, 150 });
    page->addSubview(banner);
    auto label = std::make_shared<ui::Label>(ui::Rect { 20, 200, 300, 30 });
    label->setText("不动的文字");
    page->addSubview(label);
    window->addSubview(page);
    while (framesOfOneTurn() > 0) { }

    const ui::Rect strip = banner->convertRectTo(banner->bounds(), nullptr);
    banner->setContentOffset({ 375, 0 }, true);
    int frames = 0;
    for (int i = 0; i < 30; ++i) {
        clock->runFor(1.0 / 60);
        if (framesOfOneTurn() == 0)
            continue;
        ++frames;
        SCOPED_TRACE(frames);
        const ui::Rect drawn = sdl_->lastDrawnArea();
        EXPECT_TRUE(drawn.intersection(strip.insetBy(-1, -1)) == drawn)
            << sdl_->lastDrawnArea().x() << "," << sdl_->lastDrawnArea().y() << " "
            << sdl_->lastDrawnArea().width() << "x" << sdl_->lastDrawnArea().height();
    }
    EXPECT_GE(frames, 10) << "the scroll moves in frames";
    EXPECT_EQ(framesOfOneTurn(), 0);
    EXPECT_EQ(banner->contentOffset().x, 375);
    ASSERT_NE(sdl_->lastFrame(), nullptr);
    auto whole = ui::Renderer::renderImage(*window);
    EXPECT_EQ(ui::testing::pixelsChanged(*sdl_->lastFrame(), *whole, window->bounds(), 0.01), 0);
    EXPECT_TRUE(
        ui::testing::colorNear(ui::testing::colorAt(*sdl_->lastFrame(), { 100, 130 }), colours[1]));
}

// Counts how often it is drawn.
class CountingView : public ui::View {
public:
    using View::View;
    void drawRect(ui::GraphicsContext&, const ui::Rect&) override { ++draws; }
    int draws = 0;
};

// A banner at the top turns while a ticker runs at the bottom: each frame draws the two strips
// on their own, never the list between them, and sends only their pixels; the last frame shows
// what a whole frame shows there.
TEST_F(DummyDriverTest, ABannerAndATickerApartDrawOnlyTheirStrips)
{
    auto banner = std::make_shared<ui::ScrollView>(ui::Rect { 0, 64, 375, 150 });
    banner->showsHorizontalScrollIndicator = false;
    const ui::Color colours[]
        = { ui::Color::rgb(200, 40, 40), ui::Color::rgb(40, 160, 60), ui::Color::rgb(40, 80, 200) };
    for (int i = 0; i < 3; ++i) {
        auto picture = std::make_shared<ui::View>(ui::Rect { 375.0 * i, 0, 375, 150 });
        picture->setBackgroundColor(colours[i]);
        banner->addSubview(picture);
    }
    banner->setContentSize({ 375 * 3, 150 });
    window->addSubview(banner);
    // Clear of the strips by more than the overdraw a view's drawing may have.
    auto list = std::make_shared<CountingView>(ui::Rect { 0, 220, 375, 270 });
    list->setBackgroundColor(ui::Color::white());
    window->addSubview(list);
    auto strip = std::make_shared<ui::View>(ui::Rect { 0, 500, 375, 36 });
    strip->setBackgroundColor(ui::Color::rgb(250, 240, 200));
    strip->setClipsToBounds(true);
    auto text = std::make_shared<ui::Label>(ui::Rect { 0, 2, 600, 32 });
    text->setText("欢迎使用企业通讯录          本周五下午三点全员大会");
    strip->addSubview(text);
    window->addSubview(strip);
    ui::PropertyAnimation move;
    move.property = ui::PropertyAnimation::Property::TranslationX;
    move.from = 0;
    move.to = -600;
    move.duration = 14;
    move.repeatCount = 999999;
    text->addAnimation("ticker", move);
    clock->runFor(1.0 / 60);
    while (framesOfOneTurn() > 0 && sdl_->lastDrawnArea() == window->bounds()) { }
    const int listDraws = list->draws;

    const ui::Rect bannerRect { 0, 64, 375, 150 };
    const ui::Rect stripRect { 0, 502, 375, 32 };  // the line's height inside the strip
    banner->setContentOffset({ 375, 0 }, true);
    int frames = 0;
    for (int i = 0; i < 30; ++i) {
        clock->runFor(1.0 / 60);
        const std::uint64_t pixels = sdl_->pixelsDrawn();
        if (framesOfOneTurn() == 0)
            continue;
        SCOPED_TRACE(i);
        if (banner->contentOffset().x < 375) {
            ++frames;
            // Frame pixels at scale 2: the banner and the ticker's line, nothing between.
            EXPECT_THAT(
                sdl_->lastDrawnRects(), testing::UnorderedElementsAre(bannerRect, stripRect));
            EXPECT_EQ(sdl_->pixelsDrawn() - pixels, 750u * 300 + 750u * 64);
        }
    }
    EXPECT_GE(frames, 10) << "the scroll moves in frames";
    EXPECT_EQ(list->draws, listDraws) << "the list between them is not drawn again";
    EXPECT_EQ(banner->contentOffset().x, 375);
    ASSERT_NE(sdl_->lastFrame(), nullptr);
    auto whole = ui::Renderer::renderImage(*window);
    EXPECT_EQ(ui::testing::pixelsChanged(*sdl_->lastFrame(), *whole, bannerRect, 0.01), 0);
    EXPECT_EQ(ui::testing::pixelsChanged(*sdl_->lastFrame(), *whole, list->frame(), 0.01), 0);
}

// A ticker loops for as long as its screen is shown: while it is all that moves, frames come
// 30 a second, each drawing its strip; a one-off slide, a change or a tap beside it bring back
// 60 a second.
TEST_F(DummyDriverTest, ATickerAloneIsDrawnThirtyTimesASecond)
{
    auto strip = std::make_shared<ui::View>(ui::Rect { 0, 500, 375, 36 });
    strip->setClipsToBounds(true);
    auto text = std::make_shared<ui::Label>(ui::Rect { 0, 2, 600, 32 });
    text->setText("欢迎使用企业通讯录          本周五下午三点全员大会");
    strip->addSubview(text);
    window->addSubview(strip);
    auto box = std::make_shared<ui::View>(ui::Rect { 10, 100, 50, 50 });
    window->addSubview(box);
    while (framesOfOneTurn() > 0) { }
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 16u) << "nothing moves";

    ui::PropertyAnimation move;
    move.property = ui::PropertyAnimation::Property::TranslationX;
    move.from = 300;
    move.to = -600;
    move.duration = 14;
    move.repeatCount = 999999;
    text->addAnimation("ticker", move);
    EXPECT_EQ(framesOfOneTurn(), 1);
    clock->runFor(1.0 / 60);
    EXPECT_EQ(framesOfOneTurn(), 1);
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 33u);
    // The line's part inside the strip, from its left edge on (the line moved left).
    ASSERT_EQ(sdl_->lastDrawnRects().size(), 1u);
    EXPECT_EQ(sdl_->lastDrawnArea().minY(), 502) << "the strip only";
    EXPECT_EQ(sdl_->lastDrawnArea().maxY(), 534);
    EXPECT_GE(sdl_->lastDrawnArea().minX(), 290);
    EXPECT_EQ(sdl_->lastDrawnArea().maxX(), 375);

    box->setBackgroundColor(ui::Color::tint());
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 16u) << "a change is drawn at once";
    EXPECT_EQ(framesOfOneTurn(), 1);
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 33u);

    ui::View::animate(0.3, [&] { box->setCenter({ 200, 200 }); });
    EXPECT_EQ(framesOfOneTurn(), 1);
    clock->runFor(0.1);
    EXPECT_EQ(framesOfOneTurn(), 1);
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 16u) << "a slide beside the ticker";
    clock->runFor(0.5);
    EXPECT_EQ(framesOfOneTurn(), 1);
    EXPECT_EQ(SdlHostTestApi::frameInterval(*sdl_), 33u) << "the slide ended";
}

// Without the display watcher nothing would wake a long wait for input: the loop polls.
TEST_F(DummyDriverTest, WithoutADisplayConnectionTheLoopPolls)
{
    const double wait = SdlHostTestApi::idleWaitSeconds(*sdl_);
    EXPECT_TRUE(wait == 0.01 || wait == 0.1) << wait;
}

TEST_F(DummyDriverTest, QuitEndsTheLoop)
{
    ASSERT_TRUE(SdlHostTestApi::pushWindowClose());
    EXPECT_FALSE(sdl_->processEvents(0));
}

// The signals that end a desktop program: each ends the loop as a closed window does, and wakes
// a loop asleep in the run loop's wait at once; after the loop one changes nothing (what runs
// after it finishes), and the host gives the old handler back when it goes.
class QuitSignalTest : public ui::testing::UiTest, public testing::WithParamInterface<int> { };

TEST_P(QuitSignalTest, ASignalEndsTheLoopAsAClosedWindowDoes)
{
    const int signal = GetParam();
    testsupport::ScopedDefaultSignal byDefault(signal);
    struct sigaction before { };
    ASSERT_EQ(::sigaction(signal, nullptr, &before), 0);
    {
        ScopedEnvironment env(
            std::map<std::string, std::optional<std::string>> { { "SDL_VIDEODRIVER", "dummy" } });
        SdlHost sdl(window, "test");
        ASSERT_TRUE(sdl.open());
        ASSERT_TRUE(sdl.processEvents(0));  // the first frame

        ASSERT_EQ(::raise(signal), 0);
        // The wait a window's loop sleeps in ends on the signal, not at its time-out.
        EXPECT_GE(foundation::RunLoop::main().runOnce(30), 1u);
        EXPECT_FALSE(sdl.processEvents(0));

        sdl.close();
        ASSERT_EQ(::raise(signal), 0);  // while the app ends: ignored, the process lives on
        (void)foundation::RunLoop::main().runOnce(30);
    }
    struct sigaction after { };
    ASSERT_EQ(::sigaction(signal, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A program started to outlive its terminal (nohup) keeps running when the terminal hangs up.
TEST_F(HostTest, AnIgnoredHangupStaysIgnored)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        ScopedEnvironment env(
            std::map<std::string, std::optional<std::string>> { { "SDL_VIDEODRIVER", "dummy" } });
        SdlHost sdl(window, "test");
        ASSERT_TRUE(sdl.open());
        ASSERT_TRUE(sdl.processEvents(0));
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_EQ(foundation::RunLoop::main().runOnce(0.2), 0u);
        EXPECT_TRUE(sdl.processEvents(0)) << "the loop goes on";
        struct sigaction during { };
        ASSERT_EQ(::sigaction(SIGHUP, nullptr, &during), 0);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
    }
    struct sigaction after { };
    ASSERT_EQ(::sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

INSTANTIATE_TEST_SUITE_P(
    , QuitSignalTest, testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
        return std::string(info.param == SIGTERM ? "Term" : info.param == SIGHUP ? "Hup" : "Int");
    });

}  // namespace
}  // namespace host
