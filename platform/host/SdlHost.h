// Shows a window's tree in an SDL2 window and feeds it input: the left mouse button is one
// finger (press, drag, release), also the press that gives the window the focus, and a press
// whose release went to another program's window is cancelled once the display says the
// button is up (as a phone cancels touches when a system alert comes); the middle
// button pastes the primary selection into the text input under it; typed text, an input
// method's composition and the editing keys (arrows, Home/End, Backspace/Delete, Return,
// Ctrl+A/C/X/V) go to the first responder, Tab and Shift+Tab move between a screen's text inputs
// and Esc ends editing.
// The tree is drawn only when it changed (its window's content version moved), while an
// animation runs, or after the system asked for a redraw (expose, resize), at most 60 times a
// second; a frame that only moves animations or redraws a damaged area (a caret's blink) draws
// again, and sends to the display, only the rectangles they cover, each on its own where they
// lie apart (a banner at the top and a ticker at the bottom). An idle window sleeps until input
// or a posted task arrives. While a host has a window open (or from catchQuitSignals() on),
// SIGINT, SIGTERM and SIGHUP end its loop as closing the window does (and do nothing more until
// the host is destroyed, so that what runs after the loop can finish). Main thread only.
#pragma once

#include "platform/host/internal/FrameCopy.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace internal {
class QuitSignals;
}

class SdlHost {
public:
    // Why no visible window can be opened here; empty when one can. SDL falls back to its
    // invisible offscreen driver when the display named by DISPLAY cannot be opened: that
    // counts as no display, unless SDL_VIDEODRIVER asks for the offscreen or dummy driver.
    [[nodiscard]] static std::string displayProblem();
    // True when displayProblem() is empty; logs the problem otherwise.
    [[nodiscard]] static bool displayAvailable();
    // Starts SDL's events part on the main thread, before threads of ours start, for the
    // process: a window opening while a sound device opens on the audio thread would otherwise
    // start it twice at once and lose one start's state (SDL takes no lock there).
    static void prepareSdl();
    // Frees what SDL keeps for the process once no part of it is in use any more (the end of a
    // run: after the host closed and the sound outputs ended). Main thread; does nothing while a
    // subsystem other than prepareSdl()'s is still started.
    static void releaseSdl();

    explicit SdlHost(std::shared_ptr<ui::Window> window, std::string title = "Orbalt");
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // From now on SIGINT, SIGTERM and SIGHUP end the loop at its first turn instead of the
    // process, also before the window opens (a quit while the app still starts). open() does
    // it too.
    void catchQuitSignals();
    // Opens the window; false (logged) when it cannot be shown.
    bool open();
    // Waits at most `maxWaitSeconds` for input, handles every queued event, runs the main run
    // loop's tasks and draws when a frame is needed and due (it waits for that rather than
    // returning with a frame owed). False once the window was closed or the frame hook said
    // stop. Needs open().
    bool processEvents(double maxWaitSeconds);
    // Closes the window (also done by the destructor).
    void close();
    // open(), then processEvents() until the window is closed; false when it could not open.
    bool run();
    // Whether the user asked to quit and the loop has not ended for it yet: a quit signal came
    // (from catchQuitSignals() on) or the window's close waits in SDL's queue. For work that
    // waits inside one of the loop's turns (a nested run of the run loop), so that it can stop
    // waiting; reads what the display sent into SDL's queue, where the loop finds it. Main thread.
    [[nodiscard]] bool quitWasAsked();

    // Called after each presented frame with its number (from 1); returning false ends run().
    void setFrameHook(std::function<bool(int frame)> hook) { frameHook_ = std::move(hook); }
    // A copy of the last frame drawn (scale 2), null before the first.
    [[nodiscard]] std::shared_ptr<ui::Image> lastFrame() const;
    [[nodiscard]] int framesDrawn() const { return frames_; }
    // The part of the window (points) the last frame drew again; all of it for a full frame.
    [[nodiscard]] ui::Rect lastDrawnArea() const { return lastDrawnArea_; }
    // The rectangles (points) the last frame drew, one by one; around them lastDrawnArea().
    [[nodiscard]] const std::vector<ui::Rect>& lastDrawnRects() const { return lastDrawnRects_; }
    // Frame pixels (scale 2) drawn since open(), every frame's rectangles added up.
    [[nodiscard]] std::uint64_t pixelsDrawn() const { return pixelsDrawn_; }
    // SDL's id of the open window (events carry it), 0 when closed.
    [[nodiscard]] std::uint32_t sdlWindowID() const;

