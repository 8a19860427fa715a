/*
 * Checks how a plain list of departments becomes a depth-first list of tree nodes with head
 * counts, and how a table opens and closes the rows of that list. Small departments and
 * memberships go into the builder, and the resulting nodes are read back as indented titles, so
 * order and depth are compared together. The last test passes the builder's nodes and counts on to
 * the table and follows the visible rows through a series of taps, each starting from the rows the
 * one before it left.
 */
#include "app/UI/contacts/PXDepartmentTreeModel.h"

#include "app/UI/contacts/TreeTableView.h"
#include "app/api/models/JTModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A parent of 0 marks the root in these tests; any other parent is the ID of another department.
std::shared_ptr<JTDepartment> dept(long long id, long long parent, const char* name)
{
    auto d = std::make_shared<JTDepartment>();
    d->deptID = id;
    d->belongDeptID = parent;
    d->deptName = name;
    return d;
}

using Memberships = std::vector<std::pair<std::string, std::int64_t>>;

// The title carries two blanks for each level below the root, so "    前端" with four blanks is two
// levels down.
std::vector<std::string> titles(const std::vector<std::shared_ptr<Node>>& nodes)
{
    std::vector<std::string> out;
    for (const auto& n : nodes)
        out.push_back(TreeTableView::titleOf(*n));
    return out;
}

TEST(PXDepartmentTreeModelTest, DepthFirstWithCountsOncePerPerson)
{
    // 前端 comes last in the input but belongs to 研发, so it must move in front of 市场 in the result.
    auto tree = PXDepartmentTreeModel::build(
        { dept(1, 0, "总部"), dept(2, 1, "研发"), dept(3, 1, "市场"), dept(4, 2, "前端") },
        Memberships { { "a", 1 }, { "b", 2 }, { "b", 4 }, { "c", 3 }, { "d", 4 } });
    EXPECT_EQ(titles(tree.nodeDataArr),
        (std::vector<std::string> { "总部", "  研发", "    前端", "  市场" }));
    // At the start the root and its direct children are marked as shown; 前端, one level deeper, is
    // not.
    std::vector<bool> shown;
    for (const auto& n : tree.nodeDataArr)
        shown.push_back(n->expand);
    EXPECT_EQ(shown, (std::vector<bool> { true, true, false, true }));
    // b is in 研发 and its child 前端: once in each department above either membership.
    EXPECT_EQ(tree.departCountDic,
        (std::map<std::string, std::string> {
            { "1", "4" }, { "2", "2" }, { "3", "1" }, { "4", "2" } }));
}

// Department 2 names parent 1, which is not in the list, so the walk has no place to start. The
// member is not counted either.
TEST(PXDepartmentTreeModelTest, NoRootGivesAnEmptyTree)
{
    auto tree = PXDepartmentTreeModel::build({ dept(2, 1, "研发") }, Memberships { { "a", 2 } });
    EXPECT_TRUE(tree.nodeDataArr.empty());
    EXPECT_TRUE(tree.departCountDic.empty());
}

TEST(PXDepartmentTreeModelTest, CyclesAndRepeatsAreWalkedOnce)
{
    // 2 and 3 name each other as parent below the root; 2 is listed twice.
    auto tree
        = PXDepartmentTreeModel::build({ dept(1, 0, "总部"), dept(2, 1, "甲"), dept(3, 2, "乙"),
                                           dept(2, 3, "甲"), dept(5, 5, "自环") },
            Memberships { { "a", 3 }, { "b", 5 } });
    // 自环 is its own parent and cannot be reached from the root, so it is left out, and so is its
    // member b: the root counts 1 person, a.
    EXPECT_EQ(titles(tree.nodeDataArr), (std::vector<std::string> { "总部", "  甲", "    乙" }));
    EXPECT_EQ(tree.departCountDic.at("3"), "1");
    EXPECT_EQ(tree.departCountDic.at("1"), "1");
}

TEST(TreeTableViewTest, TapsOpenChildrenAndCloseWholeSubtrees)
{
    auto tree
        = PXDepartmentTreeModel::build({ dept(1, 0, "总部"), dept(2, 1, "研发"), dept(3, 1, "市场"),
                                           dept(4, 2, "前端"), dept(5, 4, "组一") },
            Memberships {});
    auto view = TreeTableView::create({ 0, 0, 375, 600 }, tree.nodeDataArr, tree.departCountDic);
    // Notes the name of each tapped node, so the test can tell a reported tap from a change in the
    // rows.
    struct Recorder : TreeTableCellDelegate {
        std::vector<std::string> taps;
        void cellClick(const std::shared_ptr<Node>& n) override { taps.push_back(n->name); }
    };
    auto recorder = std::make_shared<Recorder>();
    view->setTreeTableCellDelegate(recorder);
    struct Step {
        long row;
        std::vector<std::string> visible;
    };
    // The steps build on each other, starting from 总部, 研发, 市场. In the fourth, 前端 comes back closed
    // although it was open before its parent closed, so 组一 stays hidden.
    for (const Step& step :
        std::vector<Step> { { 1, { "总部", "  研发", "    前端", "  市场" } },  // opens 研发
            { 2, { "总部", "  研发", "    前端", "      组一", "  市场" } },
            { 1, { "总部", "  研发", "  市场" } },  // closes the whole subtree
            { 1, { "总部", "  研发", "    前端", "  市场" } },  // children only, closed
            { 3, { "总部", "  研发", "    前端", "  市场" } } }) {  // no children: nothing moves
        SCOPED_TRACE(step.row);
        view->tapRow(step.row);
        EXPECT_EQ(titles(view->tempData()), step.visible);
        // The table's row count must follow the visible nodes after each tap, or it would ask for
        // rows that no longer exist.
        EXPECT_EQ(view->numberOfRowsInSection(*view, 0), static_cast<long>(step.visible.size()));
    }
    // A tap is reported in all five steps, also for 市场, which has no children and moves nothing.
    EXPECT_EQ(
        recorder->taps, (std::vector<std::string> { "研发", "前端", "研发", "研发", "市场" }));
}

}  // namespace
