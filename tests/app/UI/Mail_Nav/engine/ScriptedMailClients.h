// Scripted mail clients for the engine's own rules (queueing, restoring, teardown): every call
// is recorded as a line, answered from the script on the main queue, or held until the test
// lets it go. After cancelReads() a client's read answers are dropped, its write answers still
// come. The scenarios against Dovecot use the mail layer's real clients instead.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/mail/MailError.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mailtest {

// One instance is shared by the test and the clients built over it. A client reads the script when
// a call is made, not when its answer is delivered, so a value or error must be set before the
// engine calls; changing it later leaves answers already queued or held as they were.
struct ScriptedServer {
    // One line per recorded call, added before its answer is queued, so a held call is already
    // visible here. Refused stores and attachment fetches are not added; they go to their own
    // lists below.
    std::vector<std::string> calls;
    // Calls (their exact line) answered with this error code.
    std::map<std::string, int> failing;
    // Account checks by user name answered with this error code.
    std::map<std::string, int> checkFailing;
    // Copied into the answer of every fetchAllFolders().
    std::vector<mail::ImapFolder> folders;
    std::string namespacePrefix;
    // Answers folderInfo() for whatever folder is asked. Its uidValidity is also what stores and
    // attachment fetches are compared with; while it is 0 nothing is refused.
    mail::ImapFolderInfo info;
    std::vector<mail::ImapMessage> messages;
    // The key is the exact line, so "uid INBOX 7" and "uid INBOX 7 urgent" are two entries. A line
    // without an entry is answered with an empty string, not with an error.
    std::map<std::string, std::string> data;  // call line -> body or part data
    std::vector<std::string> appended;  // the data of every append, in call order
    // Stores refused unsent for another UIDVALIDITY than info's.
    std::vector<std::string> refusedStores;
    // Attachment fetches refused unfetched for another UIDVALIDITY than info's.
    std::vector<std::string> refusedFetches;
    // Pairs of current and maximum, handed in order to the progress handler of each attachment
    // fetch that is not refused.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progressSteps;
    // Looked at when an answer is scheduled. Clearing it does not let go what is already held, and
    // releasing held answers does not clear it.
    bool hold = false;
    // Completions of destroyed clients still run (a client that breaks its contract), to show
    // the engine's own guard.
    bool runAfterDestroy = false;
    // The task already carries the checks for a destroyed client and for cancelled reads, so they
    // apply when it is finally run. The call is empty for idle answers and progress steps, which
    // therefore no non-empty prefix can find.
    struct Held {
        std::string call;
        std::function<void()> task;
    };
    std::deque<Held> held;
    std::vector<mail::SessionSettings> imapSettings;
    // Raised by the constructors and lowered by the destructors, so a test can tell that the
    // engine really let its clients go.
    int liveImap = 0;
    int liveSmtp = 0;

    // Posts the held answers in the order of their calls. If `hold` is still set, calls the engine
    // makes in response are held again.
    void releaseHeld()
    {
        while (!held.empty()) {
            auto task = std::move(held.front().task);
            held.pop_front();
            foundation::DispatchQueue::main()->async(std::move(task));
        }
    }
    // Lets the first held answer to a call starting with `prefix` go; false when none is held.
    bool releaseHeldCall(const std::string& prefix)
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (!it->call.starts_with(prefix))
                continue;
            // The task is moved out first because erase() destroys the entry and invalidates the
            // iterator; the loop is left right after.
            auto task = std::move(it->task);
            held.erase(it);
            foundation::DispatchQueue::main()->async(std::move(task));
            return true;
        }
        return false;
    }
    // Matches by prefix, so "store INBOX 1" also counts a store to UID 12. End the prefix with a
    // space to count one UID.
    [[nodiscard]] std::size_t count(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (const auto& c : calls)
            n += c.starts_with(prefix) ? 1 : 0;
        return n;
    }
};

