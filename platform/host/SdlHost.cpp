// The SDL2 event loop. Each turn turns SDL's events into touches and keys, runs the main run
// loop's tasks, and draws only when a frame is wanted: the window's content version moved, an
// animation runs, or SDL asked for a redraw. Between turns the thread sleeps. On X11 it sleeps
// in the run loop's own wait, which a posted task (a completion, a timer) or the display
// watcher (input on the X connection) ends at once, so an idle window makes no wake-ups; other
// drivers wait in SDL's event wait with a time-out and look at the run loop after it. Frames
// come at most 60 a second, 30 while only a loop (a ticker) moves. The tree
// is drawn at scale 2 through cairo and copied into the window's own pixels (halved on a display
// at scale 1), only the rectangles that changed, one by one, which are also all that goes to the
// display. SDL
// reports the mouse in window coordinates, which map to points through the window's size.
#include "platform/host/SdlHost.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/internal/DisplayWatcher.h"
#include "platform/host/internal/FrameCopy.h"
#include "platform/host/internal/LostRelease.h"
#include "platform/host/internal/QuitSignals.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <strings.h>
#include <vector>

namespace host {
namespace {

constexpr double kScale = 2.0;
// Points a wheel notch scrolls, about three lines of text.
constexpr double kWheelStep = 40;
constexpr std::uint64_t kFrameMilliseconds = 16;  // about 60 frames a second
// A loop that runs for as long as its screen is shown (a ticker passing by) is drawn at 30
// frames a second: its text moves a couple of points a frame, which reads as smooth, and the
// window costs half of what 60 would.
constexpr std::uint64_t kLoopFrameMilliseconds = 33;
// How often motion with the finger down asks the display whether the button is still held.
constexpr std::uint64_t kLostReleaseCheckMilliseconds = 100;

// True when every view whose picture changes smoothly at `now` changes it through looping
// animations only (a repeat count of two or more). A view animation, a one-off slide or a
// view drawing its own animation moves at the full frame rate.
bool onlyLoopsMove(const ui::View& root, double now)
{
    bool any = false;
    std::vector<const ui::View*> stack { &root };
    while (!stack.empty()) {
        const ui::View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        for (const auto& sub : v->subviews())
            stack.push_back(sub.get());
        auto next = v->nextPictureChange(now);
        if (!next || *next > now)
            continue;
        if (v->isDrawingAnimated(now))
            return false;
        bool loops = false;
        for (const auto& [key, a] : v->animations()) {
            if (a.steps > 0 || now < a.beginTime || now >= a.endTime())
                continue;
            if (a.repeatCount < 2)
                return false;
            loops = true;
        }
        // Smooth without a running animation of its own: a view animation.
        if (!loops)
            return false;
        any = true;
    }
    return any;
}

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

std::string environment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// True when SDL_VIDEODRIVER (one name or a comma-separated list) names `driver`.
bool driverAskedFor(const std::string& driver)
{
    std::string wanted = environment("SDL_VIDEODRIVER");
    std::size_t start = 0;
    while (start <= wanted.size()) {
        std::size_t end = std::min(wanted.find(',', start), wanted.size());
        std::string item = wanted.substr(start, end - start);
        if (!item.empty() && ::strcasecmp(item.c_str(), driver.c_str()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Whom the user asked for, for messages: `":0" (DISPLAY)`.
std::string namedDisplay()
{
    std::string x = environment("DISPLAY"), wayland = environment("WAYLAND_DISPLAY");
    if (!x.empty())
        return "\"" + x + "\" (DISPLAY)";
    if (!wayland.empty())
        return "\"" + wayland + "\" (WAYLAND_DISPLAY)";
    return "that SDL_VIDEODRIVER chose";
}

// Without a display or a driver named there is nothing to open; said before SDL starts, whose
// probes would complain first (the Wayland one about XDG_RUNTIME_DIR).
std::string noDisplayNamed()
{
    if (environment("DISPLAY").empty() && environment("WAYLAND_DISPLAY").empty()
        && environment("SDL_VIDEODRIVER").empty())
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return {};
}

// With SDL's video started: why its driver cannot show a window, or empty. SDL takes the
// offscreen driver when no display answers, and a window there is never seen.
std::string invisibleDriverProblem()
{
    const char* current = SDL_GetCurrentVideoDriver();
    std::string driver = current ? current : "";
    if (driver != "offscreen" && driver != "dummy")
        return {};
    if (driverAskedFor(driver))
        return {};
    return "cannot open the display " + namedDisplay() + "; SDL would fall back to its invisible "
        + driver + " video driver";
}

}  // namespace

struct SdlHost::Sdl {
    ~Sdl()
    {
        if (!started)
            return;
        watcher.reset();  // before the connection it watches closes
        SDL_StopTextInput();
        window.reset();
        // Only what the host started: SDL_Quit() would also end the audio subsystem under the
        // sound thread that still uses it (device::AudioOutput), and hang joining its player.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool started = false;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<ui::ImageContext> frame;
    std::unique_ptr<internal::DisplayWatcher> watcher;  // null: poll SDL's queue instead
    bool surfaceFailureLogged = false;
};

std::string SdlHost::displayProblem()
{
    if (std::string none = noDisplayNamed(); !none.empty())
        return none;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("SDL video cannot start: ") + SDL_GetError();
    std::string problem = invisibleDriverProblem();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return problem;
}

void SdlHost::prepareSdl()
{
    // The events part, which the video and the audio parts both start: started here, once, it
    // is only counted when a window and a sound device start at once on two threads.
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
        foundation::logWarning("host.SDL", std::string("SDL's events: ") + SDL_GetError());
}

void SdlHost::releaseSdl()
{
    if (const Uint32 used = SDL_WasInit(SDL_INIT_EVERYTHING & ~SDL_INIT_EVENTS); used != 0) {
        foundation::logDebug(
            "host.SDL", "SDL's state is kept: parts still in use " + std::to_string(used));
        return;
    }
    SDL_Quit();
}

bool SdlHost::displayAvailable()
{
    std::string problem = displayProblem();
    if (!problem.empty())
        foundation::logError("host.SDL", problem);
    return problem.empty();
}

SdlHost::SdlHost(std::shared_ptr<ui::Window> window, std::string title)
    : window_(std::move(window))
    , title_(std::move(title))
{
    assert(window_ && "an SdlHost shows a window");
}

SdlHost::~SdlHost()
{
    close();
    quitSignals_.reset();  // before the mutex its handler takes
}

bool SdlHostTestApi::pushWindowClose()
{
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    return SDL_PushEvent(&quit) == 1;
}

bool SdlHostTestApi::pushWheel(const SdlHost& host, ui::Point at, float notches)
{
    if (!host.sdl_ || !host.sdl_->window)
        return false;
    // The inverse of pointForWindowPosition: the tree is scaled to fit the window, centred.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(host.sdl_->window.get(), &ww, &wh);
    ui::Size points = host.window_->bounds().size;
    double scale = points.width > 0 && points.height > 0
        ? std::min(ww / points.width, wh / points.height)
        : 1;
    SDL_Event e {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(host.sdl_->window.get());
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX
        = static_cast<Sint32>(std::lround(at.x * scale + (ww - points.width * scale) / 2));
    e.wheel.mouseY
        = static_cast<Sint32>(std::lround(at.y * scale + (wh - points.height * scale) / 2));
    return SDL_PushEvent(&e) == 1;
}

ui::Point SdlHost::pointForFramePosition(int x, int y, double scale)
{
    if (scale <= 0)
        return { double(x), double(y) };
    return { x / scale, y / scale };
}

ui::Point SdlHost::pointForWindowPosition(int x, int y, ui::Size windowSize, ui::Size points)
{
    if (points.width <= 0 || points.height <= 0)
        return { double(x), double(y) };
    double scale = std::min(windowSize.width / points.width, windowSize.height / points.height);
    double dx = (windowSize.width - points.width * scale) / 2;
    double dy = (windowSize.height - points.height * scale) / 2;
    ui::Point p = pointForFramePosition(x, y, scale);
    return { p.x - dx / scale, p.y - dy / scale };
}

std::uint32_t SdlHost::sdlWindowID() const
{
    return sdl_ && sdl_->window ? SDL_GetWindowID(sdl_->window.get()) : 0;
}

void SdlHost::catchQuitSignals()
{
    if (quitSignals_)
        return;
    quitSignals_ = internal::QuitSignals::start([this](int) {
        quitAsked_ = true;
        {
            std::lock_guard lock(eventsMutex_);
            if (eventsOpen_) {
                SDL_Event quit {};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
        // Ends a wait in the run loop (the display watcher's), which SDL's queue does not.
        foundation::RunLoop::main().post([] {});
    });
}

bool SdlHost::open()
{
    if (sdl_)
        return true;
    if (std::string none = noDisplayNamed(); !none.empty()) {
        foundation::logError("host.SDL", none);
        return false;
    }
    // A composition longer than 32 bytes (ten Chinese characters) arrives whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The click that brings the window forward also presses what is under the pointer, as in
    // other desktop programs; SDL would drop it (a row, a back button, a field then needs a
    // second click every time the user comes from another window).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The host catches the quit signals itself: SDL's handlers neither wake a loop asleep in
    // the run loop's wait nor take SIGHUP, which the session sends right after SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        foundation::logError("host.SDL", std::string("SDL_Init failed: ") + SDL_GetError());
        return false;
    }
    catchQuitSignals();
    auto s = std::make_unique<Sdl>();
    s->started = true;
    if (std::string problem = invisibleDriverProblem(); !problem.empty()) {
        foundation::logError("host.SDL", problem);
        return false;
    }
    ui::Size size = window_->bounds().size;
    // The X server's shared-memory image: a frame that changed a little sends only that part,
    // where a GL renderer would draw and present the whole window (in software under Xvfb).
    // An offscreen window is never seen: a GL renderer there would only load a software
    // rasteriser and its compiler to draw into memory.
    if (std::string driver = SDL_GetCurrentVideoDriver(); driver == "x11" || driver == "offscreen")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s->window.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        static_cast<int>(size.width), static_cast<int>(size.height),
        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE));
    if (!s->window) {
        foundation::logError("host.SDL", std::string("no window: ") + SDL_GetError());
        return false;
    }
    if (!SDL_GetWindowSurface(s->window.get())) {
        foundation::logError("host.SDL", std::string("no window surface: ") + SDL_GetError());
        return false;
    }
    SDL_StartTextInput();
    s->frame = std::make_unique<ui::ImageContext>(size, kScale);
    s->watcher = internal::DisplayWatcher::start(internal::displayConnectionOf(s->window.get()));
    sdl_ = std::move(s);
    closing_ = false;
    redrawAsked_ = true;
    mouseDown_ = false;
    {
        std::lock_guard lock(eventsMutex_);
        eventsOpen_ = true;
    }
    return true;
}

void SdlHost::close()
{
    {
        std::lock_guard lock(eventsMutex_);
        eventsOpen_ = false;
    }
    if (sdl_ && sdl_->frame && frames_ > 0)
        lastFrame_ = sdl_->frame->makeImage();
    sdl_.reset();
}

std::shared_ptr<ui::Image> SdlHost::lastFrame() const
{
    if (sdl_ && sdl_->frame && frames_ > 0)
        return sdl_->frame->makeImage();
    return lastFrame_;
}

double SdlHost::idleWaitSeconds() const
{
    // With the display watcher a posted task or input ends the wait, and timers post their
    // tasks, so nothing needs a time-out. Without it the loop must look at SDL's queue itself:
    // often while something happens, seldom once nothing has for a while, since each look costs
    // a round of system calls in SDL's event pump.
    constexpr double kActivePollSeconds = 0.01;
    constexpr double kIdlePollSeconds = 0.1;
    constexpr std::uint64_t kIdleAfterMilliseconds = 2000;
    if (sdl_ && sdl_->watcher)
        return HUGE_VAL;
    bool idle = SDL_GetTicks64() - lastActivityTicks_ > kIdleAfterMilliseconds;
    return idle ? kIdlePollSeconds : kActivePollSeconds;
}

bool SdlHost::run()
{
    if (!open())
        return false;
    for (;;) {
        if (sdl_->watcher && !sdl_->watcher->watching())
            sdl_->watcher.reset();
        if (!processEvents(idleWaitSeconds()))
            break;
    }
    close();
    return true;
}

bool SdlHost::quitWasAsked()
{
    if (quitAsked_ || closing_)
        return true;
    if (!sdl_)
        return false;
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

bool SdlHost::frameWanted() const
{
    return redrawAsked_ || window_->contentVersion() != drawnVersion_
        || !window_->damagedRects().empty() || secondsUntilAnimationChange() <= 0;
}

double SdlHost::secondsUntilAnimationChange() const
{
    if (!animating_)
        return HUGE_VAL;
    double now = foundation::Clock::shared()->monotonic();
    // The first change after the frame drawn last is the one owed.
    std::optional<double> next = window_->nextPictureChange(lastDrawNow_);
    // Nothing runs any more: the frame that shows it stopped is still owed.
    return next ? std::max(0.0, *next - now) : 0;
}

std::uint64_t SdlHost::frameInterval() const
{
    const bool onlyTheLoopMoved = onlyLoopsMove_ && !redrawAsked_
        && window_->contentVersion() == drawnVersion_ && window_->damagedRects().empty();
    return onlyTheLoopMoved ? kLoopFrameMilliseconds : kFrameMilliseconds;
}

bool SdlHost::processEvents(double maxWaitSeconds)
{
    assert(sdl_ && "processEvents() needs open()");
    if (!sdl_)
        return false;
    auto millisecondsUntilFrame = [this] {
        std::uint64_t now = SDL_GetTicks64(), due = lastDrawTicks_ + frameInterval();
        return frames_ == 0 || now >= due ? 0 : static_cast<int>(due - now);
    };
    // A stepped animation (a spinner's spokes) needs its next frame only at its next jump.
    auto millisecondsUntilWanted = [this, maxWaitSeconds] {
        double wait = std::min(maxWaitSeconds, secondsUntilAnimationChange());
        return static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, double(INT_MAX)));
    };
    int waitMs = frameWanted() ? millisecondsUntilFrame() : millisecondsUntilWanted();
    for (;;) {
        if (waitForWork(waitMs))
            lastActivityTicks_ = SDL_GetTicks64();
        if (quitAsked_.exchange(false))
            closing_ = true;  // its quit event may have come before the queue was open
        if (closing_)
            return false;
        if (!frameWanted())
            return true;
        waitMs = millisecondsUntilFrame();
        if (waitMs == 0) {
            draw();
            return !closing_;
        }
        // An event came before the frame is due: wait out the rest, still taking input.
    }
}

bool SdlHost::handleQueuedEvents()
{
    bool any = false;
    SDL_Event e;
    while (!closing_ && SDL_PollEvent(&e)) {
        handleEvent(&e);
        any = true;
    }
    return any;
}

bool SdlHost::waitForWork(int waitMs)
{
    auto& runLoop = foundation::RunLoop::main();
    if (internal::DisplayWatcher* watcher = sdl_->watcher.get()) {
        bool any = handleQueuedEvents();
        watcher->rearm();  // SDL has read the connection: report what arrives next
        any = runLoop.drain() > 0 || any;
        if (any || closing_ || waitMs == 0)
            return any;
        // Sleeps until a task is posted (the watcher posts one for input) or the time is up.
        any = runLoop.runOnce(waitMs / 1000.0) > 0;
        return handleQueuedEvents() || any;
    }
    bool any = false;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, waitMs)) {
        handleEvent(&e);
        any = true;
        handleQueuedEvents();
    }
    return runLoop.drain() > 0 || any;
}

void SdlHost::handleEvent(const void* event)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    // What the user does to the window is followed by a frame, since not every change it makes
    // goes through a setter that bumps the content version (plain fields such as a bar colour).
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT:
    case SDL_KEYDOWN:
        redrawAsked_ = true;
        break;
    default:
        break;
    }
    auto toPoint = [this](int x, int y) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(sdl_->window.get(), &ww, &wh);
        return pointForWindowPosition(x, y, { double(ww), double(wh) }, window_->bounds().size);
    };
    switch (e.type) {
    case SDL_QUIT:
        closing_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            mouseDown_ = true;
            window_->touchDown(0, toPoint(e.button.x, e.button.y));
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
            window_->pastePrimarySelection(toPoint(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        endPressWithoutRelease(false);
        if (mouseDown_)
            window_->touchMove(0, toPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
            mouseDown_ = false;
            window_->touchUp(0, toPoint(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEWHEEL: {
        // A notch moves the content kWheelStep points; a touchpad's fractions move it as far
        // as the fingers went. Positive y is away from the user: the content comes down.
        double sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        const ui::Point at = toPoint(e.wheel.mouseX, e.wheel.mouseY);
        // With Ctrl held the wheel is the desktop's pinch: away from the user zooms in.
        if ((SDL_GetModState() & KMOD_CTRL) != 0) {
            window_->zoomWheel(at, sign * e.wheel.preciseY);
            break;
        }
        ui::Point delta { sign * e.wheel.preciseX * kWheelStep,
            -sign * e.wheel.preciseY * kWheelStep };
        window_->scrollWheel(at, delta);
        break;
    }
    case SDL_TEXTINPUT:
        // Commits a composition, or is a key's text.
        window_->setComposition("");
        window_->typeText(e.text.text);
        break;
    case SDL_TEXTEDITING:
        window_->setComposition(e.edit.text);
        break;
    case SDL_TEXTEDITING_EXT:
        // A composition longer than SDL_TEXTEDITING carries; SDL owns the text.
        window_->setComposition(e.editExt.text ? e.editExt.text : "");
        SDL_free(e.editExt.text);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            redrawAsked_ = true;
            break;
        default:
            break;
        }
        // Another program's window came and went over this one: a press made before it may
        // have ended there. Focus and minimising leave the app active otherwise: a desktop has
        // no push service to deliver while the app is away, so it stays online as long as its
        // window is open.
        switch (e.window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            endPressWithoutRelease(true);
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        redrawAsked_ = true;
        break;
    case SDL_KEYDOWN:
        handleKey(e.key.keysym.sym, e.key.keysym.mod);
        break;
    default:
        break;
    }
}

void SdlHost::handleKey(std::int32_t key, std::uint16_t modifiers)
{
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool control = (modifiers & KMOD_CTRL) != 0;
    if (control) {
        // Letters by key name, so a layout's own letters for them still do this.
        switch (key) {
        case SDLK_a:
            window_->pressKey(ui::KeyCommand::SelectAll);
            break;
        case SDLK_c:
            window_->pressKey(ui::KeyCommand::Copy);
            break;
        case SDLK_x:
            window_->pressKey(ui::KeyCommand::Cut);
            break;
        case SDLK_v:
            window_->pressKey(ui::KeyCommand::Paste);
            break;
        default:
            break;
        }
        return;
    }
    switch (key) {
    case SDLK_BACKSPACE:
        window_->pressBackspace();
        break;
    case SDLK_DELETE:
        window_->pressKey(ui::KeyCommand::DeleteForward);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        window_->pressReturnKey();
        break;
    case SDLK_LEFT:
        window_->pressKey(ui::KeyCommand::MoveLeft, shift);
        break;
    case SDLK_RIGHT:
        window_->pressKey(ui::KeyCommand::MoveRight, shift);
        break;
    case SDLK_UP:
        window_->pressKey(ui::KeyCommand::MoveUp, shift);
        break;
    case SDLK_DOWN:
        window_->pressKey(ui::KeyCommand::MoveDown, shift);
        break;
    case SDLK_HOME:
        window_->pressKey(ui::KeyCommand::MoveToLineStart, shift);
        break;
    case SDLK_END:
        window_->pressKey(ui::KeyCommand::MoveToLineEnd, shift);
        break;
    case SDLK_TAB:
        window_->focusNextTextInput(shift);
        break;
    case SDLK_ESCAPE:
        window_->cancelEditing();
        break;
    default:
        break;
    }
}

void SdlHost::endPressWithoutRelease(bool always)
{
    if (!mouseDown_)
        return;
    const std::uint64_t now = SDL_GetTicks64();
    if (!always && now - lastReleaseCheckTicks_ < kLostReleaseCheckMilliseconds)
        return;
    lastReleaseCheckTicks_ = now;
    if (!internal::leftReleaseWasLost())
        return;
    // The finger did not come up here: what it pressed must not take the end of the next
    // click, nor follow the pointer meanwhile.
    mouseDown_ = false;
    window_->touchCancel(0);
    redrawAsked_ = true;
    if (!internal::sendLostLeftRelease(sdl_->window.get()))
        foundation::logWarning("host.SDL", "a lost button release could not be handed to SDL");
    foundation::logInfo("host.SDL", "a press whose release went to another window was cancelled");
}

void SdlHost::placeInputMethod()
{
    std::optional<ui::Rect> caret = window_->inputMethodRect();
    if (!caret) {
        inputRect_.reset();
        return;
    }
    // Window coordinates are the frame's points scaled to the window's size, letterboxed.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(sdl_->window.get(), &ww, &wh);
    ui::Size size = window_->bounds().size;
    double scale = std::min(ww / size.width, wh / size.height);
    double dx = (ww - size.width * scale) / 2, dy = (wh - size.height * scale) / 2;
    SDL_Rect r { static_cast<int>(std::lround(dx + caret->x() * scale)),
        static_cast<int>(std::lround(dy + caret->y() * scale)),
        std::max(1, static_cast<int>(std::lround(caret->width() * scale))),
        std::max(1, static_cast<int>(std::lround(caret->height() * scale))) };
    ui::Rect placed { double(r.x), double(r.y), double(r.w), double(r.h) };
    if (inputRect_ && *inputRect_ == placed)
        return;
    inputRect_ = placed;
    SDL_SetTextInputRect(&r);
}

void SdlHost::present(const std::vector<internal::PixelRect>& rects, bool whole)
{
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window.get());
    auto failed = [this](const char* what) {
        if (!sdl_->surfaceFailureLogged)
            foundation::logError("host.SDL", std::string(what) + SDL_GetError());
        sdl_->surfaceFailureLogged = true;
    };
    if (!surface)
        return failed("no window surface: ");
    const ui::Image& drawn = sdl_->frame->bitmap();
    const int fw = drawn.pixelWidth(), fh = drawn.pixelHeight();
    int factor = 0;
    if (surface->w == fw && surface->h == fh)
        factor = 1;
    else if (surface->w * 2 == fw && surface->h * 2 == fh)
        factor = 2;
    const bool direct = factor != 0 && surface->format->BytesPerPixel == 4
        && surface->format->Rmask == 0x00FF0000 && surface->format->Gmask == 0x0000FF00
        && surface->format->Bmask == 0x000000FF;
    if (direct) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return failed("cannot lock the window surface: ");
        internal::PixelBuffer from { const_cast<std::uint8_t*>(drawn.pixels()), fw, fh,
            drawn.stride() };
        internal::PixelBuffer to { static_cast<std::uint8_t*>(surface->pixels), surface->w,
            surface->h, surface->pitch };
        std::vector<SDL_Rect> sent;
        sent.reserve(rects.size());
        for (const internal::PixelRect& r : rects) {
            internal::PixelRect done = internal::copyFramePixels(from, to, r, factor);
            if (done.width > 0 && done.height > 0)
                sent.push_back({ done.x, done.y, done.width, done.height });
        }
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        int result = whole ? SDL_UpdateWindowSurface(sdl_->window.get())
            : sent.empty() ? 0
                           : SDL_UpdateWindowSurfaceRects(
                               sdl_->window.get(), sent.data(), static_cast<int>(sent.size()));
        if (result != 0)
            failed("window update failed: ");
        return;
    }
    // A window the user resized (or an unusual pixel format): the whole frame, scaled to fit
    // and centred, with black bars beside it.
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> source(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(drawn.pixels()), fw, fh, 32,
            drawn.stride(), SDL_PIXELFORMAT_ARGB8888),
        SDL_FreeSurface);
    if (!source)
        return failed("no frame surface: ");
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    double scale = std::min(double(surface->w) / fw, double(surface->h) / fh);
    int w = static_cast<int>(std::lround(fw * scale)),
        h = static_cast<int>(std::lround(fh * scale));
    SDL_Rect place { (surface->w - w) / 2, (surface->h - h) / 2, w, h };
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (SDL_BlitScaled(source.get(), nullptr, surface, &place) != 0
        || SDL_UpdateWindowSurface(sdl_->window.get()) != 0)
        failed("window update failed: ");
}

void SdlHost::draw()
{
    // Layout first: it may move views, and those changes belong to this frame.
    window_->layoutIfNeeded();
    unsigned long version = window_->contentVersion();
    double now = foundation::Clock::shared()->monotonic();
    ui::ImageContext& frame = *sdl_->frame;
    const ui::Image& bitmap = frame.bitmap();
    // A frame that only moves animations draws again just what they cover, then and now, and
    // the damaged rectangles: each on its own, so that a banner at the top and a ticker at the
    // bottom do not draw the whole list between them.
    const bool whole = frames_ == 0 || redrawAsked_ || version != drawnVersion_;
    std::vector<ui::Rect> areas;
    if (whole) {
        areas.push_back(window_->bounds());
    } else {
        areas = window_->animatedRects(lastDrawNow_, now);
        for (const ui::Rect& damaged : window_->damagedRects())
            ui::addDisjointRect(areas, damaged);
    }
    window_->clearDamage();
    const int pw = bitmap.pixelWidth(), ph = bitmap.pixelHeight();
    std::vector<internal::PixelRect> pixels;
    lastDrawnRects_.clear();
    std::optional<ui::Rect> drawnArea;
    for (const ui::Rect& area : areas) {
        int x0 = std::clamp(static_cast<int>(std::floor(area.minX() * kScale)), 0, pw);
        int y0 = std::clamp(static_cast<int>(std::floor(area.minY() * kScale)), 0, ph);
        int x1 = std::clamp(static_cast<int>(std::ceil(area.maxX() * kScale)), 0, pw);
        int y1 = std::clamp(static_cast<int>(std::ceil(area.maxY() * kScale)), 0, ph);
        if (whole) {
            x0 = y0 = 0;
            x1 = pw;
            y1 = ph;
        }
        if (x1 <= x0 || y1 <= y0)
            continue;
        const internal::PixelRect p { x0, y0, x1 - x0, y1 - y0 };
        const ui::Rect points { p.x / kScale, p.y / kScale, p.width / kScale, p.height / kScale };
        pixels.push_back(p);
        lastDrawnRects_.push_back(points);
        drawnArea = drawnArea ? drawnArea->unionWith(points) : points;
        pixelsDrawn_ += static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height);
        ui::GraphicsContext& g = frame.context();
        g.save();
        if (!whole)
            g.clipToRect(points);
        g.clear();
        ui::Renderer::render(*window_, g, now);
        g.restore();
    }
    lastDrawnArea_ = drawnArea.value_or(ui::Rect {});
    if (!pixels.empty())
        present(pixels, whole);
    lastDrawNow_ = now;
    drawnVersion_ = version;
    redrawAsked_ = false;
    animating_ = window_->hasAnimationsRunning(now);
    onlyLoopsMove_ = animating_ && onlyLoopsMove(*window_, now);
    lastDrawTicks_ = lastActivityTicks_ = SDL_GetTicks64();
    ++frames_;
    placeInputMethod();
    if (frameHook_ && !frameHook_(frames_))
        closing_ = true;
}

}  // namespace host