    // The drawn frame's pixel (x, y), which is where SDL reports the mouse once the renderer's
    // logical size is the frame, as a point of the tree drawn at `scale`.
    [[nodiscard]] static ui::Point pointForFramePosition(int x, int y, double scale);
    // Window position (x, y) as a point of a tree of size `points` shown scaled to fit a window
    // of `windowSize`, centred.
    [[nodiscard]] static ui::Point pointForWindowPosition(
        int x, int y, ui::Size windowSize, ui::Size points);

private:
    friend class SdlHostTestApi;
    struct Sdl;
    // How long run() lets one turn wait for input when nothing else is owed: no limit while the
    // display watcher wakes the loop, a short poll without it.
    [[nodiscard]] double idleWaitSeconds() const;
    // Waits at most `waitMs` for input or a posted task, handles what came and runs the run
    // loop's tasks; true when anything was handled or run.
    bool waitForWork(int waitMs);
    bool handleQueuedEvents();
    void handleEvent(const void* event);
    // A key press: editing keys, Tab, Esc and the Ctrl shortcuts (SDL key code and modifiers).
    void handleKey(std::int32_t key, std::uint16_t modifiers);
    // Tells the input method where the caret is, so its candidates show beside it.
    void placeInputMethod();
    // While a finger is down: when the display says the left button is up although no release
    // came, cancels the touch and hands SDL the release it missed. Asked at the window's
    // crossing, focus and exposure events (`always`) and, at most every kLostReleaseCheck
    // milliseconds, on motion; each asking is a round trip to the display.
    void endPressWithoutRelease(bool always);
    [[nodiscard]] bool frameWanted() const;
    // Clock seconds until a running animation changes the picture drawn last (0: it has);
    // huge when none runs.
    [[nodiscard]] double secondsUntilAnimationChange() const;
    // The shortest time between two frames now: kFrameMilliseconds, or kLoopFrameMilliseconds
    // when all that moves is a loop and nothing else changed.
    [[nodiscard]] std::uint64_t frameInterval() const;
    void draw();
    // Shows these rectangles of frame pixels in the window; `whole` for a full frame.
    void present(const std::vector<internal::PixelRect>& rects, bool whole);

    std::shared_ptr<ui::Window> window_;
    std::string title_;
    std::function<bool(int)> frameHook_;
    std::shared_ptr<ui::Image> lastFrame_;
    std::unique_ptr<Sdl> sdl_;
    bool mouseDown_ = false;
    std::uint64_t lastReleaseCheckTicks_ = 0;
    bool closing_ = false;
    // Set by the system (expose, resize, shown); the tree's own changes are versioned.
    bool redrawAsked_ = true;
    bool animating_ = false;
    // Every animation that moves smoothly loops (a ticker): its frames come at the loop rate.
    bool onlyLoopsMove_ = false;
    unsigned long drawnVersion_ = 0;
    std::uint64_t lastDrawTicks_ = 0;
    double lastDrawNow_ = 0;  // the clock's monotonic time the last frame showed
    std::uint64_t lastActivityTicks_ = 0;  // input handled, a task run or a frame drawn
    int frames_ = 0;
    ui::Rect lastDrawnArea_;
    std::vector<ui::Rect> lastDrawnRects_;
    std::uint64_t pixelsDrawn_ = 0;
    std::optional<ui::Rect> inputRect_;  // where the input method was told the caret is
    // A quit signal's helper thread pushes its quit event only while SDL's queue is open.
    std::mutex eventsMutex_;
    bool eventsOpen_ = false;
    // A quit signal came (the loop ends at its next turn); caught from before the window shows,
    // so that a quit as soon as it is seen is a quit, not a death by the signal.
    std::atomic<bool> quitAsked_ { false };
    std::unique_ptr<internal::QuitSignals> quitSignals_;
};

// Input for tests of what runs a window.
class SdlHostTestApi {
public:
    // Queues the quit event SDL sends when the window manager closes the last window.
    static bool pushWindowClose();
    // Queues a wheel turn of `notches` (positive away from the user; fractions as a touchpad
    // sends them) with the pointer over `at`, a point of the host's tree, as SDL posts it.
    // False when the host has no open window.
    static bool pushWheel(const SdlHost& host, ui::Point at, float notches);
    // The longest wait run() would ask of `host`'s next turn (HUGE_VAL: no limit).
    static double idleWaitSeconds(const SdlHost& host) { return host.idleWaitSeconds(); }
    // The shortest time between `host`'s frames now, in milliseconds.
    static std::uint64_t frameInterval(const SdlHost& host) { return host.frameInterval(); }
};

}  // namespace host