// The part both clients share: it records a call, picks its error and queues the answer. Queued
// answers own copies of the flags and the server pointer instead of pointing to the client, so
// they can outlive it.
class ScriptedClientBase {
protected:
    ScriptedClientBase(std::shared_ptr<ScriptedServer> server, std::string user)
        : server_(std::move(server))
        , user_(std::move(user))
        , alive_(std::make_shared<bool>(true))
    {
    }
    // Answers still queued or held see this through their own copy of the pointer and do nothing,
    // unless runAfterDestroy is set.
    ~ScriptedClientBase() { *alive_ = false; }

    // Read answers are dropped after cancelReads(), Write answers are not. Destroying the client
    // stops both kinds.
    enum class Work { Read, Write };

    // The same line serves as the log entry, as the key into `failing` and as the label of a held
    // answer. The error is looked up here and wins over `value` when the answer runs.
    template <class T>
    void reply(std::string call, mail::Completion<T> done, T value, Work work = Work::Read)
    {
        server_->calls.push_back(call);
        std::optional<foundation::Error> error = errorFor(call);
        schedule(
            [done = std::move(done), value = std::move(value), error] {
                if (error)
                    done(foundation::Result<T>(*error));
                else
                    done(foundation::Result<T>(value));
            },
            work, call);
    }
    // As reply(), for completions that carry no value: an empty Result means success.
    void replyVoid(std::string call, mail::Completion<void> done, Work work = Work::Read)
    {
        server_->calls.push_back(call);
        std::optional<foundation::Error> error = errorFor(call);
        schedule(
            [done = std::move(done), error] {
                done(error ? foundation::Result<void>(*error) : foundation::Result<void>());
            },
            work, call);
    }
    // Nothing sets the flag back, so reads made later on this client are recorded but not answered
    // either.
    void cancelReadsHere() { *readsCancelled_ = true; }
    // Needs the whole line, unlike count(): an entry "expunge INBOX 7" fails that UID alone.
    std::optional<foundation::Error> errorFor(const std::string& call) const
    {
        auto it = server_->failing.find(call);
        if (it == server_->failing.end())
            return std::nullopt;
        return mail::makeError(static_cast<mail::ErrorCode>(it->second), "scripted: " + call);
    }
    // The flags are tested when the task runs, not here, so a client destroyed or cancelled while
    // its answer waits gets no callback.
    void schedule(std::function<void()> task, Work work = Work::Read, std::string call = {})
    {
        auto alive = alive_;
        auto server = server_;
        // A write gets a fresh flag that nothing sets, so one condition below fits both kinds of
        // work.
        auto cancelled = work == Work::Read ? readsCancelled_ : std::make_shared<bool>(false);
        auto guarded = [alive, cancelled, server, task = std::move(task)] {
            // runAfterDestroy overrides both flags, so it lets cancelled reads through as well.
            if ((*alive && !*cancelled) || server->runAfterDestroy)
                task();
        };
        if (server_->hold)
            server_->held.push_back({ std::move(call), std::move(guarded) });
        else
            foundation::DispatchQueue::main()->async(std::move(guarded));
    }

    std::shared_ptr<ScriptedServer> server_;
    std::string user_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<bool> readsCancelled_ = std::make_shared<bool>(false);
};

// Each method turns its arguments into a call line; arguments left out of the line have no effect
// on the answer and cannot be checked through `calls`.
class ScriptedImap final : public JTMailImapClient, ScriptedClientBase {
public:
    ScriptedImap(std::shared_ptr<ScriptedServer> server, const mail::SessionSettings& s)
        : ScriptedClientBase(std::move(server), s.username)
    {
        ++server_->liveImap;
        // Kept after the client is gone, so reconnects show up as further entries in order of
        // construction.
        server_->imapSettings.push_back(s);
    }
    ~ScriptedImap() override { --server_->liveImap; }

