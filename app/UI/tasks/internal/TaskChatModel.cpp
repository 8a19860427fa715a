// The discussion's state. Loads run on the screen's load queue and are handed to main whole;
// sends start on main and answer on main, so the list is only ever changed there. A send's
// entry is the object the logic answered and changes in place; a reload that happens while
// sends are out keeps those objects in place of the store's copies, so each one still settles
// in its own row, and shows each packet once even when the store holds it twice.
#include "app/UI/tasks/internal/TaskChatModel.h"

#include "app/UI/tasks/JTStatusCell4Image.h"
#include "app/UI/tasks/JTTaskChatViewCell.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <map>

namespace {

bool isBlank(const std::string& text)
{
    // Blanks and line breaks of ASCII and the ideographic space count as nothing.
    std::string_view rest = text;
    while (!rest.empty()) {
        if (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n'
            || rest.front() == '\r' || rest.front() == '\v' || rest.front() == '\f') {
            rest.remove_prefix(1);
        } else if (rest.substr(0, 3) == "\xE3\x80\x80") {
            rest.remove_prefix(3);
        } else {
            return false;
        }
    }
    return true;
}

std::string printed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

}  // namespace

std::shared_ptr<TaskChatModel> TaskChatModel::create(
    std::shared_ptr<JTTaskInfo> task, std::shared_ptr<JTTaskLoadQueue> queue)
{
    return std::make_shared<TaskChatModel>(std::move(task), std::move(queue));
}

TaskChatModel::TaskChatModel(
    std::shared_ptr<JTTaskInfo> task, std::shared_ptr<JTTaskLoadQueue> queue)
    : task_(std::move(task))
    , queue_(queue ? std::move(queue) : JTTaskLoadQueue::create())
{
}

std::string TaskChatModel::taskID() const
{
    return task_ ? task_->taskID : std::string();
}

// Rows -------------------------------------------------------------------------------------------

double TaskChatModel::heightForRow(std::size_t row) const
{
    if (row >= heights_.size())
        return 0;
    return heights_[row] + (isLastOneOfSystemSegment(row) ? kSystemSegmentExtra : 0);
}

bool TaskChatModel::isLastOneOfSystemSegment(std::size_t row) const
{
    if (row >= statuses_.size() || !JTTaskLogic::isSystemStatus(statuses_[row]))
        return false;
    return row + 1 == statuses_.size() || !JTTaskLogic::isSystemStatus(statuses_[row + 1]);
}

std::optional<std::size_t> TaskChatModel::rowOf(const StatusPtr& entry) const
{
    for (std::size_t i = 0; i < statuses_.size(); ++i) {
        if (statuses_[i] == entry)
            return i;
    }
    return std::nullopt;
}

void TaskChatModel::emit(const Change& change)
{
    if (onChange_)
        onChange_(change);
}

// Loading ----------------------------------------------------------------------------------------

void TaskChatModel::reload(std::function<void()> done)
{
    const std::string id = taskID();
    ++loads_;
    std::weak_ptr<TaskChatModel> weak = weak_from_this();
    queue_->load<Statuses>(
        [id] {
            if (id.empty())
                return Statuses {};
            JTTaskLogic logic;
            Statuses list = logic.reloadTaskStatusWithTaskID(id);
            logic.setIsRead4Task(id);
            return list;
        },
        [weak, done](Statuses list) {
            if (auto self = weak.lock()) {
                --self->loads_;
                self->replaceList(std::move(list));
            }
            if (done)
                done();
        });
}

