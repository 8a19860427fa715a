// The message body with a header above it and a footer below it. A scroll view holds the
// header, the web view and the footer; the web view takes the whole size of its page (the
// app's own script measures it after each load and zoom), so the page never scrolls inside
// the engine and everything scrolls as one. After each scroll and zoom the header and the
// footer go back to the content offset's x, so they stay on screen when the page is wider
// than the view. A page taller than the engine's offscreen limit keeps that height and
// scrolls inside the web view, with the footer under it. A two-finger pinch zooms the page
// about the fingers' centre. Main thread only.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/web/WebView.h"

#include <functional>
#include <memory>

class JTMailWebView : public ui::ScrollView {
public:
    // An X window ends at 32,767 pixels: about 16,000 points at scale 2.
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

    // Puts header and footer back at the content offset's x; the footer under the page.
    void keepContentsInScreenCenter();

protected:
    // Overrides of ScrollView:
    void didScroll() override;

private:
    void layoutPage();
    void handlePinch(ui::PinchGestureRecognizer& pinch);

    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::View> footer_;
    ui::Size pageSize_;
    double zoom_ = 1;
    int measureCount_ = 0;
    double pinchStartZoom_ = 1;
    // Cleared when this view dies, so the pinch's action does nothing afterwards.
    std::shared_ptr<JTMailWebView*> self_;
};
