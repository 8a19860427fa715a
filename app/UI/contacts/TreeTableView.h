// The department tree as a flat, indented list: a tap reports the department to the owner,
// then opens its direct sub-departments below it, or closes its whole open subtree. Rows show
// the name indented by two blanks per level and the member count. Main thread only.
#pragma once

#include "app/UI/contacts/Node.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TreeTableCellDelegate {
public:
    virtual ~TreeTableCellDelegate() = default;
    virtual void cellClick(const std::shared_ptr<Node>& node) = 0;
};

class PXDepartmentCell : public ui::TableViewCell {
public:
    explicit PXDepartmentCell(std::string reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "PXDepartmentCell"; }
    [[nodiscard]] ui::Label& contentLabel() { return *contentLabel_; }
    [[nodiscard]] ui::Label& contentDetailLabel() { return *contentDetailLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> contentLabel_, contentDetailLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

class TreeTableView : public ui::TableView,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 40;

    [[nodiscard]] static std::shared_ptr<TreeTableView> create(const ui::Rect& frame,
        std::vector<std::shared_ptr<Node>> data, std::map<std::string, std::string> countDic);
    [[nodiscard]] std::string className() const override { return "TreeTableView"; }

    void setTreeTableCellDelegate(std::weak_ptr<TreeTableCellDelegate> d)
    {
        delegate_ = std::move(d);
    }
    [[nodiscard]] const std::vector<std::shared_ptr<Node>>& data() const { return data_; }
    [[nodiscard]] const std::vector<std::shared_ptr<Node>>& tempData() const { return tempData_; }
    // What a tap on visible row `row` does.
    void tapRow(long row);
    // Hides the visible descendants of `node`; answers the row after the removed run.
    std::size_t removeAllNodesAtParentNode(const std::shared_ptr<Node>& node);
    // The title of a row: two blanks per level, then the name.
    [[nodiscard]] static std::string titleOf(const Node& node);

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return kRowHeight;
    }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 0.01; }
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0.01; }
    void didSelectRow(ui::TableView&, ui::IndexPath p) override;

private:
    explicit TreeTableView(const ui::Rect& frame);

    std::weak_ptr<TreeTableCellDelegate> delegate_;
    std::vector<std::shared_ptr<Node>> data_;
    std::map<std::string, std::string> countDic_;
    std::vector<std::shared_ptr<Node>> tempData_;
};
