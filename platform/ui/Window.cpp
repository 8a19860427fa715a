// Touch delivery and the first responder. A touch goes to the recognisers of the hit view and
// its ancestors first, then to the view unless a recogniser that cancels touches has
// recognised. Transitions are resolved here: require-to-fail waits, should-begin, and
// exclusivity unless recognition is simultaneous.
#include "platform/ui/Window.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {

Window::Window(const Rect& frame)
    : View(frame)
{
    isWindow_ = true;
    keyboard_ = std::make_shared<KeyboardView>();
}

Window::Window()
    : Window(Screen::bounds())
{
}

Window::~Window()
{
    // Recognisers outlive the window when their views are kept elsewhere; their change callbacks
    // point here, and a pending wait (a double tap's) would call back after we are gone.
    for (auto& g : activeGestures_) {
        g->onChange = nullptr;
        g->reset();
    }
    // The screens go while the window is whole: one may still draw on its way out (a player it
    // stops tells its views), and the damage list is declared after the root.
    root_.reset();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (root_ == controller)
        return;
    if (root_ && root_->isViewLoaded()) {
        root_->beginAppearanceTransition(false, false);
        root_->view()->removeFromSuperview();
        root_->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_)
        return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root_->beginAppearanceTransition(true, false);
    insertSubview(v, 0);
    root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::layoutSubviews()
{
    // The keyboard and presented views stay on top of the root view.
    if (keyboard_->superviewPtr() == this)
        bringSubviewToFront(keyboard_.get());
}

bool Window::makeFirstResponder(Responder* responder)
{
    std::shared_ptr<Responder> next;
    if (responder) {
        next = responder->weakResponder().lock();
        assert(next && "a first responder is owned by a shared_ptr");
        if (!next)
            return false;
    }
    std::shared_ptr<Responder> old = firstResponder_.lock();
    if (next == old)
        return true;
    firstResponder_ = next;
    // `old` observes the change through isFirstResponder(); let it end editing.
    if (old)
        old->didResignFirstResponder();
    if (next)
        next->didBecomeFirstResponder();
    if (next && next->acceptsText()) {
        keyboard_->setKeyboardType(next->preferredKeyboardType());
        keyboard_->setReturnKeyType(next->preferredReturnKeyType());
        keyboard_->show(*this);
    } else if (keyboard_->isShown()) {
        keyboard_->hide(*this);
    }
    return true;
}

namespace {
// The first responder when it takes text, kept alive for the call.
std::shared_ptr<Responder> textTaker(const std::weak_ptr<Responder>& weak)
{
    auto r = weak.lock();
    return r && r->acceptsText() ? r : nullptr;
}
}  // namespace

bool Window::typeText(const std::string& text)
{
    auto r = textTaker(firstResponder_);
    if (!r)
        return false;
    // Line breaks in typed text press the return key, as a hardware keyboard does.
    std::string chunk;
    for (char c : text) {
        if (c == '\n') {
            if (!chunk.empty())
                r->insertText(chunk);
            chunk.clear();
            r->returnKeyPressed();
            // Return may hand the focus on (to the next field) or end editing.
            r = textTaker(firstResponder_);
            if (!r)
                return true;
        } else {
            chunk.push_back(c);
        }
    }
    if (!chunk.empty())
        r->insertText(chunk);
    return true;
}

bool Window::pressReturnKey()
{
    auto r = textTaker(firstResponder_);
    if (!r)
        return false;
    r->returnKeyPressed();
    return true;
}

bool Window::pressBackspace()
{
    auto r = textTaker(firstResponder_);
    if (!r)
        return false;
    r->deleteBackward();
    return true;
}

bool Window::pressKey(KeyCommand command, bool extend)
{
    auto r = textTaker(firstResponder_);
    return r && r->performKeyCommand(command, extend);
}

bool Window::cancelEditing()
{
    auto r = firstResponder_.lock();
    if (!r)
        return false;
    r->resignFirstResponder();
    return true;
}

bool Window::setComposition(const std::string& text)
{
    auto r = textTaker(firstResponder_);
    if (!r)
        return false;
    r->setMarkedText(text);
    return true;
}

std::optional<Rect> Window::inputMethodRect() const
{
    auto r = textTaker(firstResponder_);
    return r ? r->textInputRect() : std::nullopt;
}

bool Window::pastePrimarySelection(Point p)
{
    // A field's own subviews (a placeholder label, a left view) paste into the field.
    auto input = hitTest(p);
    while (input && !input->acceptsText())
        input = input->superview();
    if (!input)
        return false;
    // Asked only now: on a desktop the selection's owner, maybe another program, is asked.
    std::optional<std::string> text = TextClipboard::shared().primaryText();
    return text && !text->empty() && input->pasteSelection(*text, p);
}

namespace {
// Whether `v` can be seen and touched: nothing from it up to the window is hidden, see-through
// or closed to touches.
bool reachable(const View* v)
{
    for (; v; v = v->superviewPtr())
        if (v->isHidden() || v->alpha() < 0.01 || !v->isUserInteractionEnabled())
            return false;
    return true;
}

// The text inputs under `root` that Tab can reach, in reading order.
std::vector<View*> textInputsIn(View& root, const Rect& windowBounds)
{
    struct Entry {
        View* view;
        Rect frame;
    };
    std::vector<Entry> found;
    std::vector<View*> stack { &root };
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        if (v->canBecomeFirstResponder() && v->acceptsText() && reachable(v)) {
            Rect f = v->convertRectTo(v->bounds(), nullptr);
            if (f.intersects(windowBounds))
                found.push_back({ v, f });
        }
        for (auto& sub : v->subviews())
            stack.push_back(sub.get());
    }
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (std::abs(a.frame.minY() - b.frame.minY()) > 0.5)
            return a.frame.minY() < b.frame.minY();
        return a.frame.minX() < b.frame.minX();
    });
    std::vector<View*> views;
    for (auto& e : found)
        views.push_back(e.view);
    return views;
}
}  // namespace

