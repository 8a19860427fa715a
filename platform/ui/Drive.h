// Drive helpers: what a user does, for tests and the headless host. Taps and swipes go through
// the window's touch entry, so hit testing, gestures and controls all take part.
#pragma once

#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class PickerView;
}  // namespace ui

namespace ui::drive {

// The window `view` is in, or null.
[[nodiscard]] Window* windowOf(const View& view);
// True when the view and all its ancestors are shown (not hidden, alpha above zero) in a window.
[[nodiscard]] bool isShown(const View& view);

// Touches down and up at `p` (window coordinates).
void tapAt(Window& window, Point p, int touches = 1);
// Taps the centre of `view`. False when it is not shown or something else is on top there.
bool tap(View& view);
// Taps the first shown button (buttons of bars and alerts too) titled `title` under `root`.
bool tapButton(View& root, const std::string& title);
// Types into the window's first responder; false when nothing takes text.
bool typeText(Window& window, const std::string& text);
// Drags one finger from `from` to `to` in `steps` moves.
void swipe(Window& window, Point from, Point to, int steps = 6);
// Drags one finger from `from` to `to` in `steps` even moves spread over `seconds` of clock
// time (needs a TestClock installed), then lifts it: a flick with velocity when quick.
void drag(Window& window, Point from, Point to, double seconds, int steps = 6);
// Two fingers centred on `centre`, `fromSpread` apart horizontally, move to `toSpread` apart in
// `steps` moves and lift.
void pinch(Window& window, Point centre, double fromSpread, double toSpread, int steps = 6);
// Holds a finger at `p` for `seconds` of clock time (needs a TestClock installed).
void longPress(Window& window, Point p, double seconds);
// Advances the installed TestClock; false when the clock is not a TestClock.
bool advance(double seconds);

// Finding views (depth first, back to front) ----
[[nodiscard]] std::vector<std::shared_ptr<View>> findAll(View& root, const std::string& className);
[[nodiscard]] std::shared_ptr<View> find(View& root, const std::string& className);
template <class T> [[nodiscard]] std::vector<std::shared_ptr<T>> findAllOf(View& root)
{
    std::vector<std::shared_ptr<T>> out;
    std::vector<View*> stack { &root };
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (auto t = std::dynamic_pointer_cast<T>(v->shared_from_this()))
            out.push_back(t);
        const auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}
template <class T> [[nodiscard]] std::shared_ptr<T> findOf(View& root)
{
    auto all = findAllOf<T>(root);
    return all.empty() ? nullptr : all.front();
}
// Labels, buttons (current title), text fields and text views whose text is `text`.
[[nodiscard]] std::vector<std::shared_ptr<View>> findByText(View& root, const std::string& text);
// Like findByText but only views that are shown.
[[nodiscard]] std::shared_ptr<View> findShownByText(View& root, const std::string& text);
[[nodiscard]] std::shared_ptr<View> findByTag(View& root, long tag);
// The text a view shows (label text, button title, field text), empty for others.
[[nodiscard]] std::string textOf(const View& view);
// Every shown text under `root`, in drawing order (for assertions on a whole screen).
[[nodiscard]] std::vector<std::string> shownTexts(View& root);

// Pickers ----
// Drags wheel `component` of `picker` by `rows` row heights through the centre band (positive
// rows move on towards later rows) over `seconds` of clock time, then lifts the finger. With
// 0 seconds the finger lets go without speed, so the wheel snaps from where the drag ended.
// False when the picker is not shown or has no such wheel.
bool dragPicker(PickerView& picker, long component, double rows, double seconds = 0);

}  // namespace ui::drive
