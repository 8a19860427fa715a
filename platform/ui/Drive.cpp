// Drive helpers. A tap is touch down and up at one point with no clock time in between; a
// long press holds the touch while the TestClock runs.
#include "platform/ui/Drive.h"

#include "platform/foundation/TestClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

namespace ui::drive {

Window* windowOf(const View& view)
{
    return view.window();
}

// Climbs from the view to its window, testing the window too. Each alpha is judged alone, not
// multiplied with its ancestors'. A view whose chain ends without a window is not shown.
bool isShown(const View& view)
{
    for (const View* v = &view; v; v = v->superviewPtr()) {
        if (v->isHidden() || v->alpha() <= 0.001)
            return false;
        if (dynamic_cast<const Window*>(v))
            return true;
    }
    return false;
}

// All fingers go down before the first one lifts, so they are held together. They sit 10 apart to
// the right of the point: three touches at x = 100 land on 100, 110 and 120.
void tapAt(Window& window, Point p, int touches)
{
    for (int i = 0; i < touches; ++i)
        window.touchDown(i, { p.x + i * 10, p.y });
    for (int i = 0; i < touches; ++i)
        window.touchUp(i, { p.x + i * 10, p.y });
}

bool tap(View& view)
{
    Window* w = view.window();
    if (!w || !isShown(view))
        return false;
    // Pending layout has to run first, or the centre would be taken from old frames.
    w->layoutIfNeeded();
    Point c = view.convertPointTo(view.bounds().center(), nullptr);
    auto hit = w->hitTest(c);
    // A hit inside the view counts, and so does a hit on one of its ancestors, as when the view
    // itself takes no touches. A hit on an unrelated view, such as a sibling covering it, fails
    // the tap.
    if (!hit
        || !(hit.get() == &view || hit->isDescendantOf(&view) || view.isDescendantOf(hit.get())))
        return false;
    tapAt(*w, c);
    return true;
}

bool tapButton(View& root, const std::string& title)
{
    if (Window* w = root.window())
        w->layoutIfNeeded();
    // Matching the normal title as well finds a button whose current state shows a different one.
    // The first shown match only proves that one exists; the tap goes to the last.
    for (auto& b : findAllOf<Button>(root)) {
        if (b->currentTitle() != title && b->titleForState(ControlState::Normal) != title)
            continue;
        if (!isShown(*b))
            continue;
        // Prefer the topmost one: alerts and sheets are added last.
        auto all = findAllOf<Button>(root);
        std::shared_ptr<Button> last;
        for (auto& x : all)
            if ((x->currentTitle() == title || x->titleForState(ControlState::Normal) == title)
                && isShown(*x))
                last = x;
        // Not null, since b itself passed the same tests. If this button is covered the result is
        // false, and no other match is tried.
        return tap(*last);
    }
    return false;
}

bool typeText(Window& window, const std::string& text)
{
    return window.typeText(text);
}

// No clock time passes between the moves. The last step has t = 1, so the finger is already at the
// end point when it lifts.
void swipe(Window& window, Point from, Point to, int steps)
{
    steps = std::max(1, steps);
    window.touchDown(0, from);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        window.touchMove(0, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    window.touchUp(0, to);
}

void drag(Window& window, Point from, Point to, double seconds, int steps)
{
    steps = std::max(1, steps);
    window.touchDown(0, from);
    for (int i = 1; i <= steps; ++i) {
        // Time runs before each move, so 1 second in 4 steps puts moves at 0.25, 0.5, 0.75 and 1,
        // and the lift shares the last one's time. Without a TestClock this does nothing and the
        // drag acts like a swipe.
        advance(seconds / steps);
        double t = static_cast<double>(i) / steps;
        window.touchMove(0, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    window.touchUp(0, to);
}

void pinch(Window& window, Point centre, double fromSpread, double toSpread, int steps)
{
    steps = std::max(1, steps);
    window.touchDown(0, { centre.x - fromSpread / 2, centre.y });
    window.touchDown(1, { centre.x + fromSpread / 2, centre.y });
    double spread = fromSpread;
    for (int i = 1; i <= steps; ++i) {
        // Each finger takes half of the spread, so the centre stays put: from 100 to 200 in 4
        // steps gives 125, 150, 175 and 200.
        spread = fromSpread + (toSpread - fromSpread) * i / steps;
        window.touchMove(0, { centre.x - spread / 2, centre.y });
        window.touchMove(1, { centre.x + spread / 2, centre.y });
    }
    window.touchUp(0, { centre.x - spread / 2, centre.y });
    window.touchUp(1, { centre.x + spread / 2, centre.y });
}

void longPress(Window& window, Point p, double seconds)
{
    window.touchDown(0, p);
    // The finger is still down while the clock runs, so timers due in that time fire during the
    // touch.
    advance(seconds);
    window.touchUp(0, p);
}

bool advance(double seconds)
{
    auto clock = std::dynamic_pointer_cast<foundation::TestClock>(foundation::Clock::shared());
    if (!clock)
        return false;
    clock->runFor(seconds);
    return true;
}

std::vector<std::shared_ptr<View>> findAll(View& root, const std::string& className)
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& v : findAllOf<View>(root))
        if (v->className() == className)
            out.push_back(v);
    return out;
}

std::shared_ptr<View> find(View& root, const std::string& className)
{
    auto all = findAll(root, className);
    return all.empty() ? nullptr : all.front();
}

std::string textOf(const View& view)
{
    if (auto* l = dynamic_cast<const Label*>(&view))
        return l->text();
    if (auto* b = dynamic_cast<const Button*>(&view))
        return b->currentTitle();
    if (auto* f = dynamic_cast<const TextField*>(&view))
        return f->text();
    if (auto* t = dynamic_cast<const TextView*>(&view))
        return t->text();
    return {};
}

std::vector<std::shared_ptr<View>> findByText(View& root, const std::string& text)
{
    std::vector<std::shared_ptr<View>> out;
    for (auto& v : findAllOf<View>(root)) {
        // A button's title label is found through the button.
        if (dynamic_cast<Button*>(v->superviewPtr()))
            continue;
        // The type test matters for an empty text: textOf is also empty for views that carry none,
        // and they would all match.
        if (textOf(*v) == text
            && (dynamic_cast<Label*>(v.get()) || dynamic_cast<Button*>(v.get())
                || dynamic_cast<TextField*>(v.get()) || dynamic_cast<TextView*>(v.get())))
            out.push_back(v);
    }
    return out;
}

std::shared_ptr<View> findShownByText(View& root, const std::string& text)
{
    for (auto& v : findByText(root, text))
        if (isShown(*v))
            return v;
    return nullptr;
}

std::shared_ptr<View> findByTag(View& root, long tag)
{
    return root.viewWithTag(tag);
}

std::vector<std::string> shownTexts(View& root)
{
    std::vector<std::string> out;
    for (auto& v : findAllOf<View>(root)) {
        if (dynamic_cast<Button*>(v->superviewPtr()))
            continue;
        std::string t = textOf(*v);
        if (!t.empty() && isShown(*v))
            out.push_back(t);
    }
    return out;
}

// Goes through real touches, so the wheel reacts as it does to a finger and its own settling rules
// apply.
bool dragPicker(PickerView& picker, long component, double rows, double seconds)
{
    Window* w = picker.window();
    auto wheel = picker.wheel(component);
    if (!w || !wheel || !isShown(picker))
        return false;
    w->layoutIfNeeded();
    Rect band = picker.selectionBandRect();
    Point from = picker.convertPointTo({ wheel->frame().midX(), band.midY() }, nullptr);
    // The finger moves up for positive rows, pulling later rows into the band: 2 rows of height 40
    // end 80 above the start.
    Point to { from.x, from.y - rows * picker.rowHeight() };
    if (seconds > 0)
        drag(*w, from, to, seconds, 8);
    else
        swipe(*w, from, to, 8);
    return true;
}

}  // namespace ui::drive