bool Window::focusNextTextInput(bool backward)
{
    auto current = firstResponder_.lock();
    View* currentView = current ? current->responderView() : nullptr;
    // The screen is the window's child that holds the first responder, else the topmost one
    // that has inputs (a presented screen or an alert sits above the one it covers).
    std::vector<View*> inputs;
    if (currentView && currentView->window() == this) {
        View* screen = currentView;
        while (screen->superviewPtr() != this)
            screen = screen->superviewPtr();
        inputs = textInputsIn(*screen, bounds());
    } else {
        currentView = nullptr;
        for (auto it = subviews().rbegin(); it != subviews().rend() && inputs.empty(); ++it)
            if (it->get() != keyboard_.get())
                inputs = textInputsIn(**it, bounds());
    }
    if (inputs.empty())
        return false;
    auto at = std::find(inputs.begin(), inputs.end(), currentView);
    std::size_t n = inputs.size(), next;
    if (at == inputs.end())
        next = backward ? n - 1 : 0;
    else
        next = (static_cast<std::size_t>(at - inputs.begin()) + (backward ? n - 1 : 1)) % n;
    if (inputs[next] == currentView)
        return false;
    // An input that refuses to end or begin editing keeps the focus where it is.
    if (current && !current->resignFirstResponder())
        return false;
    return inputs[next]->becomeFirstResponder();
}

namespace {
double areaOf(const Rect& r)
{
    return r.isEmpty() ? 0 : r.width() * r.height();
}

std::optional<Rect> unionOf(const std::vector<Rect>& rects)
{
    std::optional<Rect> all;
    for (const Rect& r : rects)
        all = all ? all->unionWith(r) : r;
    return all;
}
}  // namespace

