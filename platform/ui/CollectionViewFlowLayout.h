// The flow layout of a collection view: per section an optional header, the items in lines
// across the scroll direction (wrapping when a line is full), an optional footer. Sizes and
// spacings come from the layout's properties or, per item and section, from the collection
// view's delegate. Frames are computed once per prepare() and queried by rectangle.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

enum class CollectionViewScrollDirection { Vertical, Horizontal };

inline const std::string kCollectionElementKindSectionHeader = "SectionHeader";
inline const std::string kCollectionElementKindSectionFooter = "SectionFooter";

struct CollectionViewLayoutAttributes {
    enum class Category { Cell, SupplementaryView };
    Category category = Category::Cell;
    std::string elementKind;  // empty for cells
    IndexPath indexPath;  // supplementary views: row 0
    Rect frame;  // content coordinates
    friend bool operator==(
        const CollectionViewLayoutAttributes&, const CollectionViewLayoutAttributes&)
        = default;
};

// Line rule: the free width of a full line is shared equally by its gaps, so grids line up
// with both insets; the last line of a section keeps the minimum spacing and starts at the
// leading inset, as does a line holding one item. Items are centred across their line's depth.
// A section without items takes no insets, only its header and footer.
class CollectionViewFlowLayout {
public:
    Size itemSize { 50, 50 };
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    // Only the extent along the scroll direction counts (height when vertical); the other
    // spans the collection view. Zero: no header (footer).
    Size headerReferenceSize;
    Size footerReferenceSize;
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;

    // Recomputes every frame from the view's item counts, bounds and delegate.
    void prepare(CollectionView& view);
    [[nodiscard]] Size contentSize() const { return contentSize_; }
    // Cells and supplementary views whose frames meet `rect`, in section and item order.
    [[nodiscard]] std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const Rect& rect) const;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(
        IndexPath p) const;
    // Header or footer of section `p.section`; nullopt when it has none.
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryView(const std::string& kind, IndexPath p) const;

private:
    struct Line {
        double mainStart = 0, mainEnd = 0;
        long first = 0, count = 0;
    };
    struct Section {
        double mainStart = 0, mainEnd = 0;
        std::optional<Rect> header, footer;
        std::vector<Rect> items;
        std::vector<Line> lines;
    };
    [[nodiscard]] bool vertical() const
    {
        return scrollDirection == CollectionViewScrollDirection::Vertical;
    }
    std::vector<Section> sections_;
    Size contentSize_;
    bool verticalPrepared_ = true;
};

}  // namespace ui