    void setConnectionLogger(mail::ConnectionLogger) override { }
    // Fails by user name through `checkFailing`; an entry for the "check" line in `failing` has no
    // effect here.
    void checkAccount(mail::Completion<void> done) override
    {
        server_->calls.push_back("check " + user_);
        std::optional<foundation::Error> error;
        if (auto it = server_->checkFailing.find(user_); it != server_->checkFailing.end())
            error = mail::makeError(static_cast<mail::ErrorCode>(it->second), "scripted check");
        schedule(
            [done = std::move(done), error] {
                done(error ? foundation::Result<void>(*error) : foundation::Result<void>());
            },
            Work::Read, "check " + user_);
    }
    void fetchAllFolders(mail::Completion<std::vector<mail::ImapFolder>> done) override
    {
        reply("folders", std::move(done), server_->folders);
    }
    // Answered directly: not recorded, never held and not affected by cancelReads().
    std::string defaultNamespacePrefix() const override { return server_->namespacePrefix; }
    void folderInfo(const std::string& folder, mail::Completion<mail::ImapFolderInfo> done) override
    {
        reply("info " + folder, std::move(done), server_->info);
    }
    // The range only shapes the line: kind 1, location 5 and length 20 on INBOX give "fetch INBOX
    // 1 5 20". The whole of `messages` is the answer whatever the range.
    void fetchMessagesByNumber(const std::string& folder, int kind, std::uint64_t location,
        std::uint64_t length, mail::Completion<std::vector<mail::ImapMessage>> done) override
    {
        reply("fetch " + folder + " " + std::to_string(kind) + " " + std::to_string(location) + " "
                + std::to_string(length),
            std::move(done), server_->messages);
    }
    // The unnamed argument is ignored, so this fetch is never refused for its validity.
    void fetchMessageByUid(const std::string& folder, std::uint32_t uid, std::uint32_t, bool urgent,
        mail::Completion<std::string> done) override
    {
        std::string call = "uid " + folder + " " + std::to_string(uid) + (urgent ? " urgent" : "");
        reply(call, std::move(done), server_->data[call]);
    }
    void fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
        std::uint32_t uidValidity, const std::string& partID, mail::Encoding,
        mail::ProgressHandler progress, mail::Completion<std::string> done) override
    {
        std::string call = "part " + folder + " " + std::to_string(uid) + " " + partID;
        // A 0 on either side skips the comparison. With info at 5, a caller passing 4 is refused,
        // while one passing 5 or 0 is served.
        if (uidValidity != 0 && server_->info.uidValidity != 0
            && uidValidity != server_->info.uidValidity) {
            // As the mail layer: the fetch's SELECT shows another validity, nothing is fetched.
            server_->refusedFetches.push_back(call);
            schedule(
                [done = std::move(done)] {
                    done(mail::makeError(
                        mail::ErrorCode::NoSuchMessage, "scripted: another UIDVALIDITY"));
                },
                Work::Read, call);
            return;
        }
        // The steps are queued ahead of the data so that they arrive first. While `hold` is set
        // they are held without a line, so releaseHeldCall("part ") lets the data go and leaves
        // them behind.
        if (progress) {
            for (auto [current, maximum] : server_->progressSteps)
                schedule([progress, current = current, maximum = maximum] {
                    progress(current, maximum);
                });
        }
        reply(call, std::move(done), server_->data[call]);
    }
    // The line holds kind and flags as numbers, for example "store INBOX 7 0 1" for UID 7, kind 0
    // and flags 1. A refusal counts as Write too, so it still arrives after cancelReads().
    void storeFlags(const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity,
        mail::StoreFlagsKind kind, int flags, mail::Completion<void> done) override
    {
        const std::string call = "store " + folder + " " + std::to_string(uid) + " "
            + std::to_string(static_cast<int>(kind)) + " " + std::to_string(flags);
        if (uidValidity != 0 && server_->info.uidValidity != 0
            && uidValidity != server_->info.uidValidity) {
            // As the mail layer: the STORE's SELECT shows another validity, nothing is sent.
            server_->refusedStores.push_back(call);
            schedule(
                [done = std::move(done)] {
                    done(mail::makeError(mail::ErrorCode::Store, "scripted: another UIDVALIDITY"));
                },
                Work::Write, call);
            return;
        }
        replyVoid(call, std::move(done), Work::Write);
    }
    void copyMessage(const std::string& folder, std::uint32_t uid, const std::string& to,
        mail::Completion<void> done) override
    {
        replyVoid(
            "copy " + folder + " " + std::to_string(uid) + " " + to, std::move(done), Work::Write);
    }
    void expungeUid(
        const std::string& folder, std::uint32_t uid, mail::Completion<void> done) override
    {
        replyVoid("expunge " + folder + " " + std::to_string(uid), std::move(done), Work::Write);
    }
    // The data is kept apart because the line names only folder and flags. It is stored even when
    // the append is scripted to fail; a successful one reports UID 77 each time.
    void appendMessage(const std::string& folder, std::string data, int flags,
        mail::Completion<std::uint32_t> done) override
    {
        server_->appended.push_back(std::move(data));
        reply("append " + folder + " " + std::to_string(flags), std::move(done), std::uint32_t(77),
            Work::Write);
    }
    void htmlBodyRendering(const std::string& folder, const mail::ImapMessage& m,
        mail::Completion<std::string> done) override
    {
        std::string call = "html " + folder + " " + std::to_string(m.uid);
        reply(call, std::move(done), server_->data[call]);
    }
    // `strip` is not part of the line, so both settings get the same data.
    void plainTextBodyRendering(const std::string& folder, const mail::ImapMessage& m, bool strip,
        mail::Completion<std::string> done) override
    {
        std::string call = "plain " + folder + " " + std::to_string(m.uid);
        reply(call, std::move(done), server_->data[call]);
    }
    // `done` takes no error, so `failing` is not consulted. It counts as a read: cancelReads()
    // drops it, and while held it has no line to be released by.
    void idle(const std::string& folder, std::uint32_t uid, std::function<void()> done) override
    {
        server_->calls.push_back("idle " + folder + " " + std::to_string(uid));
        schedule(std::move(done));
    }
    // Only recorded; a pending idle answer is neither sent nor dropped by it.
    void cancelIdle() override { server_->calls.push_back("cancelIdle"); }
    void cancelReads() override { cancelReadsHere(); }
    void disconnect() override { server_->calls.push_back("disconnect " + user_); }
};

