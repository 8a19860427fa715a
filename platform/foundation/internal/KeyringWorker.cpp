// The keychain's worker thread: the keyring's start, then batches of queued writes and
// removals. Everything but the queue belongs to the thread; the keychain hears of what was read
// through Events, and never waits on the thread except, at its start, for the first read.
#include "platform/foundation/internal/KeyringWorker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/internal/WorkerPool.h"

#include <pthread.h>

#include <cassert>
#include <utility>

namespace foundation::internal {
namespace {

constexpr std::string_view kTag = "Keychain";

}  // namespace

struct KeyringWorker::Recheck {
    std::mutex mutex;
    KeyringWorker* worker = nullptr;  // null once the worker ends
    std::weak_ptr<Clock> clock;
    TimerID timer = 0;  // 0: none pending
};

KeyringWorker::KeyringWorker(std::filesystem::path file, KeyringOpener opener, Events events)
    : file_(std::move(file))
    , removalsFile_(removalsFile(file_))
    , opener_(std::move(opener))
    , events_(std::move(events))
    , recheck_([this] {
        auto recheck = std::make_shared<Recheck>();
        recheck->worker = this;
        return recheck;
    }())
    , thread_([this] { run(); })
{
    assert(events_.read && events_.started && events_.unlockEnded
        && "the keychain must hear of what the worker read");
}

KeyringWorker::~KeyringWorker()
{
    {
        // A recheck falling due from now on finds nobody.
        std::lock_guard lock(recheck_->mutex);
        recheck_->worker = nullptr;
        if (auto clock = recheck_->clock.lock(); clock && recheck_->timer != 0)
            clock->cancel(recheck_->timer);
        recheck_->timer = 0;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Nobody is left to wait for the user's answer.
        if (opened_)
            opened_->interrupt();
    }
    wake_.notify_all();
    thread_.join();
}

void KeyringWorker::store(SecretKey key, std::string secret)
{
    enqueue({ Job::Kind::Store, std::move(key), std::move(secret) });
}

void KeyringWorker::remove(SecretKey key)
{
    enqueue({ Job::Kind::Remove, std::move(key), {} });
}

void KeyringWorker::removeAll()
{
    enqueue({ Job::Kind::RemoveAll, {}, {} });
}

void KeyringWorker::allowUnlockPrompt()
{
    enqueue({ Job::Kind::AllowUnlockPrompt, {}, {} });
}

void KeyringWorker::waitUntilIdle()
{
    // A pool thread waiting here must not keep the pool from the keyring's time-out.
    WorkerPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return started_ && jobs_.empty() && !busy_; });
}

