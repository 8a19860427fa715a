#include "app/UI/contacts/PXDepartmentTreeModel.h"

#include "app/contacts/JTContactsDatabase.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Places the departments into a model and then counts memberships handed over grouped by
// person: each adds one to every department on the way up from it, and a department stamped
// with the person already ends the walk, so each person counts once per department.
class TreeCounter {
public:
    explicit TreeCounter(const std::vector<std::shared_ptr<JTDepartment>>& departments);

    // Memberships of one person come one after another, people numbered upwards.
    void add(std::uint32_t person, std::int64_t departmentID)
    {
        assert((lastPerson_ == kNone || person >= lastPerson_)
            && "memberships come grouped by person, numbers rising");
        lastPerson_ = person;
        for (std::uint32_t at = placeOf(departmentID); at != kNone && stamp_[at] != person;
             at = up_[at]) {
            stamp_[at] = person;
            ++counts_[at];
        }
    }
    void clearCounts() { std::fill(counts_.begin(), counts_.end(), 0); }
    [[nodiscard]] PXDepartmentTreeModel finish();

private:
    // The place of a department in nodeDataArr, kNone when it is not placed: an open-addressed
    // table, as every membership looks its department up.
    [[nodiscard]] std::uint32_t placeOf(std::int64_t departmentID) const
    {
        if (slots_.empty())
            return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = slotOf(departmentID);; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.place == kNone || slot.departmentID == departmentID)
                return slot.place;
        }
    }
    [[nodiscard]] std::size_t slotOf(std::int64_t departmentID) const
    {
        const auto mixed = static_cast<std::uint64_t>(departmentID) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
    }

    struct Slot {
        std::int64_t departmentID = 0;
        std::uint32_t place = kNone;
    };
    PXDepartmentTreeModel model_;
    // Department id → its place in nodeDataArr, while placing.
    std::unordered_map<std::int64_t, std::uint32_t> placed_;
    std::vector<Slot> slots_;
    // The place of each node's stored parent, while that is placed; none above a 0.
    std::vector<std::uint32_t> up_;
    std::vector<std::uint64_t> counts_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t lastPerson_ = kNone;
};

TreeCounter::TreeCounter(const std::vector<std::shared_ptr<JTDepartment>>& departments)
{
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
        return;

    // Depth-first pre-order without recursion, so a deep or cyclic tree cannot overflow. Each
    // placed department gets its place in nodeDataArr as a dense number for the counting.
    auto& nodes = model_.nodeDataArr;
    placed_.emplace(root->deptID, 0);
    nodes.push_back(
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
        if (!placed_.try_emplace(child->deptID, static_cast<std::uint32_t>(placed_.size())).second)
            continue;
        std::int64_t depth = top.depth + 1;
        nodes.push_back(std::make_shared<Node>(
            child->belongDeptID, child->deptID, child->deptName, depth, depth == 1));
        stack.push_back({ child->deptID, depth });
    }

    up_.assign(nodes.size(), kNone);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::int64_t parent = parentOf.at(nodes[i]->nodeId);
        if (auto p = placed_.find(parent); parent != 0 && p != placed_.end())
            up_[i] = p->second;
    }
    counts_.assign(nodes.size(), 0);
    stamp_.assign(nodes.size(), kNone);
    // At most half full, so probe runs stay short.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(16, placed_.size() * 2)), Slot {});
    for (const auto& [departmentID, place] : placed_) {
        std::size_t at = slotOf(departmentID);
        while (slots_[at].place != kNone)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = { departmentID, place };
    }
}

PXDepartmentTreeModel TreeCounter::finish()
{
    for (std::size_t i = 0; i < model_.nodeDataArr.size(); ++i)
        model_.departCountDic[std::to_string(model_.nodeDataArr[i]->nodeId)]
            = std::to_string(counts_[i]);
    return std::move(model_);
}

}  // namespace

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID)
{
    if (!store)
        return {};
    // The departments come first, so memberships are counted as they are read, never gathered.
    std::optional<TreeCounter> counter;
    bool read = store->readDepartmentTreeWithCorpID(
        corpID, [&](JTContactsDatabase::Departments departments) { counter.emplace(departments); },
        [&](std::uint32_t person, std::int64_t departmentID) {
            counter->add(person, departmentID);
        });
    if (!counter)
        return {};
    // A read cut short would show numbers too small: none rather than wrong ones.
    if (!read)
        counter->clearCounts();
    return counter->finish();
}

PXDepartmentTreeModel PXDepartmentTreeModel::build(
    const std::vector<std::shared_ptr<JTDepartment>>& departments,
    const std::vector<std::pair<std::string, std::int64_t>>& memberships)
{
    // Each person as a dense number, his memberships brought together by a counting sort.
    std::unordered_map<std::string, std::uint32_t> numbers;
    std::vector<std::uint32_t> personOf;
    personOf.reserve(memberships.size());
    for (const auto& [person, dept] : memberships) {
        auto [it, fresh] = numbers.try_emplace(person, static_cast<std::uint32_t>(numbers.size()));
        personOf.push_back(it->second);
    }
    std::vector<std::size_t> firstOf(numbers.size() + 1, 0);
    for (std::uint32_t p : personOf)
        ++firstOf[p + 1];
    for (std::size_t p = 1; p < firstOf.size(); ++p)
        firstOf[p] += firstOf[p - 1];
    std::vector<std::size_t> byPerson(memberships.size());
    for (std::size_t i = 0; i < memberships.size(); ++i)
        byPerson[firstOf[personOf[i]]++] = i;

    TreeCounter counter(departments);
    for (std::size_t i : byPerson)
        counter.add(personOf[i], memberships[i].second);
    return counter.finish();
}
