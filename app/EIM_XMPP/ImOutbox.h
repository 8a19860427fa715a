// The hub's outgoing bookkeeping: sent messages that wait for the server (each with its own
// callback and a deadline), and the sends that have not gone out yet (an upload, an offline
// retry), each with an optional timer. A logout or another user's login clears both, so that
// nothing of one user is sent on the next user's connection and nothing is left "sending".
//
// Main queue only. Every report leaves the box before its callback runs, so a callback may
// send again or clear the box.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"
#include "platform/foundation/Clock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MessageModel;

class ImOutbox {
public:
    // (success, error, record): the outcome of one sent message.
    using StateBlock = std::function<void(bool, NRIMError, std::shared_ptr<MessageModel>)>;
    using PendingID = std::uint64_t;

    // How long a sent message waits for its receipt or echo before it fails with 65.
    static constexpr double kDeadlineSeconds = 300;
    static constexpr std::int32_t kTimeoutCode = 65;
    // The server returned the message as an error.
    static constexpr std::int32_t kRefusedCode = 1028;

    explicit ImOutbox(std::shared_ptr<foundation::Clock> clock);
    // Cancels every timer; reports nothing.
    ~ImOutbox();
    ImOutbox(const ImOutbox&) = delete;
    ImOutbox& operator=(const ImOutbox&) = delete;

    // Waiting records ----
    // Keeps `model` until settle() or its deadline (then `done` gets NO with 65). `target` is
    // the bare address the stanza went to, when its echo may come from there.
    void wait(std::shared_ptr<MessageModel> model, StateBlock done, std::string target = {});
    // Ends the wait of the oldest record under `messageID` (exact comparison): its sendState
    // becomes sent or failed, then its own callback gets YES with 0 or NO with 1028, once.
    // False when no record waits under that id.
    bool settle(std::string_view messageID, bool success);
    [[nodiscard]] bool isWaiting(std::string_view messageID) const;
    // The target given to wait() for the oldest record under `messageID` ("" for none).
    [[nodiscard]] std::string waitingTarget(std::string_view messageID) const;
    [[nodiscard]] std::size_t waitingCount() const { return waiting_.size(); }
    // Fails every waiting record with `code`, oldest first.
    void failAllWaiting(std::int32_t code);

    // Sends not yet handed over ----
    // Registers a send of the message `messageID` (may be empty); `onCancel` runs once if
    // cancelAllPending() ends it.
    [[nodiscard]] PendingID addPending(std::function<void()> onCancel, std::string messageID = {});
    // Runs `fire` once after `seconds` unless the send is removed or cancelled first; replaces
    // a timer the send already has. Nothing for an unknown id.
    void schedule(PendingID id, double seconds, std::function<void()> fire);
    // Forgets the send (handed over, failed or given up); no report.
    void removePending(PendingID id);
    [[nodiscard]] bool isPending(PendingID id) const { return pending_.count(id) != 0; }
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    // Whether a registered send, or a record waiting for the server, carries `messageID`.
    [[nodiscard]] bool holds(std::string_view messageID) const;
    // Ends every registered send: timers stop, then each `onCancel` runs, oldest first.
    void cancelAllPending();
    // The same for the registered sends of `messageID` alone (none for an empty id); a record
    // of that id already waiting for the server is left to its answer.
    void cancelPending(std::string_view messageID);

private:
    struct Waiting {
        std::shared_ptr<MessageModel> model;
        StateBlock done;
        double deadline;  // on the clock's monotonic seconds
        std::string target;
        std::string id;  // the index key: messageID when the record began to wait
    };
    struct Pending {
        std::function<void()> onCancel;
        std::optional<foundation::TimerID> timer;
        std::string messageID;
    };

    void report(Waiting record, bool success, std::int32_t code);
    // Fails the records whose deadline has come, oldest first, then waits for the next one.
    void expireDue();
    void armDeadline();

    std::shared_ptr<foundation::Clock> clock_;
    using WaitingList = std::list<Waiting>;
    // Takes the record out of the list and the index.
    Waiting take(WaitingList::iterator it);
    // Oldest first; all wait equally long, so this is also deadline order.
    WaitingList waiting_;
    // The records of each id (its messageID when it began to wait), oldest first: a receipt
    // finds its record without walking past every other one waiting.
    std::unordered_map<std::string, std::deque<WaitingList::iterator>> byId_;
    // One timer for the oldest record's deadline, not one per message.
    std::optional<foundation::TimerID> deadlineTimer_;
    bool expiring_ = false;
    std::map<PendingID, Pending> pending_;
    PendingID nextPending_ = 1;
    // Timers hold this weakly so a timer that fires after destruction does nothing.
    std::shared_ptr<ImOutbox*> self_;
};