class ScriptedSmtp final : public JTMailSmtpClient, ScriptedClientBase {
public:
    ScriptedSmtp(std::shared_ptr<ScriptedServer> server, const mail::SessionSettings& s)
        : ScriptedClientBase(std::move(server), s.username)
    {
        ++server_->liveSmtp;
    }
    ~ScriptedSmtp() override { --server_->liveSmtp; }
    void setConnectionLogger(mail::ConnectionLogger) override { }
    // The line ends with the full message data, so failing a send needs an entry such as "send bob
    // hello". The progress handler is never called.
    void sendMessage(std::string data, mail::ProgressHandler, mail::Completion<void> done) override
    {
        replyVoid("send " + user_ + " " + data, std::move(done), Work::Write);
    }
    void cancelReads() override { cancelReadsHere(); }
    void disconnect() override { server_->calls.push_back("smtp disconnect " + user_); }
};

// A factory over one scripted server. The parser keeps the data as the subject; "unparsable"
// fails with code 3.
inline JTMailClientFactory scriptedFactory(const std::shared_ptr<ScriptedServer>& server)
{
    // The lambdas own the server, so the factory may outlive the test's own pointer. Every client
    // it makes shares the one script and log.
    JTMailClientFactory f;
    f.makeImap = [server](const mail::SessionSettings& s) -> std::unique_ptr<JTMailImapClient> {
        return std::make_unique<ScriptedImap>(server, s);
    };
    f.makeSmtp = [server](const mail::SessionSettings& s) -> std::unique_ptr<JTMailSmtpClient> {
        return std::make_unique<ScriptedSmtp>(server, s);
    };
    // Runs synchronously and bypasses the server, so parsing is neither recorded nor held.
    f.parse = [](std::string data) -> foundation::Result<mail::MessageParser> {
        if (data == "unparsable")
            return mail::makeError(mail::ErrorCode::Parse, "scripted parse");
        mail::MessageParser parser;
        parser.header().subject = data;
        return parser;
    };
    return f;
}

}  // namespace mailtest
