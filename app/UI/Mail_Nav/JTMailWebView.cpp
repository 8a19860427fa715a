// The body's scroll view. A page up to kMaxPageHeight tall lies in the content at its full
// size; a taller one is seen through a web view of the visible height, moved with every scroll
// to the visible part of the page (clamped to the page), while the engine scrolls the page by
// the same amount: one small script per change, at most one in flight. The content stays as
// tall as the whole page, so the scroll indicator, a flick and the wheel reach its end.
#include "app/UI/Mail_Nav/JTMailWebView.h"

#include "app/UI/Mail_Nav/model/MailBodyPage.h"

#include <algorithm>
#include <cstdio>

JTMailWebView::JTMailWebView(const ui::Rect& frame)
    : ui::ScrollView(frame)
{
    webView_
        = std::make_shared<ui::WebView>(ui::Rect { 0, 0, frame.size.width, frame.size.height });
    addSubview(webView_);
    minimumZoomScale = kMinimumZoom;
    maximumZoomScale = kMaximumZoom;
    layoutPage();
    // The scroll view's own pinch zooms a delegate's view by a transform; the page is zoomed by
    // the engine instead, so it stays sharp and the header and footer keep their size.
    self_ = std::make_shared<JTMailWebView*>(this);
    pinchGestureRecognizer()->addAction([cell = self_](ui::GestureRecognizer& g) {
        if (*cell)
            (*cell)->handlePinch(static_cast<ui::PinchGestureRecognizer&>(g));
    });
}

JTMailWebView::~JTMailWebView()
{
    *self_ = nullptr;
}

void JTMailWebView::setHeaderView(std::shared_ptr<ui::View> header)
{
    if (header_)
        header_->removeFromSuperview();
    header_ = std::move(header);
    if (header_)
        addSubview(header_);
    layoutPage();
}

void JTMailWebView::setFooterView(std::shared_ptr<ui::View> footer)
{
    if (footer_)
        footer_->removeFromSuperview();
    footer_ = std::move(footer);
    if (footer_)
        addSubview(footer_);
    layoutPage();
}

void JTMailWebView::setPageSize(ui::Size cssSize)
{
    pageSize_ = { std::max(0.0, cssSize.width), std::max(0.0, cssSize.height) };
    layoutPage();
}

void JTMailWebView::setPageZoom(double zoom)
{
    zoom_ = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    webView_->setZoomScale(zoom_);
    layoutPage();
}

void JTMailWebView::zoomPage(double zoom, ui::Point anchor)
{
    const double old = zoom_;
    const ui::Point offset = contentOffset();
    const double headerHeight = header_ ? header_->frame().size.height : 0;
    // The page point under the anchor, at zoom 1.
    const ui::Point page { (offset.x + anchor.x) / old,
        (offset.y + anchor.y - headerHeight) / old };
    setPageZoom(zoom);
    const ui::Size content = contentSize();
    const ui::Size visible = bounds().size;
    const double x = page.x * zoom_ - anchor.x;
    const double y = page.y * zoom_ + headerHeight - anchor.y;
    setContentOffset({ std::clamp(x, 0.0, std::max(0.0, content.width - visible.width)),
        std::clamp(y, 0.0, std::max(0.0, content.height - visible.height)) });
    keepContentsInScreenCenter();
}

void JTMailWebView::handlePinch(ui::PinchGestureRecognizer& pinch)
{
    switch (pinch.state()) {
    case ui::GestureState::Began:
        pinchStartZoom_ = zoom_;
        [[fallthrough]];
    case ui::GestureState::Changed: {
        const ui::Point at = pinch.locationInView(this);
        const ui::Point offset = contentOffset();
        zoomPage(pinchStartZoom_ * pinch.scale(), { at.x - offset.x, at.y - offset.y });
        break;
    }
    case ui::GestureState::Ended:
        // The page may lay itself out again at the new zoom; its size is read anew.
        measurePage({});
        break;
    default:
        break;
    }
}

