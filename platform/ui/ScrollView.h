// A scroll view: its bounds origin is the content offset; a pan drags the content within
// contentSize (plus insets), clamped at the edges.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging(ScrollView&) { }
};

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;
    [[nodiscard]] std::string className() const override { return "ScrollView"; }

    [[nodiscard]] Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    [[nodiscard]] Point contentOffset() const { return bounds().origin; }
    // Not clamped: code may place the content anywhere (pull-to-refresh, insets).
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset;
    bool scrollEnabled = true;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const
    {
        return pan_;
    }
    // The offsets a drag may reach.
    [[nodiscard]] Point minimumOffset() const;
    [[nodiscard]] Point maximumOffset() const;
    [[nodiscard]] bool isDragging() const { return dragging_; }

protected:
    virtual void didScroll() { }

private:
    void handlePan(PanGestureRecognizer& pan);
    Size contentSize_;
    // The recogniser may outlive this view in a window's touch state; its action goes through
    // this cell, cleared by the destructor.
    std::shared_ptr<ScrollView*> self_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    Point dragStart_;
    bool dragging_ = false;
};

}  // namespace ui
