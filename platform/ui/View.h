// The retained view tree. A view has a frame in its superview, bounds of its own, a transform
// about its centre, drawing properties, subviews in z-order (last on top), gesture recognisers
// and the responder hooks. Main thread only: mutators assert it. Setters compare, store, then
// invalidate: a drawing property asks for display, a new size asks for layout, and any visible
// change tells the window to draw again; setting the value a view already has does nothing.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GraphicsContext;
class Image;
class ViewController;
struct AnimationGroup;

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

namespace Autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1 << 0;
inline constexpr unsigned FlexibleWidth = 1 << 1;
inline constexpr unsigned FlexibleRightMargin = 1 << 2;
inline constexpr unsigned FlexibleTopMargin = 1 << 3;
inline constexpr unsigned FlexibleHeight = 1 << 4;
inline constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// A repeating or one-shot change of a presentation property over clock time; the model value
// is untouched. Used for marquees, spinners, jiggles, pulses and ripples.
struct PropertyAnimation {
    // Scale is uniform, about the view's centre.
    enum class Property { TranslationX, TranslationY, Rotation, Opacity, Scale };
    Property property = Property::TranslationX;
    double from = 0;
    double to = 0;
    // Key-frame values: when two or more are given, each cycle passes through them at even
    // steps (a rotation through -a, +a, -a jiggles) and `from`/`to` are not used.
    std::vector<double> values;
    double duration = 1;
    double repeatCount = 1;  // infinity for endless
    double beginTime = 0;  // clock monotonic time; 0 = when added
    // 0: the value moves smoothly. n > 0: it jumps n times a cycle and holds between (a
    // spinner's spokes), so the picture changes, and a host draws, only n times a cycle.
    int steps = 0;
    // Each cycle runs forward over `duration`, then back over another `duration`.
    bool autoreverses = false;
    // After the last cycle the presentation keeps the end value (the start value when the
    // animation autoreverses) until the animation is removed; otherwise it falls back to the
    // model value.
    bool holdsEndValue = false;
    // A group: these animations run together under one key, on the group's begin time,
    // duration, repeat count, autoreverse and hold (their own are not read); the group's own
    // property and values are not used.
    std::vector<PropertyAnimation> members;
    // Called once on the main queue: true when the last cycle ended, false when the animation
    // was removed (by key, by a new animation under its key or by removeAllAnimations) before.
    // An endless animation only ever stops by removal. The view may be changed inside, the
    // animation itself is gone from the view by then unless it holds its end value.
    std::function<void(bool finished)> didStop;

    // Clock time at which the last cycle ends (infinity for an endless one).
    [[nodiscard]] double endTime() const
    {
        return beginTime + duration * repeatCount * (autoreverses ? 2 : 1);
    }

    // Set by addAnimation: tells the end of one animation from that of its successor.
    std::uint64_t serial = 0;
};

// How an animation's progress follows its time: ease-in-out unless asked otherwise.
enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // A second animation of a value starts where the running one shows it now; without this it
    // starts from the model value, which is the running one's end.
    bool beginFromCurrentState = false;
};

// The values animate() moves on screen.
enum class AnimatedProperty { Center, Bounds, Transform, Alpha, BackgroundColor };

// One value moving from `from` to `to` (packed: a point, a rect, a transform, one alpha or an
// RGBA colour) between beginTime and beginTime + duration on the clock's monotonic time.
struct ValueAnimation {
    AnimatedProperty property = AnimatedProperty::Alpha;
    std::array<double, 6> from {};
    std::array<double, 6> to {};
    double beginTime = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<AnimationGroup> group;
};

