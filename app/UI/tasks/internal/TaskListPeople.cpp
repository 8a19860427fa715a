// The task rows' people: one batched store read per load, look-ups by id on main.
#include "app/UI/tasks/internal/TaskListPeople.h"

#include "app/contacts/JTContactsDatabase.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// Visits the creator first, then the creator of each latest status. Empty ids and null statuses
// are skipped, but repeats are not: callers remove them.
template <class F> void forEachShownID(const JTTaskInfo& task, F&& f)
{
    if (!task.creatorID.empty())
        f(task.creatorID);
    for (const auto& status : task.latestStatusList)
        if (status && !status->creatorID.empty())
            f(status->creatorID);
}

}  // namespace

// Ids come in order of first appearance: a task by A with statuses by B and A gives A, B.
std::vector<std::string> TaskListPeople::idsShownBy(const Tasks& tasks)
{
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const auto& task : tasks) {
        if (!task)
            continue;
        forEachShownID(*task, [&](const std::string& id) {
            if (seen.insert(id).second)
                ids.push_back(id);
        });
    }
    return ids;
}

// An id kept with a null record counts as known, so a person the store lacked is not asked for
// again.
std::vector<std::string> TaskListPeople::missingFor(const JTTaskInfo& task) const
{
    std::vector<std::string> ids;
    forEachShownID(task, [&](const std::string& id) {
        if (!records_.contains(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    });
    return ids;
}

TaskListPeople::Records TaskListPeople::read(
    const std::vector<std::string>& ids, const std::string& userID, const std::string& corpID)
{
    // Every id is answered, so that a row never asks for the same person again.
    Records records;
    for (const auto& id : ids)
        records.emplace(id, nullptr);
    // With no ids the store is not opened. If it cannot be opened, every id keeps its null answer.
    auto store = ids.empty() ? nullptr : JTContactsDatabase::create(userID, corpID);
    if (!store)
        return records;
    for (auto& person : store->getContactsWithIDs(ids))
        if (person)
            records[person->contacterID] = std::move(person);
    return records;
}

// Newer answers replace older ones for the same id, null answers included.
void TaskListPeople::keep(Records records)
{
    if (records_.empty()) {
        records_ = std::move(records);
        return;
    }
    for (auto& [id, record] : records)
        records_[id] = std::move(record);
}

// `nullopt` means the id was never read; a null record inside the optional means it was read
// without finding a person.
std::optional<TaskListPeople::Record> TaskListPeople::find(const std::string& id) const
{
    auto it = records_.find(id);
    if (it == records_.end())
        return std::nullopt;
    return it->second;
}

// An id not read, a person not found and an empty name all give the unknown member name.
std::string TaskListPeople::nameOf(const std::string& id) const
{
    auto it = records_.find(id);
    if (it == records_.end() || !it->second || it->second->name.empty())
        return std::string(JTContactsDatabase::kUnknownMemberName);
    return it->second->name;
}
