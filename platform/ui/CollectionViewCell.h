// The views a collection view shows: reusable supplementary views (section headers and
// footers) and item cells. The collection view makes them through factories registered per
// reuse identifier and hands back the ones that leave the visible area for reuse.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

class CollectionView;

class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "CollectionReusableView"; }

    // The identifier the view was dequeued under; empty for a view made by hand.
    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the collection view hands out a reused view.
    virtual void prepareForReuse() { }

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

// An item cell: content goes into contentView(); selectedBackgroundView (when set) shows
// behind it while the cell is selected or highlighted.
class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "CollectionViewCell"; }

    [[nodiscard]] View& contentView() { return *contentView_; }
    [[nodiscard]] const std::shared_ptr<View>& contentViewPtr() const { return contentView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    [[nodiscard]] bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    // Clears selection and highlight; subclasses reset their own content too.
    void prepareForReuse() override;

    void layoutSubviews() override;

private:
    void updateBackgrounds();
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
