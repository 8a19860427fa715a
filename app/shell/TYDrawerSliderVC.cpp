// The side drawer's process-wide state and class operations. One set of state for the process,
// replaced by each TYDrawerSliderVC::create; a generation number makes an animation completion
// of an earlier drawer do nothing. The recognisers belong to the drawer whose view loaded last
// and go with it. Main thread only; animations complete on foundation::Clock.
#include "app/shell/TYDrawerSliderVC.h"

#include "app/Categories/ui/ImageEX.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>

namespace {

// The snapshot is re-encoded this coarsely before the blur: the blur hides the loss.
constexpr double kSnapshotQuality = 0.01;
// Three passes of a 7-pixel box come close to this stack blur radius.
constexpr int kBlurRadius = 3;
// Main screens' other subviews while the menu is fully open (blur on).
constexpr float kOpenAlpha = 0.1f;
// A pan ended while moving left opens again above this fraction of the offset; one moving
// right opens from the lower one.
constexpr double kCloseThreshold = 0.75;
constexpr double kOpenThreshold = 0.25;

enum PanDirection { kNoDirection = 0, kRight = 3, kLeft = 4 };

// No flag says whether the menu is open: the x of the main view's frame is the position, 0 when
// closed and `offset` when fully open.
struct DrawerState {
    std::shared_ptr<ui::ViewController> left;
    std::shared_ptr<ui::TabBarController> main;
    double offset = 0;
    std::shared_ptr<ui::ImageView> cover;
    // The recognisers live on the main view and in their drawer; the state only looks at them.
    std::weak_ptr<ui::TapGestureRecognizer> tap;
    std::weak_ptr<ui::PanGestureRecognizer> pan;
    std::shared_ptr<ui::Image> snapshot;
    bool blur = false;
    // The touch's x at the previous step of the pan, so that each step moves the main view by the
    // difference alone.
    double lastTouchX = 0;
    int panDirection = kNoDirection;
    std::uint64_t generation = 0;
};

// Never destroyed: the run's end lets go of the drawers it holds (releaseSharedState) while the
// services their screens use still live; the exit handlers never run their destructors.
DrawerState& state()
{
    static auto* s = new DrawerState();
    return *s;
}

// Null when no drawer is set up. mainX then reports 0, the same as a closed menu, so callers that
// must tell the two apart check the view as well.
std::shared_ptr<ui::View> mainView()
{
    auto& s = state();
    return s.main ? s.main->view() : nullptr;
}

double mainX()
{
    auto view = mainView();
    return view ? view->frame().origin.x : 0;
}

ui::Rect screenRectAt(double x)
{
    ui::Size size = ui::Screen::bounds().size;
    return { x, 0, size.width, size.height };
}

// Sends `call` to the left controller, then the main controller, where each takes it.
template <class Call> void tellDelegates(const Call& call)
{
    auto& s = state();
    // Copies: a delegate may set up a new drawer while it is told.
    std::shared_ptr<ui::ViewController> controllers[] = { s.left, s.main };
    for (const auto& c : controllers) {
        // A null controller passes through here harmlessly, as dynamic_cast turns a null pointer
        // into null; a controller that does not implement the delegate is skipped the same way.
        if (auto* d = dynamic_cast<TYDrawerSliderVCDelegate*>(c.get()))
            call(*d);
    }
}

// Taken at the start of an opening from the closed position only.
void takeSnapshot()
{
    auto& s = state();
    auto view = mainView();
    // Once the main view has moved, the cover from the start of this opening is still in use, so
    // it must not be replaced.
    if (!view || view->frame().origin.x != 0)
        return;
    // Cleared first, so a failed rendering or encoding leaves no picture of an earlier opening
    // behind.
    s.snapshot.reset();
    auto picture = TYDrawerSliderVC::imageFromView(*view);
    auto jpeg = picture ? picture->encodeJPEG(kSnapshotQuality) : std::nullopt;
    if (!jpeg)
        return;
    // The plain picture stands when blur is off or the JPEG cannot be decoded; in those cases the
    // cover is not touched.
    s.snapshot = picture;
    if (!s.blur || !s.cover)
        return;
    auto decoded = ui::Image::decode(*jpeg);
    if (!decoded)
        return;
    s.snapshot = imageex::stackBlur(decoded, kBlurRadius);
    s.cover->setImage(s.snapshot);
    // Added only after the picture was taken, and again for each opening, because hideLeftSideVC
    // takes the cover out when it completes.
    view->addSubview(s.cover);
}

// The push, pop and lookup operations all work on the stack of the selected tab, and do nothing or
// answer false or null when that tab holds no navigation controller.
std::shared_ptr<ui::NavigationController> selectedNavigation()
{
    auto& s = state();
    if (!s.main)
        return nullptr;
    return std::dynamic_pointer_cast<ui::NavigationController>(s.main->selectedViewController());
}

}  // namespace