void TaskChatModel::replaceList(Statuses list)
{
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // A send's stored row keeps its packet id as its id until the answer moves it to the
    // server's id; an entry sync that ran in between (this load's own) stored the server's row
    // beside it, so the read may hold both. Each packet gets one row: the send's own object
    // while it is out or settled during the load, so its answer lands in that row, else the
    // row under the server's id.
    std::map<std::string, StatusPtr> owners = settledDuringLoad_;
    for (const auto& entry : pending_)
        owners[entry->packetID] = entry;
    if (loads_ == 0)
        settledDuringLoad_.clear();
    Statuses rows;
    rows.reserve(list.size());
    std::map<std::string, std::size_t> rowOfPacket;
    for (auto& entry : list) {
        if (entry->packetID.empty()) {
            rows.push_back(std::move(entry));
            continue;
        }
        auto owner = owners.find(entry->packetID);
        auto [at, isFirst] = rowOfPacket.try_emplace(entry->packetID, rows.size());
        if (isFirst) {
            rows.push_back(owner != owners.end() ? owner->second : std::move(entry));
        } else if (owner == owners.end() && rows[at->second]->statusID == entry->packetID) {
            rows[at->second] = std::move(entry);
        }
    }
    // One sent before the load read the store but not yet stored stays on top.
    for (const auto& entry : pending_) {
        if (!rowOfPacket.count(entry->packetID))
            rows.insert(rows.begin(), entry);
    }
    statuses_ = std::move(rows);
    heights_.clear();
    heights_.reserve(statuses_.size());
    for (const auto& entry : statuses_)
        heights_.push_back(JTTaskChatViewCell::contentHeightWithStatus(entry));
    emit({ Change::Kind::Reloaded, {}, false });
}

// Sends ------------------------------------------------------------------------------------------

void TaskChatModel::insertLocal(const StatusPtr& entry)
{
    statuses_.insert(statuses_.begin(), entry);
    heights_.insert(heights_.begin(), JTTaskChatViewCell::contentHeightWithStatus(entry));
    emit({ Change::Kind::Inserted, { 0 }, false, true });
}

void TaskChatModel::settle(const StatusPtr& entry, const std::string& oldAddress, bool failed)
{
    pending_.erase(entry);
    if (loads_ > 0)
        settledDuringLoad_[entry->packetID] = entry;
    if (entry->contentType == "picture" && !failed) {
        auto image = JTStatusCell4Image::rememberedPicture(oldAddress);
        JTStatusCell4Image::forgetPicture(oldAddress);
        if (image)
            JTStatusCell4Image::rememberPicture(JTTaskLogic::addressOf(entry->content), image);
    }
    auto row = rowOf(entry);
    if (!row) {
        // The send's answer beat the insert: the entry goes on top once.
        insertLocal(entry);
        row = 0;
    }
    heights_[*row] = JTTaskChatViewCell::contentHeightWithStatus(entry);
    emit({ Change::Kind::RowsChanged, { static_cast<long>(*row) }, failed });
}

JTTaskLogic::SendSuccess TaskChatModel::successBlock(std::shared_ptr<const std::string> oldAddress)
{
    std::weak_ptr<TaskChatModel> weak = weak_from_this();
    return [weak, oldAddress](const StatusPtr& entry) {
        if (auto self = weak.lock(); self && entry)
            self->settle(entry, oldAddress ? *oldAddress : std::string(), false);
        if (entry) {
            foundation::Dictionary info;
            info.set(taskntf::kTaskIDKey, foundation::Value(entry->taskID));
            foundation::NotificationCenter::defaultCenter().post(
                taskntf::kUpdateStatusLocally, {}, std::move(info));
        }
    };
}

JTTaskLogic::SendFailure TaskChatModel::failureBlock()
{
    std::weak_ptr<TaskChatModel> weak = weak_from_this();
    return [weak](const StatusPtr& entry, const JTError& error) {
        foundation::logWarning("tasks", "entry not sent: " + error.displayText());
        if (auto self = weak.lock(); self && entry)
            self->settle(entry, {}, true);
    };
}

std::optional<std::string> TaskChatModel::sendText(const std::string& text)
{
    if (isBlank(text))
        return std::string(kEmptyText);
    JTTaskLogic logic;
    auto entry = logic.sendTextStatus(text, taskID(), successBlock(nullptr), failureBlock());
    if (entry && !rowOf(entry)) {
        pending_.insert(entry);
        insertLocal(entry);
    }
    return std::nullopt;
}