// While one is alive, animate()'s values are drawn at their end state (screenshots, pictures
// taken for files); repeating property animations are drawn as at the clock's time. Main thread.
class AnimationEndStateScope {
public:
    AnimationEndStateScope();
    ~AnimationEndStateScope();
    AnimationEndStateScope(const AnimationEndStateScope&) = delete;
    AnimationEndStateScope& operator=(const AnimationEndStateScope&) = delete;

private:
    bool previous_;
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T, class... Args> [[nodiscard]] static std::shared_ptr<T> make(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // The class name drive helpers find views by ("Label", "Button", or a screen's own).
    [[nodiscard]] virtual std::string className() const { return "View"; }

    // Geometry ----
    [[nodiscard]] Rect frame() const;
    void setFrame(const Rect& frame);
    [[nodiscard]] const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    [[nodiscard]] Point center() const { return center_; }
    void setCenter(Point center);
    [[nodiscard]] const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    [[nodiscard]] unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask);
    [[nodiscard]] bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool v);

    [[nodiscard]] Point convertPointTo(Point p, const View* to) const;  // to == null: window
    [[nodiscard]] Point convertPointFrom(Point p, const View* from) const;
    [[nodiscard]] Rect convertRectTo(const Rect& r, const View* to) const;
    [[nodiscard]] Rect convertRectFrom(const Rect& r, const View* from) const;

    // Tree ----
    // The parent; null when there is none or while the parent is still being constructed.
    [[nodiscard]] std::shared_ptr<View> superview() const
    {
        return superview_ ? superview_->weak_from_this().lock() : nullptr;
    }
    // The parent as a plain pointer, valid as long as this view is its subview.
    [[nodiscard]] View* superviewPtr() const { return superview_; }
    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    [[nodiscard]] bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with `tag`.
    [[nodiscard]] std::shared_ptr<View> viewWithTag(long tag);
    [[nodiscard]] Window* window() const;
    [[nodiscard]] Window* responderWindow() const override { return window(); }
    [[nodiscard]] View* responderView() const override { return const_cast<View*>(this); }
    [[nodiscard]] std::weak_ptr<Responder> weakResponder() override { return weak_from_this(); }

    // Appearance ----
    [[nodiscard]] const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    [[nodiscard]] double alpha() const { return alpha_; }
    // Clamped to 0…1.
    void setAlpha(double a);
    [[nodiscard]] bool isHidden() const { return hidden_; }
    // Hiding gives up the first responder held inside this view.
    void setHidden(bool h);
    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    [[nodiscard]] const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    [[nodiscard]] bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c);
    [[nodiscard]] ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);
    [[nodiscard]] long tag() const { return tag_; }
    void setTag(long tag);
    [[nodiscard]] bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e);
    [[nodiscard]] bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e);
    [[nodiscard]] bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e);

    // Layout ----
    void setNeedsLayout();
    [[nodiscard]] bool needsLayout() const { return needsLayout_; }
    // Lays out this view (when marked) and then every subview, depth first.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    [[nodiscard]] virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();
    [[nodiscard]] virtual Size intrinsicContentSize() const { return { -1, -1 }; }

    // Drawing ----
    // How far past its bounds a view's own drawing may reach (anti-aliased edges, a border's
    // outer half), in points: the renderer draws a view whose bounds widened by this meet the
    // clip, and a view's new drawing damages no more than that.
    static constexpr double kDrawingOverdraw = 2;
    // Draws the view's own content in bounds coordinates, after the background; within the
    // bounds and kDrawingOverdraw.
    virtual void drawRect(GraphicsContext& context, const Rect& rect) { }
    // Marks the content for drawing again and tells the window: its own rectangle is damaged,
    // not what surrounds it.
    void setNeedsDisplay();
    [[nodiscard]] unsigned displayVersion() const { return displayVersion_; }
    // While set, the renderer draws this view's subviews and content from one picture it keeps
    // until the window's content changes or an animation inside runs, so a screen that slides
    // as a whole costs one bitmap a frame. Clearing it frees the picture.
    [[nodiscard]] bool rasterizes() const { return rasterizes_; }
    void setRasterizes(bool r);

    // Hit testing and touches ----
    // The deepest visible, interactive descendant containing `p` (bounds coordinates).
    [[nodiscard]] virtual std::shared_ptr<View> hitTest(Point p);
    [[nodiscard]] virtual bool pointInside(Point p) const;
    [[nodiscard]] Responder* nextResponder() const override;
    // A recogniser belongs to one view: adding it here takes it from its previous view. A
    // removed recogniser, or one whose view dies, is detached and recognises nothing more.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    [[nodiscard]] const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return gestures_;
    }
    // Resigns the first responder inside this view; true when none is left.
    bool endEditing(bool force = true);

    // Tree hooks ----
    virtual void willMoveToSuperview(View* newSuperview) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View* subview) { }
    virtual void willRemoveSubview(View* subview) { }

    // The controller whose root view this is (set by ViewController).
    [[nodiscard]] std::shared_ptr<ViewController> viewController() const
    {
        return controller_.lock();
    }
    void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }

    // Animation ----
    // Runs `changes` at once: the model values they set (frame, bounds, centre, transform,
    // alpha, background colour) take their end state at once, while the drawn presentation
    // values move there from the old ones on the clock over `duration` seconds, after `delay`,
    // on the curve of `options` (ease-in-out unless asked). `completion` runs once on the main
    // queue: after delay + duration with true, or with false as soon as every value it moved
    // was taken over by another animation or removed. A value set outside an animation while
    // one of it runs stops that animation at the new value. Hit testing reads model values.
    static void animate(double duration, const std::function<void()>& changes,
        std::function<void(bool)> completion = nullptr, double delay = 0);
    static void animate(double duration, double delay, AnimationOptions options,
        const std::function<void()>& changes, std::function<void(bool)> completion = nullptr);
    // Runs `changes` with no animation, even inside another animate() block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    void addAnimation(const std::string& key, PropertyAnimation animation);
    void removeAnimation(const std::string& key);
    // Removes the property animations and the running animate() values (their completions get
    // false).
    void removeAllAnimations();
    [[nodiscard]] const std::map<std::string, PropertyAnimation>& animations() const
    {
        return animations_;
    }
    [[nodiscard]] const std::vector<ValueAnimation>& valueAnimations() const
    {
        return valueAnimations_;
    }
    // Values as drawn at clock time `now` (monotonic), animations applied.
    [[nodiscard]] AffineTransform presentationTransform(double now) const;
    [[nodiscard]] double presentationAlpha(double now) const;
    [[nodiscard]] Point presentationCenter(double now) const;
    [[nodiscard]] Rect presentationBounds(double now) const;
    [[nodiscard]] Color presentationBackgroundColor(double now) const;
    // True while an animation of this view changes what is drawn at `now` or will later
    // (one that has not begun yet counts), its own drawing animations included.
    [[nodiscard]] bool hasAnimationsRunning(double now) const;
    // True when an animation of this view changed or changes what is drawn at some time in
    // [since, now] (one that ended after `since` counts: its last frame is owed).
    [[nodiscard]] bool animatesBetween(double since, double now) const;
    // The earliest clock time from `now` on at which an animation of this view changes what is
    // drawn: `now` while one moves smoothly, the next jump of a stepped one, the end of one that
    // ends; nullopt when none runs.
    [[nodiscard]] std::optional<double> nextPictureChange(double now) const;
    // A view that animates its own drawing over clock time says so here while it does.
    [[nodiscard]] virtual bool isDrawingAnimated(double now) const { return false; }
    // While its drawing is animated, the next clock time from `now` on at which it changes:
    // `now` for a smooth animation (the default), a later time for one that steps (frames
    // played at their rate), so a host draws only then.
    [[nodiscard]] virtual double nextDrawingChange(double now) const { return now; }