void addDisjointRect(std::vector<Rect>& rects, const Rect& r)
{
    if (r.isEmpty())
        return;
    Rect adding = r;
    // A merged rectangle may now reach another one: look again until none merges.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects.begin(); it != rects.end(); ++it) {
            const Rect both = it->unionWith(adding);
            if (areaOf(both) <= areaOf(*it) + areaOf(adding)) {
                adding = both;
                rects.erase(it);
                merged = true;
                break;
            }
        }
    }
    rects.push_back(adding);
    while (rects.size() > kMostDisjointRects) {
        std::size_t bestA = 0, bestB = 1;
        double leastAdded = HUGE_VAL;
        for (std::size_t a = 0; a < rects.size(); ++a) {
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const double added
                    = areaOf(rects[a].unionWith(rects[b])) - areaOf(rects[a]) - areaOf(rects[b]);
                if (added < leastAdded) {
                    leastAdded = added;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        const Rect both = rects[bestA].unionWith(rects[bestB]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestB));
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestA));
        addDisjointRect(rects, both);
    }
}

void Window::addDamage(const Rect& area)
{
    Rect visible = area.intersection(bounds());
    if (visible.isEmpty())
        return;
    addDisjointRect(damaged_, visible);
    ++damageVersion_;
}

std::optional<Rect> Window::damagedArea() const
{
    return unionOf(damaged_);
}

namespace {
// `r` (bounds coordinates of `v`) in the coordinates of v's parent, as drawn at `t`.
Rect toParentAt(const View& v, const Rect& r, double t)
{
    const Rect b = v.presentationBounds(t);
    const Point c = v.presentationCenter(t);
    Rect local = r.offsetBy(-b.x() - b.width() / 2, -b.y() - b.height() / 2);
    const AffineTransform m = v.presentationTransform(t);
    if (!m.isIdentity())
        local = m.apply(local);
    return local.offsetBy(c.x, c.y);
}

// What `v` and the subviews it shows cover at `t`, in its bounds coordinates.
Rect subtreeBox(const View& v, double t)
{
    Rect box = v.presentationBounds(t);
    if (v.clipsToBounds())
        return box;
    for (const auto& sub : v.subviews())
        if (!sub->isHidden())
            box = box.unionWith(toParentAt(*sub, subtreeBox(*sub, t), t));
    return box;
}
}  // namespace

std::vector<Rect> Window::animatedRects(double since, double now) const
{
    std::vector<Rect> rects;
    std::vector<const View*> stack;
    for (auto& sub : subviews())
        stack.push_back(sub.get());
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        if (!v->animatesBetween(since, now)) {
            for (auto& sub : v->subviews())
                stack.push_back(sub.get());
            continue;
        }
        // Its whole subtree, where it was drawn last and where it is drawn now, cut by the
        // views above it that clip (a ticker's long line by its strip).
        std::optional<Rect> covered;
        for (double t : { since, now }) {
            Rect r = subtreeBox(*v, t);
            for (const View* up = v; up && up != this && !r.isEmpty(); up = up->superviewPtr()) {
                r = toParentAt(*up, r, t);
                const View* parent = up->superviewPtr();
                if (parent && parent != this && parent->clipsToBounds())
                    r = r.intersection(parent->presentationBounds(t));
            }
            r = r.intersection(bounds());
            if (!r.isEmpty())
                covered = covered ? covered->unionWith(r) : r;
        }
        if (covered)
            addDisjointRect(rects, *covered);
    }
    return rects;
}

std::optional<Rect> Window::animatedArea(double since, double now) const
{
    return unionOf(animatedRects(since, now));
}

std::optional<double> Window::nextPictureChange(double now) const
{
    std::optional<double> next;
    std::vector<const View*> stack { this };
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        if (auto t = v->nextPictureChange(now)) {
            if (*t <= now)
                return now;  // something moves smoothly: no need to look further
            next = next ? std::min(*next, *t) : *t;
        }
        for (auto& sub : v->subviews())
            stack.push_back(sub.get());
    }
    return next;
}