void JTMailWebView::measurePage(std::function<void(bool)> done)
{
    std::weak_ptr<ui::View> weak = weak_from_this();
    webView_->evaluateJavaScript(mailbody::kMeasureScript,
        [weak, done = std::move(done)](foundation::Result<foundation::Value> result) {
            auto self = std::static_pointer_cast<JTMailWebView>(weak.lock());
            bool answered = self && result.ok() && result.value().array().size() == 2;
            if (answered) {
                const auto& size = result.value().array();
                self->setPageSize({ size[0].doubleValue(), size[1].doubleValue() });
                ++self->measureCount_;
                // Measured after each load, whose page starts at its top.
                if (self->followsScrolling())
                    self->scrollPageInEngine(true);
            }
            if (done)
                done(answered);
        });
}

double JTMailWebView::headerHeight() const
{
    return header_ ? header_->frame().size.height : 0;
}

bool JTMailWebView::followsScrolling() const
{
    return pageSize_.height * zoom_ > kMaxPageHeight;
}

void JTMailWebView::layoutPage()
{
    if (followsScrolling()) {
        followScrolling();
    } else {
        const double viewWidth = bounds().size.width;
        // The page keeps its CSS width at every zoom, so zooming scales it instead of reflowing.
        const double width = std::max(viewWidth, pageSize_.width) * zoom_;
        webView_->setFrame({ 0, headerHeight(), width, pageSize_.height * zoom_ });
        if (pageScrollY_ != 0) {
            pageScrollY_ = 0;
            scrollPageInEngine();
        }
    }
    keepContentsInScreenCenter();
}

void JTMailWebView::followScrolling()
{
    const double width = std::max(bounds().size.width, pageSize_.width) * zoom_;
    const double page = pageSize_.height * zoom_;
    const double shown = std::min(page, bounds().size.height);
    const double top = headerHeight();
    const double y = std::clamp(contentOffset().y, top, top + page - shown);
    webView_->setFrame({ 0, y, width, shown });
    const double scrollY = (y - top) / zoom_;
    if (scrollY != pageScrollY_) {
        pageScrollY_ = scrollY;
        scrollPageInEngine();
    }
}

void JTMailWebView::scrollPageInEngine(bool again)
{
    if (again)
        pageScrollSent_ = -1;
    if (pageScrollInFlight_ || pageScrollSent_ == pageScrollY_)
        return;
    pageScrollInFlight_ = true;
    pageScrollSent_ = pageScrollY_;
    char script[64];
    std::snprintf(script, sizeof script, "window.scrollTo(0,%.2f)", pageScrollY_);
    std::weak_ptr<ui::View> weak = weak_from_this();
    webView_->evaluateJavaScript(script, [weak](foundation::Result<foundation::Value>) {
        auto self = std::static_pointer_cast<JTMailWebView>(weak.lock());
        if (!self)
            return;
        self->pageScrollInFlight_ = false;
        // The latest place, if the scrolling went on meanwhile.
        self->scrollPageInEngine();
    });
}

void JTMailWebView::keepContentsInScreenCenter()
{
    const double x = contentOffset().x;
    if (header_) {
        ui::Rect frame = header_->frame();
        header_->setFrame({ x, 0, frame.size.width, frame.size.height });
    }
    const ui::Rect page = webView_->frame();
    // Under the whole page, also when only a window of it is the web view.
    const double pageBottom = headerHeight() + pageSize_.height * zoom_;
    double footerHeight = 0;
    if (footer_) {
        ui::Rect frame = footer_->frame();
        footer_->setFrame({ x, pageBottom, frame.size.width, frame.size.height });
        footerHeight = frame.size.height;
    }
    const ui::Size size = contentSize();
    const ui::Size wanted { page.size.width, pageBottom + footerHeight };
    if (size.width != wanted.width || size.height != wanted.height)
        setContentSize(wanted);
}

void JTMailWebView::didScroll()
{
    if (followsScrolling())
        followScrolling();
    keepContentsInScreenCenter();
}