// Creation and loading ----

std::shared_ptr<TYDrawerSliderVC> TYDrawerSliderVC::create(std::shared_ptr<ui::ViewController> left,
    std::shared_ptr<ui::TabBarController> main, double offset)
{
    // The offset is the upper bound of the std::clamp calls on the main view's x, which require it
    // not to lie below the lower bound of 0.
    assert(left && main && offset > 0 && "a drawer needs a menu, main screens and an offset");
    auto& s = state();
    s.left = std::move(left);
    s.main = std::move(main);
    s.offset = offset;
    s.cover = std::make_shared<ui::ImageView>(s.main->view()->frame());
    s.cover->setAlpha(0);
    // The blur setting is not among the values replaced here, so it can be chosen before the
    // drawer is created and carries over to the next one.
    s.snapshot.reset();
    ++s.generation;
    auto drawer = std::make_shared<TYDrawerSliderVC>();
    // The drawer keeps its own pair because a later create may replace the shared one before this
    // drawer's view loads; viewDidLoad compares the two for that reason.
    drawer->left_ = s.left;
    drawer->main_ = s.main;
    return drawer;
}

TYDrawerSliderVC::~TYDrawerSliderVC()
{
    // The main view can outlive the drawer, so its recognisers are taken off it here. Both
    // pointers are null when the drawer's view was never loaded.
    for (ui::GestureRecognizer* g : { static_cast<ui::GestureRecognizer*>(tap_.get()),
             static_cast<ui::GestureRecognizer*>(pan_.get()) }) {
        if (g && g->view())
            g->view()->removeGestureRecognizer(g);
    }
}

void TYDrawerSliderVC::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    auto& s = state();
    auto leftView = left_->view();
    auto main = main_->view();
    // The menu goes in first so that the main screens lie on top of it and hide it while closed.
    view()->addSubview(leftView);
    view()->addSubview(main);
    if (s.main == main_ && s.cover)
        main->addSubview(s.cover);
    addChildViewController(left_);
    addChildViewController(main_);
    // Sets the main view to the frame it already has, for the side effect: the menu is moved to
    // the position that belongs to it.
    if (s.main == main_)
        setMainViewFrame(main->frame());

    // The drawer owns the recognisers and they own these handlers, so a strong pointer would form
    // a cycle and the destructor that removes them would never run.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    tap_ = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<TYDrawerSliderVC>(weakSelf.lock()))
            self->tapGestureAction();
    });
    // Enabled only while the menu is open, by the completion of showLeftSideVC, so that it does
    // not compete for taps meant for the main screens.
    tap_->setEnabled(false);
    main->addGestureRecognizer(tap_);
    pan_ = std::make_shared<ui::PanGestureRecognizer>([weakSelf](ui::GestureRecognizer& g) {
        if (auto self = std::static_pointer_cast<TYDrawerSliderVC>(weakSelf.lock()))
            self->panGestureAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    // Aliasing pointer: the recogniser holds its delegate weakly, and it dies with this drawer.
    pan_->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(
        shared_from_this(), static_cast<ui::GestureRecognizerDelegate*>(this)));
    main->addGestureRecognizer(pan_);
    s.tap = tap_;
    s.pan = pan_;
}

// Class operations ----

bool TYDrawerSliderVC::isLeftSideShowing()
{
    // Exact comparison works because opening sets x to this very offset and dragging clamps to it.
    // The view check matters after releaseSharedState: x and offset are then both 0 and would
    // compare equal.
    return mainView() && mainX() == state().offset;
}

void TYDrawerSliderVC::showLeftSideVC()
{
    auto& s = state();
    if (!s.main)
        return;
    // Has to come before the animation moves the main view, since a snapshot is only taken at x 0.
    // When a pan ends in an opening, the pan's start has already taken it and this call does
    // nothing.
    takeSnapshot();
    // The number is copied into the completion, while the state is fetched afresh there; if the
    // two differ, another drawer has been set up or the state released in between.
    const std::uint64_t generation = s.generation;
    ui::View::animate(
        kAnimationSeconds,
        [] {
            auto& st = state();
            setMainViewFrame(screenRectAt(st.offset));
            if (st.cover)
                st.cover->setAlpha(1);
            setMainViewAlpha(kOpenAlpha);
        },
        [generation](bool) {
            auto& st = state();
            if (st.generation != generation)
                return;
            if (auto tap = st.tap.lock())
                tap->setEnabled(true);
            tellDelegates([](TYDrawerSliderVCDelegate& d) { d.leftSideViewDidShow(); });
        });
}

