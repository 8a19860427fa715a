// The message body with a header above it and a footer below it. A scroll view holds the
// header, the web view and the footer, and everything scrolls as one: the content is as tall
// as header, page (the app's own script measures it after each load and zoom) and footer. A
// page up to kMaxPageHeight tall gets a web view of its whole size, so it never scrolls inside
// the engine. A taller one (a 12 MB log: millions of points) is shown through a web view of
// the visible height that follows the scrolling, with the page scrolled inside the engine to
// the same place, so the last line is reached as the first is, and the engine draws only what
// is shown. After each scroll and zoom the header and the footer go back to the content
// offset's x, so they stay on screen when the page is wider than the view. A two-finger pinch
// zooms the page about the fingers' centre. Main thread only.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/web/WebView.h"

#include <functional>
#include <memory>

class JTMailWebView : public ui::ScrollView {
public:
    // The tallest page given a web view of its own height. The engine's offscreen window and
    // its snapshot (a cairo surface) end at 32,767 pixels, about 16,000 points at scale 2, and
    // a snapshot that tall is 24 MB at scale 1.
    static constexpr double kMaxPageHeight = 16000;
    static constexpr double kMinimumZoom = 1;
    static constexpr double kMaximumZoom = 4;

    explicit JTMailWebView(const ui::Rect& frame);
    ~JTMailWebView() override;
    [[nodiscard]] std::string className() const override { return "JTMailWebView"; }

    [[nodiscard]] const std::shared_ptr<ui::WebView>& webView() const { return webView_; }

    // Taking a new header or footer takes the old one out.
    void setHeaderView(std::shared_ptr<ui::View> header);
    [[nodiscard]] const std::shared_ptr<ui::View>& headerView() const { return header_; }
    void setFooterView(std::shared_ptr<ui::View> footer);
    [[nodiscard]] const std::shared_ptr<ui::View>& footerView() const { return footer_; }

    // The page's own size in CSS pixels at zoom 1; the web view becomes that size times the
    // zoom (at least the view's width).
    void setPageSize(ui::Size cssSize);
    [[nodiscard]] ui::Size pageSize() const { return pageSize_; }
    // Zooms the page (clamped to 1…4) and lays everything out again.
    void setPageZoom(double zoom);
    // Zooms as setPageZoom() and scrolls so that the content under `anchor` (a point of the
    // visible bounds, relative to their top left) stays under it.
    void zoomPage(double zoom, ui::Point anchor);
    [[nodiscard]] double pageZoom() const { return zoom_; }
    // Asks the page for its size; `done` runs on the main queue with whether it answered.
    void measurePage(std::function<void(bool)> done);
    // Answers the page gave so far.
    [[nodiscard]] int measureCount() const { return measureCount_; }
    // Whether the page is taller than kMaxPageHeight at its zoom, and shown through a web view
    // of the visible height that follows the scrolling.
    [[nodiscard]] bool followsScrolling() const;
    // Where the page is scrolled inside the engine, in CSS pixels from its top: 0 unless it
    // follows the scrolling. The engine takes it a script's round trip later.
    [[nodiscard]] double pageScrollY() const { return pageScrollY_; }

    // Puts header and footer back at the content offset's x; the footer under the page.
    void keepContentsInScreenCenter();

protected:
    // Overrides of ScrollView:
    void didScroll() override;

private:
    void layoutPage();
    // The web view of a page taller than kMaxPageHeight placed over the visible part of the
    // page, and the page scrolled to match.
    void followScrolling();
    // Asks the engine to scroll the page to pageScrollY_: one script at a time, the latest
    // place after it; `again` sends it even when it was sent already (a new load starts at 0).
    void scrollPageInEngine(bool again = false);
    [[nodiscard]] double headerHeight() const;
    void handlePinch(ui::PinchGestureRecognizer& pinch);

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::View> footer_;
    ui::Size pageSize_;
    double zoom_ = 1;
    int measureCount_ = 0;
    double pageScrollY_ = 0;
    // What the engine was last asked for, and whether that script is still out.
    double pageScrollSent_ = 0;
    bool pageScrollInFlight_ = false;
    double pinchStartZoom_ = 1;
    // Cleared when this view dies, so the pinch's action does nothing afterwards.
    std::shared_ptr<JTMailWebView*> self_;
};
