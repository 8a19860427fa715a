// The state of one task's discussion, without views: the entries shown (newest first) with
// their row heights, the reload through the screen's load queue, the sends of text, voice and
// pictures with their local entries, the merge of entries a live update brought, and the
// deadline rules. The list changes on main only: a reload builds the new list on the load
// queue and hands it over whole. Every change is reported to the change handler on main.
#pragma once

#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {
class Image;
}

class JTTaskInfo;
class JTTaskLoadQueue;

class TaskChatModel : public std::enable_shared_from_this<TaskChatModel> {
public:
    using StatusPtr = JTTaskLogic::StatusPtr;
    using Statuses = JTTaskLogic::Statuses;

    static constexpr const char* kEmptyText = "不可发送空内容";
    static constexpr const char* kSendFailedText = "发送失败";
    static constexpr const char* kEarlyDeadlineText = "截止时间不得早于当前时间";
    // Extra height of the last row of a run of system entries.
    static constexpr double kSystemSegmentExtra = 20;

    struct Change {
        enum class Kind {
            Reloaded,  // the whole list is new
            Inserted,  // `rows` were inserted at the top
            RowsChanged,  // `rows` show their entries' new state
        };
        Kind kind = Kind::Reloaded;
        std::vector<long> rows;
        // A send failed: the screen toasts kSendFailedText.
        bool sendFailed = false;
        // Rows inserted by this device's own send (the screen keeps them in sight).
        bool local = false;
    };
    using ChangeHandler = std::function<void(const Change&)>;

    // `queue`: the screen's load queue (a new one when null).
    [[nodiscard]] static std::shared_ptr<TaskChatModel> create(
        std::shared_ptr<JTTaskInfo> task, std::shared_ptr<JTTaskLoadQueue> queue = nullptr);
    TaskChatModel(std::shared_ptr<JTTaskInfo> task, std::shared_ptr<JTTaskLoadQueue> queue);
    TaskChatModel(const TaskChatModel&) = delete;
    TaskChatModel& operator=(const TaskChatModel&) = delete;

    void setChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
    [[nodiscard]] const std::shared_ptr<JTTaskInfo>& task() const { return task_; }
    void setTask(std::shared_ptr<JTTaskInfo> task) { task_ = std::move(task); }
    [[nodiscard]] std::string taskID() const;

    // Rows ---------------------------------------------------------------------------------------
    [[nodiscard]] const Statuses& statusList() const { return statuses_; }
    [[nodiscard]] std::size_t count() const { return statuses_.size(); }
    // The row's height: the row kind's height, plus 20 on the last row of a run of system
    // entries (the oldest entry included).
    [[nodiscard]] double heightForRow(std::size_t row) const;
    [[nodiscard]] bool isLastOneOfSystemSegment(std::size_t row) const;

    // Loading ------------------------------------------------------------------------------------
    // The task's entry sync, then its stored entries (the stored ones alone when the sync
    // fails), marked read; `done` runs on main after the list was handed over.
    void reload(std::function<void()> done = nullptr);
    [[nodiscard]] bool isLoading() const { return loads_ > 0; }

    // Sends (main) -------------------------------------------------------------------------------
    // Nullopt when sent; the toast text when refused (an empty text after trimming). The text
    // goes as typed.
    [[nodiscard]] std::optional<std::string> sendText(const std::string& text);
    // `length`: whole seconds as decimal text.
    void sendAudio(const foundation::Data& wav, const std::string& length);
    // Encoded as JPEG (quality 0.5) on the task work queue, then sent with its size ("%lf").
    void sendPicture(const std::shared_ptr<ui::Image>& image);
    // Sends still waiting for the server's answer.
    [[nodiscard]] std::size_t pendingSends() const { return pending_.size(); }

    // Live updates -------------------------------------------------------------------------------
    // Entries of a live update, in the sync's order: each one not shown yet (by id, or by packet
    // id for this device's own sends) is marked read and put on top, the last one at row 0.
    // Answers the rows inserted.
    std::vector<long> mergeStatuses(const Statuses& update);
    // The entries under userInfo "data" → "update" of a status refresh.
    [[nodiscard]] static Statuses statusesOfRefresh(const foundation::Dictionary& userInfo);

    // Deadline -----------------------------------------------------------------------------------
    // kEarlyDeadlineText for a date before now (both in milliseconds), nullopt otherwise.
    [[nodiscard]] static std::optional<std::string> deadlineRefusal(
        std::int64_t chosenMillis, std::int64_t nowMillis);
    // The picker's first date in seconds: the deadline when set, else the next whole hour.
    [[nodiscard]] static std::int64_t initialDeadlineSeconds(
        const std::string& deadLine, double nowSeconds);

private:
    void insertLocal(const StatusPtr& entry);
    void settle(const StatusPtr& entry, const std::string& oldAddress, bool failed);
    [[nodiscard]] std::optional<std::size_t> rowOf(const StatusPtr& entry) const;
    void replaceList(Statuses list);
    void emit(const Change& change);
    [[nodiscard]] JTTaskLogic::SendSuccess successBlock(
        std::shared_ptr<const std::string> oldAddress);
    [[nodiscard]] JTTaskLogic::SendFailure failureBlock();

    std::shared_ptr<JTTaskInfo> task_;
    std::shared_ptr<JTTaskLoadQueue> queue_;
    ChangeHandler onChange_;
    Statuses statuses_;
    std::vector<double> heights_;
    std::set<StatusPtr> pending_;
    // Sends that settled while a load was running, by packet id; the load may hold stale copies.
    std::map<std::string, StatusPtr> settledDuringLoad_;
    int loads_ = 0;
};
