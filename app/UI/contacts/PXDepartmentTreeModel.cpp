#include "app/UI/contacts/PXDepartmentTreeModel.h"

#include "app/contacts/JTContactsDatabase.h"

#include <unordered_map>
#include <unordered_set>

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID)
{
    if (!store)
        return {};
    return build(store->getDeptsWithCorpID(corpID), store->getLiveMembershipsWithCorpID(corpID));
}

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::vector<std::shared_ptr<JTDepartment>>& departments,
    const std::vector<std::pair<std::string, std::int64_t>>& memberships)
{
    PXDepartmentTreeModel model;
    std::shared_ptr<JTDepartment> root;
    std::unordered_map<std::int64_t, std::vector<const JTDepartment*>> children;
    std::unordered_map<std::int64_t, std::int64_t> parentOf;
    for (const auto& d : departments) {
        if (!d)
            continue;
        if (d->belongDeptID == 0 && !root)
            root = d;
        else if (d->belongDeptID != 0)
            children[d->belongDeptID].push_back(d.get());
        parentOf.emplace(d->deptID, d->belongDeptID);
    }
    if (!root)
        return model;

    // Depth-first pre-order without recursion, so a deep or cyclic tree cannot overflow.
    std::unordered_set<std::int64_t> placed { root->deptID };
    model.nodeDataArr.push_back(
        std::make_shared<Node>(root->belongDeptID, root->deptID, root->deptName, 0, true));
    struct Frame {
        std::int64_t deptID;
        std::int64_t depth;
        std::size_t next = 0;
    };
    std::vector<Frame> stack { { root->deptID, 0 } };
    while (!stack.empty()) {
        Frame& top = stack.back();
        auto it = children.find(top.deptID);
        if (it == children.end() || top.next >= it->second.size()) {
            stack.pop_back();
            continue;
        }
        const JTDepartment* child = it->second[top.next++];
        if (!placed.insert(child->deptID).second)
            continue;
        std::int64_t depth = top.depth + 1;
        model.nodeDataArr.push_back(std::make_shared<Node>(
            child->belongDeptID, child->deptID, child->deptName, depth, depth == 1));
        stack.push_back({ child->deptID, depth });
    }

    // Each person adds one to every department on the way up from each of his memberships.
    std::unordered_map<std::int64_t, std::uint64_t> counts;
    std::unordered_map<std::string, std::unordered_set<std::int64_t>> countedFor;
    for (const auto& [person, dept] : memberships) {
        auto& counted = countedFor[person];
        std::int64_t at = dept;
        while (placed.count(at) && counted.insert(at).second) {
            ++counts[at];
            auto up = parentOf.find(at);
            if (up == parentOf.end() || up->second == 0)
                break;
            at = up->second;
        }
    }
    for (const auto& node : model.nodeDataArr)
        model.departCountDic[std::to_string(node->nodeId)] = std::to_string(counts[node->nodeId]);
    return model;
}