bool Window::hasAnimationsRunning(double now) const
{
    std::vector<const View*> stack { this };
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        if (v->isHidden())
            continue;
        if (v->hasAnimationsRunning(now))
            return true;
        for (auto& sub : v->subviews())
            stack.push_back(sub.get());
    }
    return false;
}

// Touches ----

namespace {
bool controlSwallowsTap(const View* hit, const GestureRecognizer& g)
{
    // A control keeps its own single taps: a one-tap recogniser of an ancestor does not begin.
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1
        && dynamic_cast<const Control*>(hit) && g.view() != hit;
}
}  // namespace

bool Window::scrollWheel(Point p, Point delta)
{
    for (auto view = hitTest(p); view; view = view->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(view.get());
        if (scroll && scroll->scrollByWheel(delta))
            return true;
    }
    return false;
}

bool Window::zoomWheel(Point p, double notches)
{
    for (auto view = hitTest(p); view; view = view->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(view.get());
        if (scroll && scroll->zoomsByWheel())
            return scroll->zoomByWheel(convertPointTo(p, view.get()), notches);
    }
    return false;
}

void Window::touchDown(int id, Point p)
{
    if (sequences_.count(id))
        touchCancel(id);
    auto clock = foundation::Clock::shared();
    double now = clock->monotonic();
    if (lastTapTime_ >= 0 && now - lastTapTime_ < 0.35
        && std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) < 40)
        ++tapCount_;
    else
        tapCount_ = 1;
    lastTapTime_ = now;
    lastTapPoint_ = p;

    Sequence seq;
    seq.touch = std::make_shared<Touch>();
    seq.touch->windowLocation = seq.touch->previousWindowLocation = p;
    seq.touch->phase = TouchPhase::Began;
    seq.touch->tapCount = tapCount_;
    seq.touch->timestamp = now;
    seq.view = hitTest(p);
    if (!seq.view)
        return;
    seq.touch->view = seq.view;
    for (View* v = seq.view.get(); v; v = v->superviewPtr())
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled() || controlSwallowsTap(seq.view.get(), *g))
                continue;
            seq.gestures.push_back(g);
            if (std::find(activeGestures_.begin(), activeGestures_.end(), g)
                == activeGestures_.end()) {
                activeGestures_.push_back(g);
                g->onChange = [this] { resolveGestures(); };
            }
        }
    auto& s = sequences_[id] = std::move(seq);
    Touches ts { s.touch };
    auto gestures = s.gestures;
    for (auto& g : gestures)
        if (g->state() == GestureState::Possible && !g->pendingState())
            g->touchesBegan(ts);
    resolveGestures();
    auto it = sequences_.find(id);
    if (it != sequences_.end() && !it->second.viewCancelled)
        it->second.view->touchesBegan(ts);
}

void Window::touchMove(int id, Point p)
{
    auto it = sequences_.find(id);
    if (it == sequences_.end())
        return;
    Sequence& s = it->second;
    s.touch->previousWindowLocation = s.touch->windowLocation;
    s.touch->windowLocation = p;
    s.touch->phase = TouchPhase::Moved;
    Touches ts { s.touch };
    for (auto& g : std::vector(s.gestures))
        if (!g->isFinished())
            g->touchesMoved(ts);
    resolveGestures();
    it = sequences_.find(id);
    if (it != sequences_.end() && !it->second.viewCancelled)
        it->second.view->touchesMoved(ts);
}

void Window::touchUp(int id, Point p)
{
    auto it = sequences_.find(id);
    if (it == sequences_.end())
        return;
    Sequence s = it->second;
    s.touch->previousWindowLocation = s.touch->windowLocation;
    s.touch->windowLocation = p;
    s.touch->phase = TouchPhase::Ended;
    Touches ts { s.touch };
    for (auto& g : s.gestures)
        if (!g->isFinished())
            g->touchesEnded(ts);
    resolveGestures();
    it = sequences_.find(id);
    bool cancelled = it == sequences_.end() || it->second.viewCancelled;
    sequences_.erase(id);
    if (!cancelled)
        s.view->touchesEnded(ts);
    sweepGestures();
}

