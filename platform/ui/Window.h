// A window: the root of a view tree, holder of the first responder and the keyboard, and the
// place where touches enter (from the SDL host, the headless host or a test's drive helpers).
#pragma once

#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class KeyboardView;
class ViewController;
class GestureRecognizer;

// Adds `r` to `rects`, a few rectangles that stand for an area to draw again: drawing them one by
// one costs a walk of the tree each, drawing their union every pixel between them. `r` merges
// with a rectangle whose union with it covers no more than the two do apart (one overlapping or
// beside it), again until none does; past kMostDisjointRects the two whose union adds the least
// become one. Empty rectangles are left out.
inline constexpr std::size_t kMostDisjointRects = 4;
void addDisjointRect(std::vector<Rect>& rects, const Rect& r);

class Window : public View {
public:
    explicit Window(const Rect& frame);
    Window();  // the screen's bounds
    ~Window() override;
    [[nodiscard]] std::string className() const override { return "Window"; }

    [[nodiscard]] std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Replaces the root controller; its view fills the window.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    [[nodiscard]] bool isKeyWindow() const;

    // First responder ----
    // Null when none was made or it has died since.
    [[nodiscard]] Responder* firstResponder() const { return firstResponder_.lock().get(); }
    // Resigns the old one; shows the keyboard for a text input, hides it otherwise. The
    // responder must be owned by a shared_ptr (views and controllers are).
    bool makeFirstResponder(Responder* responder);
    [[nodiscard]] std::shared_ptr<KeyboardView> keyboard() const { return keyboard_; }
    // Sends text as if typed on the keyboard; false without a text-accepting first responder.
    bool typeText(const std::string& text);
    bool pressReturnKey();
    bool pressBackspace();
    // A desktop editing key for the first responder; false when nothing took it.
    bool pressKey(KeyCommand command, bool extend = false);
    // Tab (forward) and Shift+Tab: the next text input of the screen around the first
    // responder, in reading order (top to bottom, then left to right), wrapping at the ends;
    // without a first responder, the first (or last) input of the topmost screen. False when
    // there is none to go to.
    bool focusNextTextInput(bool backward = false);
    // Esc: the first responder stops editing, unless it refuses.
    bool cancelEditing();
    // An input method's composition in progress (empty ends it); committed text arrives
    // through typeText(). False without a text-taking first responder.
    bool setComposition(const std::string& text);
    // Where the first responder's caret or composition stands, window coordinates.
    [[nodiscard]] std::optional<Rect> inputMethodRect() const;
    // A middle click at `p`: the text input under it pastes the primary selection
    // (TextClipboard) at the character under the pointer. False when there is no selection or
    // no text input there.
    bool pastePrimarySelection(Point p);

    // Touches, window coordinates; `id` tells fingers apart ----
    void touchDown(int id, Point p);
    void touchMove(int id, Point p);
    void touchUp(int id, Point p);
    void touchCancel(int id);
    [[nodiscard]] std::size_t activeTouchCount() const { return sequences_.size(); }
    // A wheel or touchpad scroll with the pointer at `p`: the innermost scroll view under it
    // that can move by `delta` (offset terms: positive y shows what is further down) moves;
    // false when none can.
    bool scrollWheel(Point p, Point delta);
    // The wheel with Ctrl held, the pointer at `p`: the innermost scroll view under it that
    // zooms zooms by `notches` about the pointer (ScrollView::zoomByWheel); false when none
    // does or it is at its limit.
    bool zoomWheel(Point p, double notches);

    // Drawing ----
    // Grows whenever something in the tree changes what the window shows (a view invalidated,
    // moved, added or removed, an animation added); a host draws when it differs from the
    // version it drew last.
    [[nodiscard]] unsigned long contentVersion() const { return contentVersion_; }
    void contentChanged() { ++contentVersion_; }
    // A small change that only needs `area` (window coordinates) drawn again, such as a
    // caret's blink: it leaves contentVersion() alone and grows damageVersion(). A host draws
    // just the damaged rectangles (with the animated ones) and then clears them.
    void addDamage(const Rect& area);
    [[nodiscard]] unsigned long damageVersion() const { return damageVersion_; }
    // The damaged rectangles, apart where they lie apart (addDisjointRect); empty when none.
    [[nodiscard]] const std::vector<Rect>& damagedRects() const { return damaged_; }
    // The one rectangle around them; nullopt when nothing is damaged.
    [[nodiscard]] std::optional<Rect> damagedArea() const;
    void clearDamage() { damaged_.clear(); }
    // True while a property animation in a shown part of the tree changes the picture at
    // clock time `now` or later.
    [[nodiscard]] bool hasAnimationsRunning(double now) const;
    // The earliest clock time from `now` on at which an animation in a shown part of the tree
    // changes the picture (see View::nextPictureChange); nullopt when none runs.
    [[nodiscard]] std::optional<double> nextPictureChange(double now) const;
    // The part of the window (points) that views animating at some time in [since, now] cover
    // at either time, subviews included, within the views that clip them: one rectangle a view,
    // merged as addDisjointRect merges; empty when none animates. What a frame that only moves
    // animations has to draw again.
    [[nodiscard]] std::vector<Rect> animatedRects(double since, double now) const;
    // The one rectangle around them; nullopt when none animates.
    [[nodiscard]] std::optional<Rect> animatedArea(double since, double now) const;

    // Overrides of View:
    void layoutSubviews() override;

private:
    struct Sequence {
        std::shared_ptr<Touch> touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> gestures;
        bool viewCancelled = false;
    };
    void resolveGestures();
    void sweepGestures();
    void cancelViewTouches(const GestureRecognizer* g);

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<Responder> firstResponder_;
    std::shared_ptr<KeyboardView> keyboard_;
    std::map<int, Sequence> sequences_;
    std::vector<std::shared_ptr<GestureRecognizer>> activeGestures_;
    bool resolving_ = false;
    double lastTapTime_ = -1;
    Point lastTapPoint_;
    int tapCount_ = 0;
    unsigned long contentVersion_ = 0;
    unsigned long damageVersion_ = 0;
    std::vector<Rect> damaged_;
};

}  // namespace ui
