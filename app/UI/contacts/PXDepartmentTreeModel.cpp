#include "app/UI/contacts/PXDepartmentTreeModel.h"

#include "app/contacts/JTContactsDatabase.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID)
{
    if (!store)
        return {};
    return fromNumberedMemberships(
        store->getDeptsWithCorpID(corpID), store->getLiveMembershipNumbersWithCorpID(corpID));
}

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::vector<std::shared_ptr<JTDepartment>>& departments,
    const std::vector<std::pair<std::string, std::int64_t>>& memberships)
{
    std::unordered_map<std::string, std::uint32_t> numbers;
    std::vector<std::pair<std::uint32_t, std::int64_t>> numbered;
    numbered.reserve(memberships.size());
    for (const auto& [person, dept] : memberships) {
        auto [it, fresh] = numbers.try_emplace(person, static_cast<std::uint32_t>(numbers.size()));
        numbered.emplace_back(it->second, dept);
    }
    return fromNumberedMemberships(departments, numbered);
}

PXDepartmentTreeModel PXDepartmentTreeModel::fromNumberedMemberships(
    const std::vector<std::shared_ptr<JTDepartment>>& departments,
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& memberships)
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

    // Depth-first pre-order without recursion, so a deep or cyclic tree cannot overflow. Each
    // placed department gets its place in nodeDataArr as a dense number for the counting.
    std::unordered_map<std::int64_t, std::uint32_t> placed { { root->deptID, 0 } };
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
        if (!placed.try_emplace(child->deptID, static_cast<std::uint32_t>(placed.size())).second)
            continue;
        std::int64_t depth = top.depth + 1;
        model.nodeDataArr.push_back(std::make_shared<Node>(
            child->belongDeptID, child->deptID, child->deptName, depth, depth == 1));
        stack.push_back({ child->deptID, depth });
    }

    // The walk up from a department: its stored parent while that is placed; none above a 0.
    constexpr std::uint32_t kNone = UINT32_MAX;
    const std::size_t nodes = model.nodeDataArr.size();
    std::vector<std::uint32_t> up(nodes, kNone);
    for (std::size_t i = 0; i < nodes; ++i) {
        std::int64_t parent = parentOf.at(model.nodeDataArr[i]->nodeId);
        if (auto p = placed.find(parent); parent != 0 && p != placed.end())
            up[i] = p->second;
    }

    // Each person adds one to every department on the way up from each of his memberships,
    // once per department: his memberships are taken together (grouped by a counting sort), and
    // a department stamped with him ends his walk.
    std::uint32_t people = 0;
    for (const auto& m : memberships)
        people = std::max(people, m.first + 1);
    std::vector<std::uint32_t> firstOf(static_cast<std::size_t>(people) + 1, 0);
    for (const auto& m : memberships)
        ++firstOf[m.first + 1];
    for (std::size_t p = 1; p < firstOf.size(); ++p)
        firstOf[p] += firstOf[p - 1];
    std::vector<std::uint32_t> byPerson(memberships.size(), kNone);
    {
        std::vector<std::uint32_t> next(firstOf.begin(), firstOf.end() - 1);
        for (const auto& m : memberships) {
            auto d = placed.find(m.second);
            byPerson[next[m.first]++] = d == placed.end() ? kNone : d->second;
        }
    }
    std::vector<std::uint64_t> counts(nodes, 0);
    std::vector<std::uint32_t> stamp(nodes, kNone);
    for (std::uint32_t person = 0; person < people; ++person) {
        for (std::uint32_t k = firstOf[person]; k < firstOf[person + 1]; ++k) {
            for (std::uint32_t at = byPerson[k]; at != kNone && stamp[at] != person; at = up[at]) {
                stamp[at] = person;
                ++counts[at];
            }
        }
    }
    for (std::size_t i = 0; i < nodes; ++i)
        model.departCountDic[std::to_string(model.nodeDataArr[i]->nodeId)]
            = std::to_string(counts[i]);
    return model;
}
