// The mouse buttons in the window. A click on the window while another window has the focus:
// the click that brings the window forward also presses what is under the pointer. On a real X
// display (a private Xvfb) the test itself plays the window manager: it gives the app's window
// the focus as the button goes down, which is when SDL drops such a click unless it is told to
// let it through; and it takes the app's window away under a pressed button while another
// program's window takes the release. The middle button pastes the primary selection into the
// field under it.
#include "platform/host/SdlHost.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Xvfb.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, True, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace host {
namespace {

// Sets environment variables for the test's life and puts the old values back.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1)
                       : ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class FocusClickThroughTest : public ui::testing::UiTest {
protected:
    // A button and, beside it, a second one whose click ends each wait: events are handled in
    // order, so once it has been pressed everything before it has been handled too.
    void addButtons()
    {
        button = std::make_shared<ui::Button>(ui::Rect { 100, 100, 175, 60 });
        button->setTitle("返回");
        button->addAction([this](ui::Control&) { ++pressed; }, ui::ControlEvent::TouchUpInside);
        window->addSubview(button);
        marker = std::make_shared<ui::Button>(ui::Rect { 100, 400, 175, 60 });
        marker->addAction([this](ui::Control&) { ++markers; }, ui::ControlEvent::TouchUpInside);
        window->addSubview(marker);
    }

    Environment env;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::Button> marker;
    int pressed = 0;
    int markers = 0;
};

void pushButton(std::uint32_t windowID, Uint32 type, int x, int y)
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

TEST_F(FocusClickThroughTest, AWindowWithoutFocusTakesItsFirstClick)
{
    env.set("SDL_VIDEODRIVER", "dummy");
    addButtons();
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, SDL_FALSE))
        << "SDL drops the click that focuses the window unless told otherwise";

    SDL_Event lost {};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = sdl.sdlWindowID();
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    ASSERT_TRUE(sdl.processEvents(0));
    pushButton(sdl.sdlWindowID(), SDL_MOUSEBUTTONDOWN, 150, 130);
    pushButton(sdl.sdlWindowID(), SDL_MOUSEBUTTONUP, 150, 130);
    ASSERT_TRUE(sdl.processEvents(0));  // takes every queued event
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(FocusClickThroughTest, TheMiddleButtonPastesThePrimarySelectionWhereItClicks)
{
    env.set("SDL_VIDEODRIVER", "dummy");
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
    ui::TextClipboard::setShared(nullptr);
    auto field = std::make_shared<ui::TextField>(ui::Rect { 10, 100, 300, 30 });
    field->font = ui::Font::system(10);
    field->setText("abcdef");
    window->addSubview(field);
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ui::TextClipboard::shared().setPrimaryText("选中");

    struct Click {
        const char* name;
        Uint8 button;
        int x, y;
        const char* text;
    };
    // In order: each click starts from what the one before left.
    for (Click c : { Click { "MiddleBetweenBAndC", SDL_BUTTON_MIDDLE, 31, 115, "ab选中cdef" },
             Click { "MiddleBesideTheField", SDL_BUTTON_MIDDLE, 31, 300, "ab选中cdef" },
             Click { "RightPastesNothing", SDL_BUTTON_RIGHT, 31, 115, "ab选中cdef" },
             Click { "MiddleAtTheStart", SDL_BUTTON_MIDDLE, 11, 115, "选中ab选中cdef" } }) {
        SCOPED_TRACE(c.name);
        for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
            SDL_Event e {};
            e.type = type;
            e.button.windowID = sdl.sdlWindowID();
            e.button.button = c.button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = c.x;
            e.button.y = c.y;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        ASSERT_TRUE(sdl.processEvents(0));
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(window->activeTouchCount(), 0u) << "only the left button is a finger";
    }
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->selectedRange(), (foundation::TextRange { 2, 0 }));
    EXPECT_EQ(ui::TextClipboard::shared().text(), std::nullopt);
    ui::TextClipboard::setShared(nullptr);
}

