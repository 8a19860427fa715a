// The department tree of one corp and the member count of every department, built from the
// contacts store without views: the nodes in depth-first order (root first, each followed by
// its whole subtree, children in stored order), the root and its direct children visible; and
// for each department the people in it or below it, each person once.
//
// Counts come from one read of the corp's live memberships, counted as they are read, grouped by
// person: every person is counted in each department above each of his memberships, once per
// department, with no set per person. Repeated departments and cycles in the stored tree are
// walked once. A corp without a root department has no tree; a read that fails part-way gives
// the tree with every count 0.
#pragma once

#include "app/UI/contacts/Node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JTContactsDatabase;
class JTDepartment;

class PXDepartmentTreeModel {
public:
    // Reads the corp's departments and memberships from `store` (null gives an empty tree).
    [[nodiscard]] static PXDepartmentTreeModel build(
        const std::shared_ptr<JTContactsDatabase>& store, const std::string& corpID);
    // The same over given rows: departments of one corp, (person, department) memberships.
    [[nodiscard]] static PXDepartmentTreeModel build(
        const std::vector<std::shared_ptr<JTDepartment>>& departments,
        const std::vector<std::pair<std::string, std::int64_t>>& memberships);

    std::vector<std::shared_ptr<Node>> nodeDataArr;
    // Department id ("%lld") → member count ("%lu").
    std::map<std::string, std::string> departCountDic;
};