void TaskChatModel::sendAudio(const foundation::Data& wav, const std::string& length)
{
    JTTaskLogic logic;
    auto entry = logic.sendAudio(wav, length, taskID(), successBlock(nullptr), failureBlock());
    if (entry && !rowOf(entry)) {
        pending_.insert(entry);
        insertLocal(entry);
    }
}

void TaskChatModel::sendPicture(const std::shared_ptr<ui::Image>& image)
{
    if (!image)
        return;
    foundation::logInfo("tasks", "send picture");
    const ui::Size size = image->size();
    const std::string width = printed(size.width);
    const std::string height = printed(size.height);
    std::weak_ptr<TaskChatModel> weak = weak_from_this();
    const std::string id = taskID();
    JTTaskLogic::sharedQueue4TaskRefer()->async([weak, image, width, height, id] {
        std::optional<foundation::Data> jpeg = image->encodeJPEG(0.5);
        foundation::DispatchQueue::main()->async([weak, image, jpeg, width, height, id] {
            auto self = weak.lock();
            if (!self || !jpeg)
                return;
            // The answer comes later on main, after the local key is known.
            auto oldAddress = std::make_shared<std::string>();
            JTTaskLogic logic;
            auto entry = logic.sendPicture(jpeg, "jpg", width, height, id,
                self->successBlock(oldAddress), self->failureBlock());
            if (!entry)
                return;
            *oldAddress = JTTaskLogic::addressOf(entry->content);
            JTStatusCell4Image::rememberPicture(*oldAddress, image);
            if (!self->rowOf(entry)) {
                self->pending_.insert(entry);
                self->insertLocal(entry);
            }
        });
    });
}

// Live updates -----------------------------------------------------------------------------------

std::vector<long> TaskChatModel::mergeStatuses(const Statuses& update)
{
    std::vector<long> rows;
    for (const auto& entry : update) {
        if (!entry || entry->taskID != taskID())
            continue;
        bool shown = std::any_of(statuses_.begin(), statuses_.end(), [&](const StatusPtr& s) {
            return s->statusID == entry->statusID
                || (!entry->packetID.empty() && s->packetID == entry->packetID);
        });
        if (shown)
            continue;
        entry->isRead = "1";
        statuses_.insert(statuses_.begin(), entry);
        heights_.insert(heights_.begin(), JTTaskChatViewCell::contentHeightWithStatus(entry));
        rows.push_back(static_cast<long>(rows.size()));
    }
    if (!rows.empty())
        emit({ Change::Kind::Inserted, rows, false });
    return rows;
}

TaskChatModel::Statuses TaskChatModel::statusesOfRefresh(const foundation::Dictionary& userInfo)
{
    Statuses out;
    const foundation::Value& data = userInfo.get(taskntf::kDataKey);
    for (const auto& item : data.dictionary().get(taskntf::kUpdateKey).array()) {
        if (auto entry = item.objectAs<JTTaskStatusInfo>())
            out.push_back(entry);
    }
    return out;
}

// Deadline ---------------------------------------------------------------------------------------

std::optional<std::string> TaskChatModel::deadlineRefusal(
    std::int64_t chosenMillis, std::int64_t nowMillis)
{
    if (chosenMillis < nowMillis)
        return std::string(kEarlyDeadlineText);
    return std::nullopt;
}

std::int64_t TaskChatModel::initialDeadlineSeconds(const std::string& deadLine, double nowSeconds)
{
    long long millis = 0;
    auto [end, ec] = std::from_chars(deadLine.data(), deadLine.data() + deadLine.size(), millis);
    if (!deadLine.empty() && ec == std::errc() && end != deadLine.data())
        return millis / 1000;
    auto now = static_cast<std::int64_t>(nowSeconds);
    return (now + 3600) / 3600 * 3600;
}