void Window::touchCancel(int id)
{
    auto it = sequences_.find(id);
    if (it == sequences_.end())
        return;
    Sequence s = it->second;
    sequences_.erase(it);
    s.touch->phase = TouchPhase::Cancelled;
    Touches ts { s.touch };
    for (auto& g : s.gestures)
        if (!g->isFinished())
            g->touchesCancelled(ts);
    if (!s.viewCancelled)
        s.view->touchesCancelled(ts);
    sweepGestures();
}

void Window::cancelViewTouches(const GestureRecognizer* g)
{
    for (auto& [id, s] : sequences_) {
        if (s.viewCancelled)
            continue;
        if (std::none_of(
                s.gestures.begin(), s.gestures.end(), [&](auto& x) { return x.get() == g; }))
            continue;
        s.viewCancelled = true;
        s.touch->phase = TouchPhase::Cancelled;
        s.view->touchesCancelled({ s.touch });
    }
}

void Window::resolveGestures()
{
    if (resolving_)
        return;
    resolving_ = true;
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto& g : std::vector(activeGestures_)) {
            auto pending = g->pendingState();
            if (!pending)
                continue;
            if (auto req = g->requiredToFail()) {
                GestureState rs = req->state();
                if (rs == GestureState::Began || rs == GestureState::Changed
                    || rs == GestureState::Ended) {
                    g->fail();  // the other one won
                    changed = true;
                    continue;
                }
                bool reqActive = std::find(activeGestures_.begin(), activeGestures_.end(), req)
                    != activeGestures_.end();
                if (reqActive && rs == GestureState::Possible)
                    continue;  // wait until it fails
            }
            if (!g->shouldBegin()) {
                g->fail();
                changed = true;
                continue;
            }
            // Another recogniser already holds the touches.
            bool blocked = false;
            for (auto& other : activeGestures_) {
                if (other == g)
                    continue;
                GestureState os = other->state();
                if ((os == GestureState::Began || os == GestureState::Changed
                        || os == GestureState::Ended)
                    && !g->canRecognizeWith(*other))
                    blocked = true;
            }
            if (blocked) {
                g->fail();
                changed = true;
                continue;
            }
            g->clearPending();
            for (auto& other : std::vector(activeGestures_)) {
                if (other == g || other->isFinished())
                    continue;
                if (other->requiredToFail() == g) {
                    other->fail();
                    continue;
                }
                // A recogniser waiting on another to fail keeps waiting.
                if (other->state() == GestureState::Possible && !other->requiredToFail()
                    && !g->canRecognizeWith(*other))
                    other->fail();
            }
            if (g->cancelsTouchesInView())
                cancelViewTouches(g.get());
            g->commitState(*pending);
            changed = true;
        }
    }
    resolving_ = false;
    if (sequences_.empty())
        sweepGestures();
}

void Window::sweepGestures()
{
    if (resolving_)
        return;
    // Finished recognisers go back to Possible once none of their touches is down.
    for (auto& g : std::vector(activeGestures_)) {
        bool inUse = std::any_of(sequences_.begin(), sequences_.end(), [&](auto& kv) {
            auto& gs = kv.second.gestures;
            return std::find(gs.begin(), gs.end(), g) != gs.end();
        });
        if (inUse)
            continue;
        if (g->isFinished()) {
            g->reset();
            g->onChange = nullptr;
            std::erase(activeGestures_, g);
        } else if (g->state() == GestureState::Possible && !g->pendingState()
            && g->numberOfTouches() == 0 && !dynamic_cast<TapGestureRecognizer*>(g.get())) {
            // Nothing left to wait for.
            g->reset();
            g->onChange = nullptr;
            std::erase(activeGestures_, g);
        }
    }
}

}  // namespace ui
