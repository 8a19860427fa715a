// Switch, page control, segmented control, activity indicator and progress view: small state
// and drawing each; value changes send ValueChanged.
#include "platform/ui/SmallControls.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Switch ----

Switch::Switch(const Rect& frame)
    : Control({ frame.x(), frame.y(), 51, 31 })
{
}

void Switch::setOn(bool on, bool)
{
    // Setting the state from code sends no ValueChanged; only a touch does, in endTracking.
    if (on_ == on)
        return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch& touch)
{
    // The finger may stray up to 70 points outside the switch and still flip it: for 51 by 31
    // bounds, x from -70 to 121 and y from -70 to 101.
    if (!bounds().insetBy(-70, -70).contains(touch.locationIn(this)))
        return;
    on_ = !on_;
    setNeedsDisplay();
    // Sent after the flip, so a handler reads the new state.
    sendActions(ControlEvent::ValueChanged);
}

void Switch::drawRect(GraphicsContext& g, const Rect&)
{
    Rect b = bounds();
    double r = b.height() / 2;
    g.fillRoundedRect(b, r, on_ ? onTintColor : Color::white(0.9));
    // When off, a white inner shape leaves a 1.5 point grey rim; taking 1.5 off the radius keeps
    // the two outlines parallel.
    if (!on_)
        g.fillRoundedRect(b.insetBy(1.5, 1.5), r - 1.5, Color::white());
    // At height 31 the knob is 27 across, with its left edge at 2 when off and at 51 - 27 - 2 = 22
    // when on. The faint ellipse half a point lower is its shadow.
    double d = b.height() - 4;
    double x = on_ ? b.maxX() - d - 2 : b.x() + 2;
    g.fillEllipse({ x, b.y() + 2.5, d, d }, Color::black().withAlpha(0.12));
    g.fillEllipse({ x, b.y() + 2, d, d }, Color::white());
    // Drawn last so that the half-transparent white fades the track and the knob alike.
    if (!isEnabled())
        g.fillRoundedRect(b, r, Color::white(1, 0.5));
}

// Page control ----

