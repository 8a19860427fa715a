// A table view: sections of rows from a data source, laid out top to bottom with section
// headers and footers and table header/footer views. Only rows in the visible band have cells;
// a scroll hands back the cells of rows that left and asks only for the rows that entered.
// With an estimated row height, rows are also measured only as they come into view: a table of
// 20,000 rows asks the delegate for the heights of the rows on screen, not of every row.
// Cells are reused by identifier. A tap selects; a horizontal swipe over an editable row opens
// its row actions; a right-side index jumps to sections. Main thread only.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

struct IndexPath {
    long section = 0;
    long row = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class TableView;

enum class TableViewCellEditingStyle { None, Delete, Insert };
// How an inserted, deleted or reloaded row comes and goes: it fades, or slides in from (out to)
// that side while fading; Automatic and Middle fade. Rows that stay move to their new places
// alongside; None changes the rows at once.
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    [[nodiscard]] virtual long numberOfSections(TableView&) { return 1; }
    [[nodiscard]] virtual long numberOfRowsInSection(TableView&, long section) = 0;
    // Never null: the table shows an empty cell in place of a null answer.
    [[nodiscard]] virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    [[nodiscard]] virtual std::optional<std::string> titleForHeaderInSection(TableView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<std::string> titleForFooterInSection(TableView&, long)
    {
        return std::nullopt;
    }
    // Rows swipe open to their actions only when this says so.
    [[nodiscard]] virtual bool canEditRow(TableView&, IndexPath) { return false; }
    // The default delete button of a swiped row calls this with Delete.
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }
    // Titles of the right-side index; none (the default) shows no index.
    [[nodiscard]] virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
    // The section a tap on index title `title` (at `index`) scrolls to.
    [[nodiscard]] virtual long sectionForSectionIndexTitle(
        TableView&, const std::string& /*title*/, long index)
    {
        return index;
    }
};

// A button behind a swiped row. `handler` runs on the main thread when it is tapped; the row
// closes first.
struct TableViewRowAction {
    std::string title;
    Color backgroundColor = Color::rgb(255, 59, 48);
    std::function<void(const TableViewRowAction&, IndexPath)> handler;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    [[nodiscard]] virtual std::optional<double> heightForRow(TableView&, IndexPath)
    {
        return std::nullopt;
    }
    // With TableView::estimatedRowHeight set: the height of a row not measured yet, which must
    // be cheap (a height known already, or a guess); nullopt takes estimatedRowHeight.
    [[nodiscard]] virtual std::optional<double> estimatedHeightForRow(TableView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> heightForHeaderInSection(TableView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> heightForFooterInSection(TableView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long)
    {
        return nullptr;
    }
    [[nodiscard]] virtual std::shared_ptr<View> viewForFooterInSection(TableView&, long)
    {
        return nullptr;
    }
    // The row to select instead of `path`, or nullopt to refuse; the default accepts.
    [[nodiscard]] virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath path)
    {
        return path;
    }
    virtual void didSelectRow(TableView&, IndexPath) { }
    virtual void didDeselectRow(TableView&, IndexPath) { }
    // Buttons behind a swiped row, the first at the right edge; nullopt gives one delete button.
    [[nodiscard]] virtual std::optional<std::vector<TableViewRowAction>> editActionsForRow(
        TableView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<std::string> titleForDeleteConfirmationButton(
        TableView&, IndexPath)
    {
        return std::nullopt;
    }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewSeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string&)>;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    [[nodiscard]] std::string className() const override { return "TableView"; }
    [[nodiscard]] TableViewStyle style() const { return style_; }

    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    // Appearance ----
    double rowHeight = 44;
    // Above 0, heightForRow is asked only for rows coming into view and rows a scrollToRow
    // needs; the others take the delegate's estimatedHeightForRow, else this. A measured height
    // is kept across row updates (the row after an inserted or deleted one is measured again)
    // until its row is reloaded or the table reloads. While rows on screen are measured, the
    // first of them measured before stays where it was, so a scroll up does not jump.
    double estimatedRowHeight = 0;
    // -1: 28 for titled headers (grouped: 35), else 0 (18). A plain table's headers stay at the
    // top (below contentInset.top) while their section's rows scroll under them.
    double sectionHeaderHeight = -1;
    double sectionFooterHeight = -1;  // -1: 28 for titled footers, else 0
    TableViewSeparatorStyle separatorStyle = TableViewSeparatorStyle::SingleLine;
    Color separatorColor = Color::rgb(200, 199, 204);
    // When set, every cell's separator takes these insets.
    std::optional<EdgeInsets> separatorInset;
    Color sectionIndexColor = Color::tint();
    void setTableHeaderView(std::shared_ptr<View> v);
    void setTableFooterView(std::shared_ptr<View> v);
    [[nodiscard]] std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
    [[nodiscard]] std::shared_ptr<View> tableFooterView() const { return tableFooter_; }

    // Cells ----
    // Re-reads the data source and lays the visible rows out again.
    void reloadData();
    // The same, showing row `p` at `position` straight away: no row elsewhere is measured or
    // made first.
    void reloadData(IndexPath p, TableViewScrollPosition position);
    // After this, dequeueReusableCell(identifier) makes a cell with `factory` when none waits.
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    // A waiting cell with `identifier` (prepared for reuse), else a new one from the registered
    // factory, else null.
    [[nodiscard]] std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    [[nodiscard]] std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath p) const;
    [[nodiscard]] std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;

