// Waiting records and pending sends of the hub. A handful of records wait at a time (one per
// message in flight), so a vector searched in order keeps the oldest-first rule simple.
#include "app/EIM_XMPP/ImOutbox.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <cassert>
#include <utility>

ImOutbox::ImOutbox(std::shared_ptr<foundation::Clock> clock)
    : clock_(std::move(clock))
    , self_(std::make_shared<ImOutbox*>(this))
{
    assert(clock_ && "an outbox needs a clock");
}

ImOutbox::~ImOutbox()
{
    for (const Waiting& record : waiting_)
        clock_->cancel(record.deadline);
    for (const auto& [id, pending] : pending_)
        if (pending.timer)
            clock_->cancel(*pending.timer);
}

// Waiting records ------------------------------------------------------------------------------

void ImOutbox::wait(std::shared_ptr<MessageModel> model, StateBlock done)
{
    assert(model && "only a record can wait");
    const std::uint64_t serial = nextSerial_++;
    std::weak_ptr<ImOutbox*> weak = self_;
    foundation::TimerID deadline = clock_->after(
        kDeadlineSeconds,
        [weak, serial] {
            if (auto self = weak.lock())
                (*self)->expire(serial);
        },
        foundation::DispatchQueue::main());
    waiting_.push_back({ serial, std::move(model), std::move(done), deadline });
}

bool ImOutbox::settle(std::string_view messageID, bool success)
{
    auto it = std::find_if(waiting_.begin(), waiting_.end(),
        [messageID](const Waiting& w) { return w.model->messageID == messageID; });
    if (it == waiting_.end())
        return false;
    Waiting record = std::move(*it);
    waiting_.erase(it);
    clock_->cancel(record.deadline);
    report(std::move(record), success, success ? 0 : kRefusedCode);
    return true;
}

bool ImOutbox::isWaiting(std::string_view messageID) const
{
    return std::any_of(waiting_.begin(), waiting_.end(),
        [messageID](const Waiting& w) { return w.model->messageID == messageID; });
}

void ImOutbox::failAllWaiting(std::int32_t code)
{
    std::vector<Waiting> all = std::exchange(waiting_, {});
    for (Waiting& record : all) {
        clock_->cancel(record.deadline);
        report(std::move(record), false, code);
    }
}

void ImOutbox::expire(std::uint64_t serial)
{
    auto it = std::find_if(waiting_.begin(), waiting_.end(),
        [serial](const Waiting& w) { return w.serial == serial; });
    if (it == waiting_.end())
        return;
    Waiting record = std::move(*it);
    waiting_.erase(it);
    report(std::move(record), false, kTimeoutCode);
}

void ImOutbox::report(Waiting record, bool success, std::int32_t code)
{
    record.model->sendState = success ? MessageSendState::kSucceeded : MessageSendState::kFailed;
    if (record.done)
        record.done(success, NRIMError(code), record.model);
}

// Pending sends --------------------------------------------------------------------------------

ImOutbox::PendingID ImOutbox::addPending(std::function<void()> onCancel)
{
    PendingID id = nextPending_++;
    pending_[id] = { std::move(onCancel), std::nullopt };
    return id;
}

void ImOutbox::schedule(PendingID id, double seconds, std::function<void()> fire)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    if (it->second.timer)
        clock_->cancel(*it->second.timer);
    std::weak_ptr<ImOutbox*> weak = self_;
    it->second.timer = clock_->after(
        seconds,
        [weak, id, fire = std::move(fire)] {
            auto self = weak.lock();
            if (!self)
                return;
            auto found = (*self)->pending_.find(id);
            if (found == (*self)->pending_.end())
                return;
            found->second.timer.reset();
            fire();
        },
        foundation::DispatchQueue::main());
}

void ImOutbox::removePending(PendingID id)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    if (it->second.timer)
        clock_->cancel(*it->second.timer);
    pending_.erase(it);
}

void ImOutbox::cancelAllPending()
{
    std::map<PendingID, Pending> all = std::exchange(pending_, {});
    for (auto& [id, pending] : all)
        if (pending.timer)
            clock_->cancel(*pending.timer);
    for (auto& [id, pending] : all)
        if (pending.onCancel)
            pending.onCancel();
}
