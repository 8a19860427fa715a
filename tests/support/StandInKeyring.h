// A keyring in memory for keychain tests, in place of the session's Secret Service: it can be
// locked (reads fail, writes and removals are refused, as when the unlock prompt is refused or
// cannot be shown), fail every call (a service gone), and hold every call at a gate until the
// test lets it through (a service that does not answer), so that a test knows, without
// sleeping, that a caller returned while the keyring was held. With prompts on, a locked
// keyring asked by a call that may ask shows its unlock prompt, which stays up until the test
// answers it. Every call is recorded in order, and every prompt shown as "prompt".
#pragma once

#include "platform/foundation/Keychain.h"
#include "platform/foundation/internal/KeyringStore.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class StandInKeyring : public std::enable_shared_from_this<StandInKeyring> {
public:
    using Entries = foundation::internal::SecretEntries;
    using Unlock = foundation::internal::Unlock;

    // What the keychain's worker opens; every store it makes shares this keyring.
    [[nodiscard]] foundation::Keychain::KeyringOpener opener()
    {
        return [self = shared_from_this()](foundation::internal::KeyringAbsence*) {
            return std::unique_ptr<foundation::internal::KeyringStore>(new Store(self));
        };
    }

    // The items, as another program would find them.
    [[nodiscard]] Entries items()
    {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void setItems(Entries items)
    {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
    }
    // The calls so far: "load", "store service/account", "remove service/account", "removeAll".
    [[nodiscard]] std::vector<std::string> calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    void setLocked(bool locked)
    {
        std::lock_guard lock(mutex_);
        locked_ = locked;
    }
    void setGone(bool gone)
    {
        std::lock_guard lock(mutex_);
        gone_ = gone;
    }
    void setPrompts(bool shown)
    {
        std::lock_guard lock(mutex_);
        prompts_ = shown;
    }
    // A barrier: waits until an unlock prompt is up (false after 30 s, which catches a hang).
    [[nodiscard]] bool waitForPrompt()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, std::chrono::seconds(30), [this] { return promptUp_ && !answer_; });
    }
    // The user's answer to the prompt that is up: the password typed, or the prompt dismissed.
    void answerPrompt(bool unlock)
    {
        {
            std::lock_guard lock(mutex_);
            answer_ = unlock;
        }
        changed_.notify_all();
    }
    [[nodiscard]] int promptsShown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    [[nodiscard]] bool promptUp()
    {
        std::lock_guard lock(mutex_);
        return promptUp_;
    }

    // While held, each call waits at the gate; release() lets every call through.
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Waits until a call is waiting at the gate; the call's name. A barrier: it returns as soon
    // as the worker got there, and only gives up (nullopt) after 30 s, which catches a hang.
    [[nodiscard]] std::optional<std::string> waitForHeldCall()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return waiting_ > 0; }))
            return std::nullopt;
        return calls_.back();
    }

private:
    class Store final : public foundation::internal::KeyringStore {
    public:
        explicit Store(std::shared_ptr<StandInKeyring> keyring)
            : keyring_(std::move(keyring))
        {
        }
        foundation::Result<Entries> load(Unlock unlock) override
        {
            auto lock = keyring_->enter("load", unlock);
            if (auto refused = keyring_->refusal())
                return *refused;
            return keyring_->items_;
        }
        foundation::Status store(std::string_view service, std::string_view account,
            std::string_view secret, Unlock unlock) override
        {
            auto lock = keyring_->enter("store " + key(service, account), unlock);
            if (auto refused = keyring_->refusal())
                return *refused;
            keyring_->items_[{ std::string(service), std::string(account) }] = std::string(secret);
            return {};
        }
        foundation::Status remove(
            std::string_view service, std::string_view account, Unlock unlock) override
        {
            auto lock = keyring_->enter("remove " + key(service, account), unlock);
            if (auto refused = keyring_->refusal())
                return *refused;
            keyring_->items_.erase({ std::string(service), std::string(account) });
            return {};
        }
        foundation::Status removeAll(Unlock unlock) override
        {
            auto lock = keyring_->enter("removeAll", unlock);
            if (auto refused = keyring_->refusal())
                return *refused;
            keyring_->items_.clear();
            return {};
        }
        void interrupt() override
        {
            {
                std::lock_guard lock(keyring_->mutex_);
                if (keyring_->promptUp_ && !keyring_->answer_)
                    keyring_->answer_ = false;
            }
            keyring_->changed_.notify_all();
        }

    private:
        static std::string key(std::string_view service, std::string_view account)
        {
            return std::string(service) + "/" + std::string(account);
        }
        std::shared_ptr<StandInKeyring> keyring_;
    };

    // Records the call and waits at the gate, then at the prompt it shows; the lock is held
    // from then on.
    std::unique_lock<std::mutex> enter(std::string call, Unlock unlock)
    {
        std::unique_lock lock(mutex_);
        calls_.push_back(std::move(call));
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        --waiting_;
        if (locked_ && !gone_ && prompts_ && unlock == Unlock::Ask) {
            calls_.push_back("prompt");
            ++shown_;
            promptUp_ = true;
            answer_.reset();
            changed_.notify_all();
            changed_.wait(lock, [this] { return answer_.has_value(); });
            locked_ = !*answer_;
            promptUp_ = false;
            answer_.reset();
        }
        return lock;
    }
    std::optional<foundation::Error> refusal() const
    {
        if (gone_)
            return foundation::Error::foundation(
                foundation::FoundationError::Unknown, "keyring: the service is gone");
        if (locked_)
            return foundation::internal::keyringLocked("keyring: its unlock was refused");
        return std::nullopt;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Entries items_;
    std::vector<std::string> calls_;
    bool locked_ = false;
    bool gone_ = false;
    bool held_ = false;
    int waiting_ = 0;
    bool prompts_ = false;
    bool promptUp_ = false;
    std::optional<bool> answer_;  // to the prompt that is up
    int shown_ = 0;
};

}  // namespace testsupport
