// A collection view: sections of items from a data source, placed by a flow layout, scrolled
// by the scroll view underneath (paging included). Only items whose frames meet the visible
// area have cells; cells and headers are made by factories registered per reuse identifier
// and reused when they scroll out. A tap selects (or, with multiple selection, toggles) an item
// and tells the delegate. Main thread only.
#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    [[nodiscard]] virtual long numberOfSections(CollectionView&) { return 1; }
    [[nodiscard]] virtual long numberOfItemsInSection(CollectionView&, long section) = 0;
    // Usually dequeueReusableCell(identifier, p) filled in.
    [[nodiscard]] virtual std::shared_ptr<CollectionViewCell> cellForItem(
        CollectionView&, IndexPath p)
        = 0;
    // A header or footer (kCollectionElementKindSectionHeader/Footer) of section p.section.
    [[nodiscard]] virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(
        CollectionView&, const std::string& kind, IndexPath p)
    {
        return nullptr;
    }
};

// Selection events and the flow layout's per-item and per-section answers; every answer
// left out falls back to the layout's properties.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Selection ----
    [[nodiscard]] virtual std::optional<bool> shouldHighlightItem(CollectionView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> shouldSelectItem(CollectionView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> shouldDeselectItem(CollectionView&, IndexPath)
    {
        return std::nullopt;
    }
    virtual void didSelectItem(CollectionView&, IndexPath) { }
    virtual void didDeselectItem(CollectionView&, IndexPath) { }
    // Display ----
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) { }

    // Flow layout ----
    [[nodiscard]] virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<EdgeInsets> insetForSection(CollectionView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> minimumInteritemSpacingForSection(
        CollectionView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView&, long)
    {
        return std::nullopt;
    }
};

// Where scrollToItem puts the item; None scrolls the least that shows it whole.
enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right
};

class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    explicit CollectionView(
        const Rect& frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    [[nodiscard]] std::string className() const override { return "CollectionView"; }

    void setDataSource(std::weak_ptr<CollectionViewDataSource> d);
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    [[nodiscard]] std::shared_ptr<CollectionViewDelegate> delegate() const
    {
        return delegate_.lock();
    }
    // The layout; changing its properties takes effect at the next reloadData() or
    // invalidateLayout().
    [[nodiscard]] CollectionViewFlowLayout& collectionViewLayout() { return *layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    void invalidateLayout();

    // Reuse ----
    void registerClass(CellFactory factory, const std::string& identifier);
    template <class Cell> void registerClass(const std::string& identifier)
    {
        registerClass([] { return std::make_shared<Cell>(); }, identifier);
    }
    void registerSupplementaryClass(
        SupplementaryFactory factory, const std::string& kind, const std::string& identifier);
    template <class V>
    void registerSupplementaryClass(const std::string& kind, const std::string& identifier)
    {
        registerSupplementaryClass([] { return std::make_shared<V>(); }, kind, identifier);
    }
    // A waiting cell of `identifier` (prepared for reuse) or a new one from its factory. The
    // identifier must have been registered.
    [[nodiscard]] std::shared_ptr<CollectionViewCell> dequeueReusableCell(
        const std::string& identifier, IndexPath p);
    [[nodiscard]] std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(
        const std::string& kind, const std::string& identifier, IndexPath p);

    // Data ----
    // Re-reads the data source, clears the selection and lays the visible items out again.
    void reloadData();
    // Asks the data source again for the cells of `paths` that are visible.
    void reloadItems(const std::vector<IndexPath>& paths);
    // The data source already holds the change; counts must match it (checked). Visible
    // cells of the other items and the selection follow their items.
    void insertItems(const std::vector<IndexPath>& paths);
    void deleteItems(const std::vector<IndexPath>& paths);
    // As of the last reload or change.
    [[nodiscard]] long numberOfSections() const { return static_cast<long>(counts_.size()); }
    [[nodiscard]] long numberOfItemsInSection(long section) const;

    // Geometry and visible items (queries lay the view out first when its data changed) ----
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes> layoutAttributesForItem(
        IndexPath p);
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryElement(const std::string& kind, IndexPath p);
    // The item under `p` (content coordinates), else nullopt.
    [[nodiscard]] std::optional<IndexPath> indexPathForItemAtPoint(Point p);
    // Visible items in section and item order, and their cells in the same order.
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleItems() const;
    [[nodiscard]] std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    // The cell of a visible item, else null.
    [[nodiscard]] std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath p) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    [[nodiscard]] std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(
        const std::string& kind, IndexPath p) const;
    void scrollToItem(IndexPath p, CollectionViewScrollPosition position, bool animated = false);

    // Selection ----
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    // In the order they were selected.
    [[nodiscard]] const std::vector<IndexPath>& indexPathsForSelectedItems() const
    {
        return selected_;
    }
    // Without delegate calls, like code does it; single selection drops the previous item.
    void selectItem(IndexPath p, bool animated = false,
        std::optional<CollectionViewScrollPosition> position = std::nullopt);
    void deselectItem(IndexPath p, bool animated = false);

    // Overrides of View:
    void layoutSubviews() override;
    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    using SupplementaryKey = std::pair<std::string, long>;  // kind, section
    [[nodiscard]] bool isValidItem(IndexPath p) const;
    void ensureLoaded();
    void readCounts();
    void recycle(const std::shared_ptr<CollectionViewCell>& cell);
    void recycle(const std::shared_ptr<CollectionReusableView>& view, const std::string& kind);
    void recycleAll();
    void userTapped(IndexPath p);
    // Moves visible cells and selected paths by `remap` (nullopt: the item is gone).
    void remapItems(const std::function<std::optional<IndexPath>(IndexPath)>& remap);

    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::vector<long> counts_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reusableCells_;
    std::map<std::pair<std::string, std::string>,
        std::vector<std::shared_ptr<CollectionReusableView>>>
        reusableSupplementary_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool loaded_ = false;
};

}  // namespace ui
