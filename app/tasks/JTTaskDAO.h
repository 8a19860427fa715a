// The task store: the tasks of one user and corp, their discussion entries and the sync times
// of both, in taskDB.db of the user's and corp's cache folder. The service layer's task syncs
// write into it; the task screens read and mark from it.
//
// A store captures its user and corp when it is made and keeps them, so a corp switch during a
// sync never writes into another corp's file. Make one per piece of work; stores on other
// threads each have their own connection and meet only at SQLite's file lock.
//
// Every batch (merges, deletes, read marks) is one exclusive transaction: the first statement
// that fails rolls the whole batch back and the call answers false, so a caller never moves a
// sync time past rows that did not arrive. Values are always bound. Nothing throws: writes
// answer false, reads nullptr, an empty list, "0" or 0.
#pragma once

#include "app/api/models/JTModels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JTDBHelper;
struct JTSearchResultObject;

class JTTaskDAO {
public:
    using Tasks = std::vector<std::shared_ptr<JTTaskInfo>>;
    using Statuses = std::vector<std::shared_ptr<JTTaskStatusInfo>>;
    using Conditions = std::vector<std::pair<std::string, std::string>>;

    // Tables and the objName values of updateRecord.
    static constexpr std::string_view kTaskTable = "task";
    static constexpr std::string_view kStatusTable = "taskStatus";
    static constexpr std::string_view kUpdateRecordTable = "updateRecord";
    // How many entries the latest-entries rule looks at.
    static constexpr std::int64_t kLatestStatusRows = 3;

    // The store of the signed-in user (installed JTCurrentUserProvider) and his current corp.
    // `userID` only guards: nullptr when it is empty, differs from the signed-in user, or no
    // corp is entered.
    [[nodiscard]] static std::shared_ptr<JTTaskDAO> createWithUserID(std::string_view userID);
    // The store of `userID` and `corpID`; nullptr when either is not a safe path component or
    // the file's folder cannot be formed. Tables are created when missing.
    [[nodiscard]] static std::shared_ptr<JTTaskDAO> create(
        std::string_view userID, std::string_view corpID);

    JTTaskDAO(const JTTaskDAO&) = delete;
    JTTaskDAO& operator=(const JTTaskDAO&) = delete;
    ~JTTaskDAO();

    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] const std::string& dbPath() const { return dbPath_; }
    [[nodiscard]] const std::shared_ptr<JTDBHelper>& dbHelper() const { return helper_; }

    // Runs `body` in one exclusive transaction on this store's connection; the store's own
    // writes called from it (same thread) join it. False, with everything rolled back, when the
    // body answers false or the transaction cannot begin or commit.
    [[nodiscard]] bool runInTransaction(const std::function<bool()>& body);

    // Sync times -------------------------------------------------------------------------------
    // The store corp's task sync time as decimal ("%lld" of the stored text read as an integer);
    // "0" when none is stored or it is not a number.
    [[nodiscard]] std::string latestUpdateTime4Task();
    // False unless both texts are non-empty.
    [[nodiscard]] bool mergeTaskUpdateTime(std::string_view time, std::string_view withCorpID);
    [[nodiscard]] std::string latestUpdateTime4StatusWithTaskID(std::string_view taskID);
    [[nodiscard]] bool mergeStatusUpdateTime(std::string_view time, std::string_view withTaskID);

    // Tasks ------------------------------------------------------------------------------------
    // Merges each task's row by taskID in one transaction; false for an empty list.
    [[nodiscard]] bool addOrUpdateTasks(const Tasks& tasks);
    [[nodiscard]] bool addOrUpdateTasksWithDictionarys(
        const std::vector<foundation::Dictionary>& rows);
    // Updates every column of a stored task; a task not stored is not added (false).
    [[nodiscard]] bool updateTask(const std::shared_ptr<JTTaskInfo>& task);
    // Adds `n` (> 0) to the task's statusCount.
    [[nodiscard]] bool increaseStatusCountBy(std::int64_t n, std::string_view forTaskWithID);
    // Each task's row, its entries and its status sync time, in one transaction.
    [[nodiscard]] bool deleteTasks(const Tasks& tasks);
    // The same for one task; true for none.
    [[nodiscard]] bool deleteTask(const std::shared_ptr<JTTaskInfo>& task);
    // The corp's tasks, latest updateTime first, each with its latest entries; empty for an
    // empty id.
    [[nodiscard]] Tasks taskListWithCorpID(std::string_view corpID);
    [[nodiscard]] std::shared_ptr<JTTaskInfo> taskWithID(std::string_view taskID);

    // Statuses ---------------------------------------------------------------------------------
    // The entries of the task whose id is `taskID` read as an integer ("abc" reads task 0),
    // newest first.
    [[nodiscard]] Statuses statusListWithTaskID(std::string_view taskID);
    [[nodiscard]] std::shared_ptr<JTTaskStatusInfo> statusWithID(std::string_view statusID);
    // Every entry of the user in `localStatus` (the sending state of an entry sent from this
    // device), oldest first.
    [[nodiscard]] Statuses statusesWithLocalStatus(std::string_view localStatus);
    // Inserts the entry; false when its statusID is stored already. True for none.
    [[nodiscard]] bool addTaskStatus(const std::shared_ptr<JTTaskStatusInfo>& status);
    [[nodiscard]] bool addTaskStatusList(const Statuses& statuses);
    // Merges by statusID; a stored sending state or read flag is kept when the entry has none.
    [[nodiscard]] bool addOrUpdateStatusList(const Statuses& statuses);
    // Updates the entry's columns in every row matching all conditions (column, value).
    [[nodiscard]] bool updateStatus(
        const std::shared_ptr<JTTaskStatusInfo>& status, const Conditions& withCondition);
    [[nodiscard]] bool deleteStatusList(const Statuses& statuses);
    // For each task: entries created at or before its lastReadTime become read. True for an
    // empty list.
    [[nodiscard]] bool updateStatusIsReadWithTasks(const Tasks& tasks);
    [[nodiscard]] bool setIsRead4Task(std::string_view taskID);
    [[nodiscard]] bool setIsRead4Status(std::string_view statusID);
    // Entries of others whose isRead is exactly "0", over the whole file.
    [[nodiscard]] std::int64_t unreadNumWithUserID(std::string_view userID);

    // Search -----------------------------------------------------------------------------------
    // Tasks whose name contains `text` literally ("%", "_" and the backslash are plain
    // characters), ASCII letters without regard to case; table order, any corp; their latest
    // entries are not loaded.
    [[nodiscard]] std::vector<JTSearchResultObject> searchTasksWithContent(std::string_view text);

private:
    JTTaskDAO(std::string userID, std::string corpID, std::string dbPath,
        std::shared_ptr<JTDBHelper> helper);

    bool createTables();
    std::string latestUpdateTime(std::string_view objName, std::string_view key);
    bool mergeUpdateTime(std::string_view objName, std::string_view key, std::string_view time);
    // Runs `step` for each index in one exclusive transaction, rolling back at the first false.
    bool batch(std::size_t count, const std::function<bool(std::size_t)>& step);
    std::shared_ptr<JTTaskInfo> taskFromRow(foundation::Dictionary row, bool withLatest);

    std::string userID_;
    std::string corpID_;
    std::string dbPath_;
    std::shared_ptr<JTDBHelper> helper_;
};