void PageControl::setNumberOfPages(int n)
{
    pages_ = std::max(0, n);
    // Going from 5 pages to 3 while on page 4 moves to page 2, without an event. The inner max
    // keeps the upper bound at 0 when there are no pages, since std::clamp needs its bounds in
    // order.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int p)
{
    p = std::clamp(p, 0, std::max(0, pages_ - 1));
    if (p == current_)
        return;  // a banner sets its page on every step of a scroll
    current_ = p;
    setNeedsDisplay();
}

void PageControl::endTracking(const Touch& touch)
{
    Point p = touch.locationIn(this);
    // Having no pages must leave here, or the clamp below would get an upper bound of -1.
    if (!bounds().contains(p) || pages_ == 0)
        return;
    // A tap moves one page, back from the left half and forward from the right, whichever dot it
    // hits. At either end the clamp gives the current page again and no event is sent.
    int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0, pages_ - 1);
    if (next == current_)
        return;
    current_ = next;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

void PageControl::drawRect(GraphicsContext& g, const Rect&)
{
    if (pages_ == 0 || (hidesForSinglePage && pages_ == 1))
        return;
    const double dot = 7, gap = 9;
    // Three pages take 3 * 7 + 2 * 9 = 39 points, so the first dot starts 19.5 left of the middle
    // and each next one 16 further on.
    double total = pages_ * dot + (pages_ - 1) * gap;
    double x = bounds().midX() - total / 2, y = bounds().midY() - dot / 2;
    for (int i = 0; i < pages_; ++i, x += dot + gap)
        g.fillEllipse({ x, y, dot, dot },
            i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
}

// Segmented control ----

SegmentedControl::SegmentedControl(std::vector<std::string> items, const Rect& frame)
    : Control(frame)
    , items_(std::move(items))
{
    // An empty frame gives only the origin; the width is 60 a segment, so three make 180. The
    // count comes from items_, as the parameter has been moved from.
    if (frame.isEmpty())
        setFrame({ frame.x(), frame.y(), 60.0 * std::max<std::size_t>(1, items_.size()), 29 });
}

void SegmentedControl::setTitle(const std::string& title, int segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        items_[segment] = title;
    setNeedsDisplay();
}

void SegmentedControl::insertSegment(const std::string& title, int at)
{
    at = std::clamp(at, 0, numberOfSegments());
    items_.insert(items_.begin() + at, title);
    // Keeps the same item selected: with 1 selected, inserting at 0 or 1 makes it 2. No selection,
    // -1, is below every position and stays.
    if (selected_ >= at)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    items_.clear();
    selected_ = -1;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int i)
{
    // An index out of range clears the selection, and no event is sent.
    selected_ = (i >= 0 && i < numberOfSegments()) ? i : -1;
    setNeedsDisplay();
}

void SegmentedControl::endTracking(const Touch& touch)
{
    Point p = touch.locationIn(this);
    if (!bounds().contains(p) || items_.empty())
        return;
    // At width 180 with three segments, x = 130 gives 130 / 60, segment 2. The clamp guards
    // against rounding at the right edge.
    int i = static_cast<int>(p.x / (bounds().width() / items_.size()));
    i = std::clamp(i, 0, numberOfSegments() - 1);
    if (i == selected_)
        return;
    selected_ = i;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

void SegmentedControl::drawRect(GraphicsContext& g, const Rect&)
{
    // The outline is 1 wide and centred on its path, so the half-point inset keeps it inside the
    // bounds.
    Rect b = bounds().insetBy(0.5, 0.5);
    if (items_.empty())
        return;
    double w = b.width() / items_.size();
    double lh = font.lineHeight();
    TextLayoutOptions o { { kUnlimited, kUnlimited }, 1, LineBreakMode::TruncateTail };
    // The clip rounds the fill of a selected end segment. It is undone before the outline is
    // stroked, as it would cut off the outer half of that line.
    g.save();
    g.clipToRoundedRect(b, 4);
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect seg { b.x() + i * w, b.y(), w, b.height() };
        if (i == selected_)
            g.fillRect(seg, tintColor);
        if (i > 0)
            g.strokeLine({ seg.x(), b.y() }, { seg.x(), b.maxY() }, 1, tintColor);
        // The text gets 4 points of space on each side, and a longer title is cut at its tail.
        o.maxSize = { w - 8, lh };
        g.drawText(items_[i], { seg.x() + 4, seg.midY() - lh / 2, w - 8, lh }, font,
            i == selected_ ? Color::white() : tintColor, TextAlignment::Center, o);
    }
    g.restore();
    g.strokeRoundedRect(b, 4, 1, tintColor);
}

// Activity indicator ----

ActivityIndicatorView::ActivityIndicatorView(Style style)
{
    double side = style == Style::WhiteLarge ? 37 : 20;
    setFrame({ 0, 0, side, side });
    color = style == Style::Gray ? Color::gray() : Color::white();
    // Hidden until startAnimating, whatever hidesWhenStopped says.
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicatorView::startAnimating()
{
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    // Twelve spokes turning once a second, a spoke at a time: twelve pictures a second rather
    // than one a display frame. The renderer reads the rotation off the clock.
    PropertyAnimation spin;
    spin.property = PropertyAnimation::Property::Rotation;
    spin.from = 0;
    spin.to = 2 * M_PI;
    spin.duration = 1.0;
    // An infinite count: the turning ends only when stopAnimating removes the animation by the
    // same key.
    spin.repeatCount = HUGE_VAL;
    // Each step is a twelfth of a turn, the same as the spacing of the spokes, so they land on
    // each other's places and only the shading seems to move.
    spin.steps = 12;
    addAnimation("spin", spin);
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    removeAnimation("spin");
    if (hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::drawRect(GraphicsContext& g, const Rect&)
{
    Point c = bounds().center();
    double r = bounds().width() / 2;
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // Each spoke runs from 0.45 to 0.95 of the radius, 4.5 to 9.5 at side 20, and opacity
        // climbs from 0.2 on the first to 1 on the last.
        Point p0 { c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45 };
        Point p1 { c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95 };
        g.strokeLine(p0, p1, std::max(2.0, r / 5), color.withAlpha(0.2 + 0.8 * i / 11.0));
    }
}

// Progress view ----

ProgressView::ProgressView(const Rect& frame)
    : View({ frame.x(), frame.y(), frame.width(), 2 })
{
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double p, bool)
{
    // NaN is tested first because std::clamp would pass it through into the bar's width.
    progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::drawRect(GraphicsContext& g, const Rect&)
{
    g.fillRect(bounds(), trackTintColor);
    // Painted over the full-width track: progress 0.25 in a width of 200 covers the first 50
    // points.
    g.fillRect({ 0, 0, bounds().width() * progress_, bounds().height() }, progressTintColor);
}

}  // namespace ui
