// A table view: sections of rows from a data source, laid out top to bottom with optional
// section headers and table header/footer views; only visible rows have cells, and cells are
// reused by identifier. A tap selects a row and tells the delegate.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct IndexPath {
    long section = 0;
    long row = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    [[nodiscard]] virtual long numberOfSections(TableView&) { return 1; }
    [[nodiscard]] virtual long numberOfRowsInSection(TableView&, long section) = 0;
    [[nodiscard]] virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    [[nodiscard]] virtual std::optional<std::string> titleForHeaderInSection(TableView&, long)
    {
        return std::nullopt;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    [[nodiscard]] virtual std::optional<double> heightForRow(TableView&, IndexPath)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> heightForHeaderInSection(TableView&, long)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long)
    {
        return nullptr;
    }
    virtual void didSelectRow(TableView&, IndexPath) { }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewSeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    [[nodiscard]] std::string className() const override { return "TableView"; }

    void setDataSource(std::weak_ptr<TableViewDataSource> d);
    void setDelegate(std::weak_ptr<TableViewDelegate> d);
    double rowHeight = 44;
    double sectionHeaderHeight = -1;  // -1: 28 for titled headers (grouped: 35), else 0
    TableViewSeparatorStyle separatorStyle = TableViewSeparatorStyle::SingleLine;
    Color separatorColor = Color::rgb(200, 199, 204);
    void setTableHeaderView(std::shared_ptr<View> v);
    void setTableFooterView(std::shared_ptr<View> v);

    // Re-reads the data source and lays the visible rows out again.
    void reloadData();
    // A reusable cell with `identifier`, or null when none is waiting.
    [[nodiscard]] std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    [[nodiscard]] long numberOfSections() const { return static_cast<long>(sections_.size()); }
    [[nodiscard]] long numberOfRowsInSection(long s) const;
    [[nodiscard]] Rect rectForRow(IndexPath p) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    // The cell of a visible row, else null.
    [[nodiscard]] std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath p) const;
    [[nodiscard]] std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(IndexPath p);
    void deselectRow(IndexPath p, bool animated = false);
    void scrollToRow(IndexPath p);

    void layoutSubviews() override;
    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    struct Section {
        double headerY = 0, headerHeight = 0;
        std::optional<std::string> title;
        std::vector<double> rowY, rowHeight;
    };
    void computeGeometry();
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    TableViewStyle style_;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    std::vector<std::shared_ptr<View>> headerViews_;
    std::shared_ptr<View> tableHeader_, tableFooter_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool loaded_ = false;
};

}  // namespace ui