    // Geometry ----
    [[nodiscard]] long numberOfSections() const { return static_cast<long>(sections_.size()); }
    [[nodiscard]] long numberOfRowsInSection(long s) const;
    // Empty for a row that does not exist.
    [[nodiscard]] Rect rectForRow(IndexPath p) const;
    [[nodiscard]] Rect rectForHeaderInSection(long s) const;
    [[nodiscard]] Rect rectForFooterInSection(long s) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    void scrollToRow(IndexPath p, TableViewScrollPosition position = TableViewScrollPosition::Top,
        bool animated = false);

    // Selection ----
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Selects in code: no delegate calls (as on the platform).
    void selectRow(IndexPath p, bool animated = false,
        TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(IndexPath p, bool animated = false);

    // Row and section updates: the data source already answers with the change ----
    // Between these two, changes are gathered and the geometry is built once at the end.
    void beginUpdates();
    void endUpdates();
    // Between beginUpdates and endUpdates: the first row on screen now keeps its place on
    // screen through the update; rows inserted or deleted above it move the offset instead.
    void keepVisibleRowsInPlace();
    void insertRows(const std::vector<IndexPath>& paths, TableViewRowAnimation = {});
    void deleteRows(const std::vector<IndexPath>& paths, TableViewRowAnimation = {});
    void reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation = {});
    void insertSections(const std::vector<long>& sections, TableViewRowAnimation = {});
    void deleteSections(const std::vector<long>& sections, TableViewRowAnimation = {});
    void reloadSections(const std::vector<long>& sections, TableViewRowAnimation = {});

    // Swiped rows ----
    [[nodiscard]] std::optional<IndexPath> indexPathForSwipedRow() const { return swiped_; }
    // Opens the row actions of `p` as a left swipe would; false when the row cannot edit.
    bool openSwipeActions(IndexPath p);
    void closeSwipeActions();

    // Section index ----
    // The right-side index column; null while the data source gives no index titles.
    [[nodiscard]] std::shared_ptr<View> sectionIndexView() const;
    // What a tap on index entry `index` does.
    void selectSectionIndex(long index);

    // Overrides of View:
    void layoutSubviews() override;
    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

protected:
    // Overrides of ScrollView:
    void didScroll() override;

private:
    struct Section {
        double headerY = 0, headerHeight = 0, footerY = 0, footerHeight = 0;
        std::optional<std::string> title, footerTitle;
        std::shared_ptr<View> headerView, footerView;
        std::vector<double> rowY, rowHeight;
    };
    class SwipeArbiter;
    class IndexView;
    friend class SwipeArbiter;

