// The people the task rows show (each task's creator and the authors of its latest entries),
// read from the contacts store off the main thread in one batch and kept by id. A row asks
// here instead of the store: each store read opens the file, and a list's first screen would
// otherwise open it several times per row on the main thread.
//
// read() runs on any thread; the rest is main thread only. The records are those of the last
// full load or of the look-up of a row's missing people; a full load replaces them all.
#pragma once

#include "app/api/models/JTModels.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TaskListPeople {
public:
    using Record = std::shared_ptr<JTContacter>;
    // By contacter id; nullptr for an id the store has no person for.
    using Records = std::unordered_map<std::string, Record>;
    using Tasks = std::vector<std::shared_ptr<JTTaskInfo>>;

    // The ids the rows of `tasks` show, each once: creators, then the latest entries' authors.
    [[nodiscard]] static std::vector<std::string> idsShownBy(const Tasks& tasks);
    // The ids `task`'s row shows that are not kept yet.
    [[nodiscard]] std::vector<std::string> missingFor(const JTTaskInfo& task) const;
    // One read of the store of `userID` in `corpID` for `ids`: every id answered, nullptr for
    // the ones it lacks (all of them when there is no such store). Any thread.
    [[nodiscard]] static Records read(
        const std::vector<std::string>& ids, const std::string& userID, const std::string& corpID);

    // Adds `records`, replacing kept ones with the same ids.
    void keep(Records records);
    void clear() { records_.clear(); }
    // The kept record of `id`: nullopt when not read yet, else the person or nullptr for nobody.
    [[nodiscard]] std::optional<Record> find(const std::string& id) const;
    // The person's name as an entry line shows it, "未知成员" for nobody or one not read yet.
    [[nodiscard]] std::string nameOf(const std::string& id) const;

private:
    Records records_;
};
