/*
 * Shows a tree through two flat lists: data_ holds all nodes, tempData_ the visible rows in
 * display order. A tap passes the node to the delegate, then edits tempData_ and tells the table
 * which rows came or went. Opening finds children by parentId, closing finds descendants by depth,
 * so a node's visible descendants must follow it directly with a greater depth. A node's expand
 * flag says that its own row is visible, not that its children are.
 */
#include "app/UI/contacts/TreeTableView.h"

#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/Screen.h"

#include <algorithm>

using namespace contactsinternal;

PXDepartmentCell::PXDepartmentCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    contentLabel_ = makeLabel({}, 15, ui::Color::black());
    contentDetailLabel_ = makeLabel({}, 10, ui::Color::rgb(85, 85, 85));
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    contentView().addSubview(contentLabel_);
    contentView().addSubview(contentDetailLabel_);
    contentView().addSubview(bottomLine_);
}

void PXDepartmentCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    // The drawer uncovers the left 0.4 of the screen: the count sits just inside that edge.
    const double detailRight = std::min(w, 0.4 * ui::Screen::size().width) - 5;
    contentDetailLabel_->setFrame({ detailRight - 30, (h - 15) / 2, 30, 15 });
    contentLabel_->setFrame({ 15, (h - 20) / 2, std::max(0.0, detailRight - 30 - 10 - 15), 20 });
    bottomLine_->setFrame({ 0, h - 1, w, 1 });
}

std::shared_ptr<TreeTableView> TreeTableView::create(const ui::Rect& frame,
    std::vector<std::shared_ptr<Node>> data, std::map<std::string, std::string> countDic)
{
    std::shared_ptr<TreeTableView> view(new TreeTableView(frame));
    view->data_ = std::move(data);
    view->countDic_ = std::move(countDic);
    // The first rows are the nodes already flagged as visible, in the order of data_; a parent
    // must therefore come before its children there.
    for (const auto& n : view->data_) {
        if (n->expand)
            view->tempData_.push_back(n);
    }
    // The view serves as its own data source and delegate, which takes a shared pointer to it, so
    // this happens here and not in the constructor.
    view->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(view));
    view->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(view));
    view->reloadData();
    return view;
}

TreeTableView::TreeTableView(const ui::Rect& frame)
    : ui::TableView(frame, ui::TableViewStyle::Grouped)
{
}

std::string TreeTableView::titleOf(const Node& node)
{
    std::string title;
    for (std::int64_t i = 0; i < node.depth; ++i)
        title += "  ";
    return title + node.name;
}

long TreeTableView::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(tempData_.size());
}

std::shared_ptr<ui::TableViewCell> TreeTableView::cellForRow(ui::TableView& table, ui::IndexPath p)
{
    auto cell
        = std::dynamic_pointer_cast<PXDepartmentCell>(table.dequeueReusableCell("node_cell_id"));
    if (!cell)
        cell = std::make_shared<PXDepartmentCell>("node_cell_id");
    if (p.row < 0 || p.row >= static_cast<long>(tempData_.size()))
        return cell;
    const Node& node = *tempData_[static_cast<std::size_t>(p.row)];
    cell->contentLabel().setText(titleOf(node));
    auto count = countDic_.find(std::to_string(node.nodeId));
    // A department without a count gets empty text, which also clears what a reused cell showed
    // before.
    cell->contentDetailLabel().setText(count == countDic_.end() ? "" : count->second);
    return cell;
}

void TreeTableView::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    deselectRow(p);
    tapRow(p.row);
}

void TreeTableView::tapRow(long row)
{
    if (row < 0 || row >= static_cast<long>(tempData_.size()))
        return;
    // Holds its own reference: the inserts below may reallocate tempData_.
    auto parent = tempData_[static_cast<std::size_t>(row)];
    if (auto d = delegate_.lock())
        d->cellClick(parent);
    std::size_t start = static_cast<std::size_t>(row) + 1;
    std::size_t end = start;
    bool inserting = false;
    for (const auto& node : data_) {
        // The second test skips a node that names itself as parent, which would otherwise toggle
        // its own row.
        if (node->parentId != parent->nodeId || node == parent)
            continue;
        // With the parent at row 2 and two hidden children, they go in at rows 3 and 4 in data_
        // order, and end moves from 3 to 5.
        node->expand = !node->expand;
        if (node->expand) {
            tempData_.insert(tempData_.begin() + static_cast<long>(end), node);
            ++end;
            inserting = true;
        } else {
            // A child that was visible means the branch is open, so its whole run goes at once.
            // The loop must stop here: the removal cleared the siblings' flags too, and going on
            // would flip them back to visible.
            end = removeAllNodesAtParentNode(parent);
            inserting = false;
            break;
        }
    }
    std::vector<ui::IndexPath> paths;
    // When closing, end is an index from before the removal: a parent at row 2 that loses rows 3
    // to 5 gives end 6 and the paths 3, 4, 5.
    for (std::size_t i = start; i < end; ++i)
        paths.push_back({ 0, static_cast<long>(i) });
    if (paths.empty())
        return;
    if (inserting)
        insertRows(paths);
    else
        deleteRows(paths);
}

std::size_t TreeTableView::removeAllNodesAtParentNode(const std::shared_ptr<Node>& node)
{
    auto it = std::find(tempData_.begin(), tempData_.end(), node);
    std::size_t p = static_cast<std::size_t>(it - tempData_.begin());
    // With no row below the node the answer is its own index, or the list's size if it is not
    // visible; nothing is removed.
    if (it == tempData_.end() || p + 1 >= tempData_.size())
        return p;
    std::size_t end = p + 1;
    while (end < tempData_.size() && tempData_[end]->depth > node->depth) {
        // Cleared at every level, so reopening the node shows its direct children only, with
        // deeper branches closed.
        tempData_[end]->expand = false;
        ++end;
    }
    tempData_.erase(
        tempData_.begin() + static_cast<long>(p + 1), tempData_.begin() + static_cast<long>(end));
    return end;
}