// The window manager's part, from a connection of the test's own: focus moves to the app's
// window right before the press, as a click-to-focus manager does it.
class XvfbFocusClickThroughTest : public FocusClickThroughTest {
protected:
    void SetUp() override
    {
        FocusClickThroughTest::SetUp();
        std::string why;
        xvfb_ = testsupport::Xvfb::start(&why);
        if (!xvfb_ && why == "Xvfb is not installed")
            GTEST_SKIP() << why;
        ASSERT_TRUE(xvfb_) << why;
        env.set("DISPLAY", xvfb_->display().c_str());
        env.set("WAYLAND_DISPLAY", nullptr);
        env.set("SDL_VIDEODRIVER", nullptr);
        display_ = XOpenDisplay(xvfb_->display().c_str());
        ASSERT_TRUE(display_);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor));
    }
    void TearDown() override
    {
        if (display_)
            XCloseDisplay(display_);
        xvfb_.reset();
        FocusClickThroughTest::TearDown();
    }

    // The X window behind SDL's window `id`.
    static ::Window xWindowOf(std::uint32_t id)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w || SDL_GetWindowWMInfo(w, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
            return 0;
        return info.info.x11.window;
    }

    // The pointer moved to `p` (points of the tree, which the window shows at its own size).
    void pointTo(::Window target, ui::Point p)
    {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, target, DefaultRootWindow(display_), int(p.x), int(p.y),
            &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    }
    // A click at `p`.
    void click(::Window target, ui::Point p)
    {
        pointTo(target, p);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }
    // Runs the host's turns until `done` or 5 s of turns; false when it did not come.
    template <typename Done> [[nodiscard]] bool pumpUntil(SdlHost& sdl, Done done)
    {
        XSync(display_, False);
        for (int i = 0; i < 500 && !done(); ++i) {
            if (!sdl.processEvents(0.01))
                return false;
        }
        return done();
    }

    std::optional<testsupport::Xvfb> xvfb_;
    Display* display_ = nullptr;
};

TEST_F(XvfbFocusClickThroughTest, TheClickThatFocusesTheWindowPressesTheButton)
{
    addButtons();
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ::Window app = xWindowOf(sdl.sdlWindowID());
    ASSERT_NE(app, 0u);
    ASSERT_TRUE(sdl.processEvents(0.1));

    // Another program's window has the focus.
    ::Window other
        = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 20, 20, 0, 0, 0);
    XMapWindow(display_, other);
    XSync(display_, False);
    XSetInputFocus(display_, other, RevertToParent, CurrentTime);
    XSync(display_, False);
    for (int i = 0; i < 200
         && (SDL_GetWindowFlags(SDL_GetWindowFromID(sdl.sdlWindowID())) & SDL_WINDOW_INPUT_FOCUS);
         ++i)
        ASSERT_TRUE(sdl.processEvents(0.01));
    ASSERT_FALSE(
        SDL_GetWindowFlags(SDL_GetWindowFromID(sdl.sdlWindowID())) & SDL_WINDOW_INPUT_FOCUS);

    // The user clicks the button: the manager hands the window the focus as the button goes
    // down. Then a plain click on the marker.
    XSetInputFocus(display_, app, RevertToParent, CurrentTime);
    click(app, button->frame().center());
    click(app, marker->frame().center());
    XSync(display_, False);
    for (int i = 0; i < 500 && markers == 0; ++i)
        ASSERT_TRUE(sdl.processEvents(0.01));
    ASSERT_EQ(markers, 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(window->activeTouchCount(), 0u);
    XDestroyWindow(display_, other);
    XSync(display_, False);
}