void TYDrawerSliderVC::hideLeftSideVC()
{
    auto& s = state();
    if (!s.main)
        return;
    const std::uint64_t generation = s.generation;
    ui::View::animate(
        kAnimationSeconds,
        [] {
            auto& st = state();
            setMainViewFrame(screenRectAt(0));
            if (st.cover)
                st.cover->setAlpha(0);
            setMainViewAlpha(1.0f);
        },
        [generation](bool) {
            auto& st = state();
            if (st.generation != generation)
                return;
            if (auto tap = st.tap.lock())
                tap->setEnabled(false);
            // The cover is left in place, fading, until the slide is over; showing the menu again
            // puts it back through takeSnapshot.
            if (st.cover)
                st.cover->removeFromSuperview();
            tellDelegates([](TYDrawerSliderVCDelegate& d) { d.leftSideViewDidHide(); });
        });
}

void TYDrawerSliderVC::pushViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated)
{
    auto nav = selectedNavigation();
    if (!nav || !controller)
        return;
    // With the menu open or half open, the closing slide is the one movement shown, and the new
    // page is already in place beneath it.
    if (mainX() != 0) {
        hideLeftSideVC();
        animated = false;
    }
    nav->pushViewController(controller, animated);
}

bool TYDrawerSliderVC::popToViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated)
{
    auto nav = selectedNavigation();
    // True only if at least one page was popped, so asking for the page already on top is expected
    // to answer false.
    return nav && !nav->popToViewController(controller, animated).empty();
}

bool TYDrawerSliderVC::popViewControllerAnimated(bool animated)
{
    auto nav = selectedNavigation();
    return nav && nav->popViewController(animated) != nullptr;
}

bool TYDrawerSliderVC::containsObject(const std::shared_ptr<ui::ViewController>& controller)
{
    auto nav = selectedNavigation();
    if (!nav)
        return false;
    const auto& stack = nav->viewControllers();
    return std::find(stack.begin(), stack.end(), controller) != stack.end();
}

std::shared_ptr<ui::ViewController> TYDrawerSliderVC::visibleController()
{
    auto nav = selectedNavigation();
    return nav ? nav->visibleViewController() : nullptr;
}

std::shared_ptr<ui::TabBarController> TYDrawerSliderVC::mainVC()
{
    return state().main;
}

std::shared_ptr<ui::PanGestureRecognizer> TYDrawerSliderVC::screenPanGesture()
{
    return state().pan.lock();
}

void TYDrawerSliderVC::setGestureEnable(bool enabled)
{
    // Only the pan is switched, so an open menu can still be closed by a tap. Without a loaded
    // drawer the call has no effect and is not remembered.
    if (auto pan = state().pan.lock())
        pan->setEnabled(enabled);
}

void TYDrawerSliderVC::setBlurEnable(bool enabled)
{
    // Changes nothing on screen by itself; takeSnapshot and setMainViewAlpha read the flag the
    // next time they run.
    state().blur = enabled;
}

bool TYDrawerSliderVC::isBlurEnabled()
{
    return state().blur;
}

void TYDrawerSliderVC::setMainViewFrame(const ui::Rect& frame)
{
    auto& s = state();
    auto main = mainView();
    if (!main)
        return;
    ui::Rect f = frame;
    // Every move of the main view comes through here, so x cannot leave the range 0 to offset
    // whatever the caller passes.
    f.origin.x = std::clamp(f.origin.x, 0.0, s.offset);
    main->setFrame(f);
    if (!s.left)
        return;
    auto left = s.left->view();
    ui::Rect l = left->frame();
    const double width = ui::Screen::bounds().size.width;
    // The menu slides in more slowly than the main view and arrives with it. With an offset of 200
    // on a screen 375 wide, x 0 puts it at -175, x 100 at -87.5 and x 200 at 0. The comparison
    // also keeps an offset of 0 out of the division.
    l.origin.x = f.origin.x < s.offset ? (s.offset - width) * (1 - f.origin.x / s.offset) : 0;
    left->setFrame(l);
}

void TYDrawerSliderVC::setMainViewAlpha(float alpha)
{
    if (!state().blur)
        return;
    auto main = mainView();
    if (!main)
        return;
    for (const auto& sub : main->subviews()) {
        // The cover is an image view with its own alpha, running the opposite way, so image views
        // are left out; this holds for any other image view placed directly in the main view.
        if (!std::dynamic_pointer_cast<ui::ImageView>(sub))
            sub->setAlpha(alpha);
    }
}

std::shared_ptr<ui::Image> TYDrawerSliderVC::imageFromView(ui::View& view)
{
    return ui::Renderer::renderImage(view, 1.0);
}

// Gestures ----