void KeyringWorker::enqueue(Job job)
{
    {
        std::lock_guard lock(mutex_);
        assert(!stopping_ && "a keychain being destroyed takes no more work");
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void KeyringWorker::run()
{
    nameOwnThread("keychain");
    start();
    scheduleRecheck();
    std::unique_lock lock(mutex_);
    started_ = true;
    idle_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            break;
        std::deque<Job> batch;
        batch.swap(jobs_);
        const bool last = stopping_;
        busy_ = true;
        lock.unlock();
        runBatch(batch, last);
        if (!last)
            scheduleRecheck();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    if (!unsaved_.empty())
        logWarning(kTag,
            std::to_string(unsaved_.size())
                + " secrets the keyring did not take end with the session");
}

// Recheck ----------------------------------------------------------------------------------

void KeyringWorker::scheduleRecheck()
{
    const bool holdsBack
        = keyring_ && (!loaded_ || !waiting_.empty() || !unsaved_.empty() || !removals_.empty());
    std::lock_guard lock(recheck_->mutex);
    if (!holdsBack || recheck_->timer != 0 || !recheck_->worker)
        return;
    auto clock = Clock::shared();
    recheck_->clock = clock;
    recheck_->timer = clock->after(
        kRecheckSeconds,
        [recheck = recheck_] {
            std::lock_guard lock(recheck->mutex);
            recheck->timer = 0;
            if (recheck->worker)
                recheck->worker->enqueue({ Job::Kind::Recheck, {}, {} });
        },
        DispatchQueue::global());
}

// Start ------------------------------------------------------------------------------------

void KeyringWorker::start()
{
    KeyringAbsence absence;
    keyring_ = opener_(&absence);
    {
        std::lock_guard lock(mutex_);
        opened_ = keyring_.get();
        if (opened_ && stopping_)
            opened_->interrupt();
    }
    waiting_ = readKeychainFile(file_).value_or(SecretEntries {});
    removals_ = readRemovals(removalsFile_);
    if (!keyring_) {
        // The file is all there is, unless a service was there and did not answer.
        events_.read(waiting_, !absence.unanswered);
        events_.started(false, absence.why, false);
        return;
    }
    // The file's secrets are readable whatever the keyring does; what the keyring holds comes
    // over them only once it is read.
    if (!waiting_.empty())
        events_.read(waiting_, false);
    // Listed removals go first: a secret a sign-out left behind is never read back. A locked
    // keyring is first read without a prompt, so that no caller waits on the user.
    if (prepare(Unlock::Quietly) || !lockedOut_) {
        events_.started(true, {}, false);
        return;
    }
    events_.started(true, {}, true);
    logInfo(kTag, "the keyring is locked: its unlock is asked of the user");
    (void)prepare(Unlock::Ask);
    events_.unlockEnded();
}

bool KeyringWorker::prepare(Unlock unlock)
{
    if (!removals_.empty() && !workOffRemovals(unlock))
        return false;
    if (!loaded_) {
        Result<SecretEntries> read = keyring_->load(unlock);
        if (!read) {
            // Callers see missing secrets, as after a logout; the next batch asks again.
            answered_ = false;
            lockedOut_ = isKeyringLocked(read.error());
            if (lockedOut_ && unlock == Unlock::Ask)
                mayAsk_ = false;
            logWarning(kTag,
                "the Secret Service holds no readable secrets for now: " + read.error().message);
            return false;
        }
        answered_ = true;
        loaded_ = true;
        // The file was written after the last move (while no keyring answered): it is newer.
        for (const auto& [key, secret] : waiting_)
            (*read)[key] = secret;
        events_.read(std::move(*read), true);
    }
    // Whoever unlocked the keyring since, what still waits in the file goes in now.
    if (!moveWaitingIntoKeyring(unlock))
        return false;
    for (auto it = unsaved_.begin(); it != unsaved_.end(); it = unsaved_.erase(it)) {
        if (Status stored = keyring_->store(it->first.first, it->first.second, it->second, unlock);
            !stored) {
            failed("storing a secret kept since it was written", stored.error(), unlock);
            return false;
        }
    }
    return true;
}

bool KeyringWorker::workOffRemovals(Unlock unlock)
{
    const std::size_t count = removals_.keys.size();
    if (removals_.everything) {
        if (Status removed = keyring_->removeAll(unlock); !removed) {
            failed("removing every secret a sign-out left", removed.error(), unlock);
            return false;
        }
    } else {
        for (auto it = removals_.keys.begin(); it != removals_.keys.end();
             it = removals_.keys.erase(it)) {
            if (Status removed = keyring_->remove(it->first, it->second, unlock); !removed) {
                writeRemovals();
                failed("removing the listed secrets", removed.error(), unlock);
                return false;
            }
        }
    }
    answered_ = true;
    logInfo(kTag,
        removals_.everything
            ? "removed every secret a sign-out had left in the keyring"
            : "removed " + std::to_string(count) + " listed secrets from the keyring");
    removals_ = {};
    writeRemovals();
    return true;
}

bool KeyringWorker::moveWaitingIntoKeyring(Unlock unlock)
{
    if (waiting_.empty())
        return true;
    std::size_t moved = 0;
    Status failure;
    for (auto it = waiting_.begin(); it != waiting_.end(); it = waiting_.erase(it), ++moved) {
        failure = keyring_->store(it->first.first, it->first.second, it->second, unlock);
        if (!failure)
            break;
    }
    writeWaiting();
    if (moved > 0)
        logInfo(kTag,
            "moved " + std::to_string(moved) + " secrets from the file into the Secret Service");
    if (failure)
        return true;
    // The rest stay in the file and move at a later read.
    failed("moving " + std::to_string(waiting_.size()) + " secrets from the file", failure.error(),
        unlock);
    return false;
}

// Batches ----------------------------------------------------------------------------------

void KeyringWorker::runBatch(std::deque<Job>& batch, bool last)
{
    bool onlyRechecks = true;
    for (const Job& job : batch) {
        if (job.kind == Job::Kind::AllowUnlockPrompt)
            mayAsk_ = true;
        if (job.kind != Job::Kind::Recheck)
            onlyRechecks = false;
    }
    // At the end a keyring that failed its last call is not waited on again, and nobody is
    // left to answer a prompt; a recheck on the clock never shows one either.
    const Unlock unlock = mayAsk_ && !last && !onlyRechecks ? Unlock::Ask : Unlock::Quietly;
    bool ask = keyring_ && (!last || answered_) && prepare(unlock);
    for (Job& job : batch) {
        switch (job.kind) {
        case Job::Kind::AllowUnlockPrompt:
        case Job::Kind::Recheck:
            break;
        case Job::Kind::Store:
            if (!keyring_) {
                waiting_[job.key] = std::move(job.secret);
                writeWaiting();
                break;
            }
            // An older copy waiting in the file would replace this one at the next move.
            if (waiting_.erase(job.key))
                writeWaiting();
            if (ask) {
                Status stored = keyring_->store(job.key.first, job.key.second, job.secret, unlock);
                if (stored) {
                    answered_ = true;
                    unsaved_.erase(job.key);
                    break;
                }
                failed("storing a secret", stored.error(), unlock);
                ask = false;
            }
            unsaved_[job.key] = std::move(job.secret);
            break;
        case Job::Kind::Remove:
            if (waiting_.erase(job.key))
                writeWaiting();
            unsaved_.erase(job.key);
            removeFromKeyring(job.key, ask, unlock);
            break;
        case Job::Kind::RemoveAll:
            if (!waiting_.empty()) {
                waiting_.clear();
                writeWaiting();
            }
            unsaved_.clear();
            removeFromKeyring(std::nullopt, ask, unlock);
            break;
        }
    }
}

void KeyringWorker::removeFromKeyring(const std::optional<SecretKey>& key, bool& ask, Unlock unlock)
{
    // Listed before the keyring is asked, so that a hang or a crash meanwhile leaves it known.
    if (removals_.add(key))
        writeRemovals();
    if (!ask)
        return;
    // prepare() emptied the list before this batch, so it now names this removal alone.
    Status removed
        = key ? keyring_->remove(key->first, key->second, unlock) : keyring_->removeAll(unlock);
    if (!removed) {
        failed(key ? "removing a secret" : "removing every secret", removed.error(), unlock);
        ask = false;
        return;
    }
    answered_ = true;
    removals_ = {};
    writeRemovals();
}

void KeyringWorker::failed(const std::string& what, const Error& error, Unlock unlock)
{
    answered_ = false;
    lockedOut_ = isKeyringLocked(error);
    if (lockedOut_ && unlock == Unlock::Ask)
        mayAsk_ = false;
    logWarning(kTag, what + " waits for the keyring: " + error.description());
}

void KeyringWorker::writeWaiting()
{
    (void)saveOrRemoveKeychainFile(file_, waiting_);
}

void KeyringWorker::writeRemovals()
{
    (void)saveRemovals(removalsFile_, removals_);
}

}  // namespace foundation::internal
