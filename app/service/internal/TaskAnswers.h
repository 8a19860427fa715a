// The task syncs' reading of an answer: the two structure descriptions given to the translator,
// the pairing of a translated list with its action types, and the latest-entries rule.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace jtservice {

extern const char* const kTaskListDescribeJson;
extern const char* const kStatusListDescribeJson;

// The action type that marks a deleted task or entry.
inline constexpr long long kDeletedActionType = 2;

template <class T> struct ActionSplit {
    std::vector<std::shared_ptr<T>> deleted;
    std::vector<std::shared_ptr<T>> remaining;
};

// Splits the records of `list` by the action type at the same position. A Null placeholder or
// a missing action type counts as no action (kept); elements that are not records are dropped.
template <class T>
ActionSplit<T> splitByActionType(const foundation::Value& list, const foundation::Value& types)
{
    ActionSplit<T> out;
    const foundation::Array& items = list.array();
    const foundation::Array& actions = types.array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto record = items[i].objectAs<T>();
        if (!record)
            continue;
        bool deleted = i < actions.size() && actions[i].isNumber()
            && actions[i].longLongValue() == kDeletedActionType;
        (deleted ? out.deleted : out.remaining).push_back(std::move(record));
    }
    return out;
}

// The task's latest entries as the list shows them: walking from the last to the first, an
// entry created after the task's lastReadTime (both milliseconds) stays unread ("0"); an
// older one is dropped while two or more are left, else stays marked read ("1"). The result
// is sorted by createTime, oldest first. The entries are changed in place.
[[nodiscard]] std::vector<std::shared_ptr<JTTaskStatusInfo>> unreadLatestStatuses(
    const JTTaskInfo& task);

}  // namespace jtservice