std::optional<bool> TYDrawerSliderVC::gestureRecognizerShouldBegin(
    ui::GestureRecognizer& recognizer)
{
    if (&recognizer != pan_.get())
        return std::nullopt;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    const ui::Point touch = pan.locationInView(view().get());
    char line[96];
    std::snprintf(line, sizeof line, "did pan (%.1f, %.1f)", touch.x, touch.y);
    foundation::logDebug("drawer", line);
    // From the fully open position a pan may start anywhere and in either direction. Otherwise it
    // must move right and start within kEdgeWidth of the left edge, which leaves other horizontal
    // pans to the main screens.
    if (mainX() == state().offset)
        return true;
    return pan.translationInView(view().get()).x > 0 && touch.x < kEdgeWidth;
}

void TYDrawerSliderVC::tapGestureAction()
{
    if (mainX() == state().offset)
        hideLeftSideVC();
}

void TYDrawerSliderVC::panGestureAction(ui::PanGestureRecognizer& pan)
{
    auto& s = state();
    // The offset divides x further down, so 0 must not get past this point.
    if (!s.main || s.offset <= 0)
        return;
    const double touchX = pan.locationInView(view().get()).x;
    switch (pan.state()) {
    case ui::GestureState::Began:
        // Without a new starting point the first step would include the distance from the previous
        // pan's last touch.
        s.lastTouchX = touchX;
        takeSnapshot();
        break;
    case ui::GestureState::Changed: {
        const double delta = touchX - s.lastTouchX;
        // The direction is that of the latest step, not of the whole pan, so turning back just
        // before lifting the finger decides the outcome. A step with no horizontal movement counts
        // as right.
        s.panDirection = delta < 0 ? kLeft : kRight;
        s.lastTouchX = touchX;
        const double x = std::clamp(mainX() + delta, 0.0, s.offset);
        setMainViewFrame(screenRectAt(x));
        const double fraction = x / s.offset;
        if (s.cover)
            s.cover->setAlpha(fraction);
        // Runs from 1 when closed to 0.1 when open, 0.55 halfway. The end value has to match
        // kOpenAlpha, or the screens would jump in brightness when the opening animation takes
        // over.
        setMainViewAlpha(static_cast<float>(1 - 0.9 * fraction));
        tellDelegates([fraction](TYDrawerSliderVCDelegate& d) {
            d.leftSideViewIsShowing(static_cast<float>(fraction));
        });
        break;
    }
    case ui::GestureState::Ended: {
        const double x = mainX();
        // With an offset of 200, a pan last moving left closes at x 150 or less and opens above
        // it; one last moving right opens from x 50 and closes below. Even when x is already at
        // its goal the show or hide call is made, because its completion switches the tap
        // recogniser and tells the delegates.
        if (s.panDirection == kLeft) {
            if (x <= kCloseThreshold * s.offset)
                hideLeftSideVC();
            else
                showLeftSideVC();
        } else if (s.panDirection == kRight) {
            if (x >= kOpenThreshold * s.offset)
                showLeftSideVC();
            else
                hideLeftSideVC();
        }
        break;
    }
    default:
        // Cancelled or failed: the main screens stay where the last change put them.
        break;
    }
}

// Test access ----

std::shared_ptr<ui::ViewController> TYDrawerSliderVCTestApi::leftVC()
{
    return state().left;
}
double TYDrawerSliderVCTestApi::offset()
{
    return state().offset;
}
std::shared_ptr<ui::ImageView> TYDrawerSliderVCTestApi::coverView()
{
    return state().cover;
}
std::shared_ptr<ui::TapGestureRecognizer> TYDrawerSliderVCTestApi::tapGesture()
{
    return state().tap.lock();
}
int TYDrawerSliderVCTestApi::panDirection()
{
    return state().panDirection;
}
void TYDrawerSliderVC::releaseSharedState()
{
    auto& s = state();
    // Carried over the reset and raised by one: a fresh state starts at 0, and counting from there
    // again could match the number held by a completion still pending.
    const std::uint64_t generation = s.generation + 1;
    const bool blur = s.blur;
    s = DrawerState {};
    s.generation = generation;
    s.blur = blur;
}

void TYDrawerSliderVCTestApi::reset()
{
    // The release keeps the blur setting, so it is turned off separately to give the next test the
    // default.
    TYDrawerSliderVC::releaseSharedState();
    state().blur = false;
}

// TYDrawerMainNavC ----

std::shared_ptr<TYDrawerMainNavC> TYDrawerMainNavC::create(
    std::shared_ptr<ui::ViewController> root, double offset)
{
    auto nav = std::make_shared<TYDrawerMainNavC>(offset);
    // Without a root the controller is returned with nothing set on its stack.
    if (root)
        nav->setViewControllers({ std::move(root) });
    return nav;
}

void TYDrawerMainNavC::viewDidLoad()
{
    ui::NavigationController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
}