    void computeGeometry();
    void layoutVisibleRows();
    // A plain table's section headers stay at the top while their section scrolls under it.
    void pinSectionHeaders();
    [[nodiscard]] bool estimating() const { return estimatedRowHeight > 0; }
    // Estimating began after the last layout: the measured heights are not sized yet.
    [[nodiscard]] bool heightsStale() const
    {
        return estimating() && measured_.size() != sections_.size();
    }
    [[nodiscard]] std::vector<IndexPath> rowsInBand(double top, double bottom) const;
    // Asks the delegate for the height of `p` when not measured yet; true when it changed.
    bool measureRow(IndexPath p);
    // Positions of every row, header and footer from row `p` on, after heights changed.
    void restackFrom(IndexPath p);
    // Measures the rows in view until none is left unmeasured, keeping the first row that was
    // measured before in its place on screen.
    void measureVisibleRows();
    // Measures the rows a scroll to `p` at `position` shows.
    void measureAround(IndexPath p, TableViewScrollPosition position);
    // Measured heights follow row and section updates.
    void heightsInserted(const std::vector<IndexPath>& added);
    void heightsDeleted(const std::vector<IndexPath>& removed);
    void configureCell(TableViewCell& cell, IndexPath p);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void recycleAll();
    void updateIndexView();
    void installSwipeGesture();
    void selectFromTouch(IndexPath p);
    void handleSwipePan(PanGestureRecognizer& pan);
    [[nodiscard]] std::vector<TableViewRowAction> actionsForRow(IndexPath p);
    // Moves row-keyed state (visible cells, selection, swiped row) after an update.
    void remapRows(const std::function<std::optional<IndexPath>(IndexPath)>& map);
    void geometryChanged();
    // Row animations ----
    // Notes `style` for the next layout; false (nothing to animate) for None or off screen.
    bool noteAnimation(TableViewRowAnimation style);
    // Takes a visible cell out of the table's rows: it plays its way out and goes.
    void letCellLeave(const std::shared_ptr<TableViewCell>& cell, TableViewRowAnimation style);
    // Places a cell made during an animated update: at its start state when its row comes in
    // with an animation, else straight at `frame`.
    void placeNewCell(TableViewCell& cell, IndexPath p, const Rect& frame);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    TableViewStyle style_;
    std::vector<Section> sections_;
    // Per section and row: the height the delegate gave, nullopt while not measured. Kept only
    // while estimating.
    std::vector<std::vector<std::optional<double>>> measured_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    std::map<std::string, CellFactory> factories_;
    std::shared_ptr<View> tableHeader_, tableFooter_;
    double laidHeaderHeight_ = 0, laidFooterHeight_ = 0;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool touchClosedSwipe_ = false;
    std::optional<IndexPath> swiped_;
    std::optional<IndexPath> swipeStart_;
    std::shared_ptr<PanGestureRecognizer> swipePan_;
    std::shared_ptr<SwipeArbiter> arbiter_;
    std::shared_ptr<TableView*> tableSelf_;
    std::shared_ptr<IndexView> indexView_;
    // The row keepVisibleRowsInPlace holds, and its top on screen.
    struct Anchor {
        IndexPath path;
        double onScreen = 0;
    };
    std::optional<Anchor> anchor_;
    int updateDepth_ = 0;
    bool loaded_ = false;
    // The style of the update being gathered, while one of its changes animates.
    std::optional<TableViewRowAnimation> animation_;
    // Rows (new numbering) and whole sections that come in with their style at the next layout.
    std::map<IndexPath, TableViewRowAnimation> incoming_;
    std::map<long, TableViewRowAnimation> incomingSections_;
    // Cells of deleted or reloaded rows, playing their way out.
    std::vector<std::pair<std::shared_ptr<TableViewCell>, TableViewRowAnimation>> leaving_;
    // Set while the animated layout of an update runs.
    bool layingOutUpdate_ = false;
};

}  // namespace ui