// A press whose release the app never hears: a dialog of another program takes the pointer while
// the button is down (a compositor's modal prompt, the desktop's unlock dialog) and the button
// comes up over it. Here the test, as the window manager, takes the app's frame off the screen
// under the pressed button (X then ends the app's hold on the pointer) and the release lands on
// the dialog. When the app's window is back, the touch that began before the dialog must not
// follow the pointer, nor end on the next click, and the next click must press what it is on:
// SDL, which still holds the button down, would swallow that press.
TEST_F(XvfbFocusClickThroughTest, APressWhoseReleaseAnotherWindowTookEndsBeforeTheNextClick)
{
    addButtons();
    auto tab = std::make_shared<ui::Button>(ui::Rect { 200, 600, 100, 50 });
    int tabs = 0;
    tab->addAction([&tabs](ui::Control&) { ++tabs; }, ui::ControlEvent::TouchUpInside);
    window->addSubview(tab);
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ::Window app = xWindowOf(sdl.sdlWindowID());
    ASSERT_NE(app, 0u);
    const ::Window root = DefaultRootWindow(display_);
    ::Window frame = XCreateSimpleWindow(display_, root, 0, 0, 375, 667, 0, 0, 0);
    XReparentWindow(display_, app, frame, 0, 0);
    XMapWindow(display_, frame);
    XSync(display_, False);
    ASSERT_TRUE(sdl.processEvents(0.1));

    // The finger goes down on the button (a chat row, say).
    pointTo(app, button->frame().center());
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    ASSERT_TRUE(pumpUntil(sdl, [&] { return window->activeTouchCount() == 1; }));

    // The dialog comes, the button comes up on it, the dialog goes.
    XUnmapWindow(display_, frame);
    ::Window dialog = XCreateSimpleWindow(display_, root, 50, 200, 275, 150, 0, 0, 0);
    XSelectInput(display_, dialog, ButtonPressMask | ButtonReleaseMask);
    XMapRaised(display_, dialog);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    XDestroyWindow(display_, dialog);
    XMapWindow(display_, frame);
    XSync(display_, False);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(sdl.processEvents(0.01));

    // The pointer, no button held, crosses the window to the tab bar: nothing is dragged.
    for (double y = 200; y <= 600; y += 50) {
        pointTo(app, { 250, y });
        XSync(display_, False);
        ASSERT_TRUE(sdl.processEvents(0.01));
    }
    EXPECT_EQ(window->activeTouchCount(), 0u) << "the touch of the lost release still moves";

    // A click on the tab, then one on the marker, which ends the wait.
    click(app, tab->frame().center());
    click(app, marker->frame().center());
    ASSERT_TRUE(pumpUntil(sdl, [&] { return markers == 1; }));
    EXPECT_EQ(tabs, 1) << "the first click after the dialog was lost";
    EXPECT_EQ(pressed, 0) << "the click landed on the button of the press before the dialog";
    EXPECT_EQ(window->activeTouchCount(), 0u);
    // The frame goes with the test's connection, after the app's window.
}

// A press held while the pointer leaves the window and comes back is one touch to its end: the
// window's crossing events ask the display, which says the button is still down.
TEST_F(XvfbFocusClickThroughTest, APressHeldAcrossTheWindowsEdgeStaysOneTouch)
{
    addButtons();
    SdlHost sdl(window, "test");
    ASSERT_TRUE(sdl.open());
    ::Window app = xWindowOf(sdl.sdlWindowID());
    ASSERT_NE(app, 0u);
    ASSERT_TRUE(sdl.processEvents(0.1));

    pointTo(app, button->frame().center());
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    ASSERT_TRUE(pumpUntil(sdl, [&] { return window->activeTouchCount() == 1; }));
    for (ui::Point p : { ui::Point { -40, 130 }, ui::Point { -40, 300 }, ui::Point { 150, 130 } }) {
        pointTo(app, p);
        XSync(display_, False);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(sdl.processEvents(0.01));
        EXPECT_EQ(window->activeTouchCount(), 1u) << "the touch ended at " << p.x << "," << p.y;
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    ASSERT_TRUE(pumpUntil(sdl, [&] { return pressed == 1; }));
    EXPECT_EQ(window->activeTouchCount(), 0u);
    click(app, marker->frame().center());
    ASSERT_TRUE(pumpUntil(sdl, [&] { return markers == 1; }));
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace host