protected:
    // Called after bounds size changes, before the layout is marked.
    virtual void boundsSizeChanged(Size oldSize) { }
    // Only `area` (bounds coordinates) of the view's own drawing changed, such as a caret's
    // blink: that is damaged, and kept pictures of the view are drawn again.
    void damageOwnArea(const Rect& area) const;

private:
    // The clock reached the end of the animation added under `key` as number `serial`.
    void animationDidFinish(const std::string& key, std::uint64_t serial);

    friend class Window;
    friend class Renderer;
    // The picture of a rasterising view and the window content version it shows.
    struct RasterCache {
        std::shared_ptr<Image> image;
        unsigned long version = 0;  // the window's content version it was drawn at
        bool stale = false;  // something inside changed since
        double scale = 0;
    };

    void resizeSubviews(Size oldSize);
    void notifyMovedToWindow();
    // Tells the window (if any) that what it shows changed: this view's place or look in its
    // superview (windowContentChanged), or only what it draws inside its own bounds and its
    // subviews (ownContentChanged). A change inside a view that clips to its bounds damages that
    // view's rectangle alone; one that no clipping view encloses, the whole window.
    void windowContentChanged() const;
    void ownContentChanged() const;
    // Only the view's own drawing changed: its bounds and overdraw, within the views that clip
    // it, are damaged, never the whole window.
    void drawingChanged() const;
    // What it and its subviews show changed (its alpha, hidden): setNeedsDisplay's version
    // grows and what it draws, subviews included, is damaged.
    void subtreeDisplayChanged();
    // The kept pictures of this view and its ancestors no longer show it as it is.
    void picturesChanged() const;
    // The rectangle of the first view from `from` up that clips, else the whole window.
    void damageInside(const View* from) const;
    // A setter changed `property` from `before` to `after`: inside an animate() block this
    // starts its animation, outside one it stops a running one.
    void animatedValueChanged(AnimatedProperty property, const std::array<double, 6>& before,
        const std::array<double, 6>& after);
    // The packed value as drawn at `now`; `model` when no animation of it runs.
    [[nodiscard]] std::array<double, 6> presentationValue(
        AnimatedProperty property, const std::array<double, 6>& model, double now) const;
    // Drops the animation of `property` (all when nullopt); its group learns it did not finish.
    void dropValueAnimations(std::optional<AnimatedProperty> property);
    // Takes the first responder of `window` away when it is this view or inside it.
    void resignFirstResponderInside(Window* window);

    // A plain back-pointer: the parent owns this view and clears the pointer when it lets go
    // (removal or its destructor), and constructors of composite views add subviews before any
    // weak_ptr to them exists.
    View* superview_ = nullptr;
    // Set by Window's constructor: finding a view's window walks up on every redraw request.
    bool isWindow_ = false;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::weak_ptr<ViewController> controller_;
    std::map<std::string, PropertyAnimation> animations_;
    std::vector<ValueAnimation> valueAnimations_;
    std::unique_ptr<RasterCache> raster_;
    bool rasterizes_ = false;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;

    Color backgroundColor_ = Color::clear();
    double alpha_ = 1;
    bool hidden_ = false;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool needsLayout_ = true;
    unsigned displayVersion_ = 0;
};

}  // namespace ui
