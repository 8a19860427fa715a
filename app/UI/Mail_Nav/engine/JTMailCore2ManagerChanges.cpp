// Sending, appending, flags and deletion. Writes are never repeated here: a failure is
// reported, and the user decides whether to try again. Flag changes are the exception: each is
// kept in the cache before its STORE goes and leaves it when the server answered, so one made
// without a connection, whose STORE lost it, or cut short by the app's end is sent at the
// account's next connection (a STORE made twice changes nothing more). A deletion removes
// only the message it names and leaves the cache row until the server has removed it. Every
// write and every step it chains runs on the clients it started on and is counted there
// (writeCompletion), so closing the account lets it end, with its completion and notification,
// instead of dropping it.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailError.h"

#include <cassert>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

// Failures that say nothing of the STORE: its link was lost, or a new one could not be made
// (the login or the server's TLS refused), so the server never had it.
bool storeNeverWent(const foundation::Error& error)
{
    switch (static_cast<mail::ErrorCode>(error.code)) {
    case mail::ErrorCode::Connection:
    case mail::ErrorCode::Authentication:
    case mail::ErrorCode::Certificate:
    case mail::ErrorCode::TlsNotAvailable:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool JTMailCore2Manager::isStale(
    const std::string& userName, const std::string& folder, const mail::ImapMessage& message)
{
    JTMailCore2Database* store = database(userName);
    if (!store || message.uidValidity == 0)
        return false;
    auto known = store->uidValidity(folder);
    return known && *known != message.uidValidity;
}

void JTMailCore2Manager::sendMessage(
    const std::string& userName, std::string messageData, AfterSend after, ErrorCallback callback)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = sessions_.find(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->smtp)
        return;
    SessionsRef s = it->second;
    // The Sent copy needs the data after the send; kept only then.
    std::string copy = after.sentFolder ? messageData : std::string();
    s->smtp->sendMessage(std::move(messageData), {},
        writeCompletion<void>(s,
            [after = std::move(after), copy = std::move(copy), callback = std::move(callback)](
                JTMailCore2Manager& self, const SessionsRef& s,
                foundation::Result<void> result) mutable {
                std::optional<foundation::Error> error;
                if (!result.ok()) {
                    error = result.error();
                    foundation::logError(
                        kLogTag, "send of " + s->userName + " failed: " + result.error().message);
                } else {
                    self.afterSend(s, after, std::move(copy));
                }
                if (callback)
                    queue([callback, error] { callback(error); });
            }));
}

void JTMailCore2Manager::afterSend(
    const SessionsRef& s, const AfterSend& after, std::string messageData)
{
    if (!s->imap)
        return;
    if (after.sentFolder)
        fileSentCopy(s, *after.sentFolder, std::move(messageData));
    if (after.keptDraft)
        keptDraftSent(s, *after.keptDraft);
    if (!after.source)
        return;
    if (after.flagSource != 0)
        startStore(s->userName, s, after.sourceFolder,
            std::make_shared<mail::ImapMessage>(*after.source), mail::StoreFlagsKind::Add,
            after.flagSource);
    if (after.removeSource) {
        report(mailntf::kDeleteMessageSuccess, foundation::Value(s->userName),
            { { mailntf::kUserInfoKey, boxed(*after.source) },
                { mailntf::kFolderKey, foundation::Value(after.sourceFolder) } });
        startDelete(s, after.sourceFolder, *after.source, mail::MessageFlagDeleted, std::nullopt);
    }
}

void JTMailCore2Manager::appendMessage(const std::string& userName, const std::string& folder,
    std::string messageData, std::int64_t flags, AppendCallback completion)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = sessions_.find(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->imap)
        return;
    startAppend(
        it->second, folder, std::move(messageData), static_cast<int>(flags), std::move(completion));
}

void JTMailCore2Manager::startAppend(const SessionsRef& s, const std::string& folder,
    std::string messageData, int flags, AppendCallback completion)
{
    s->imap->appendMessage(folder, std::move(messageData), flags,
        writeCompletion<std::uint32_t>(s,
            [folder, flags, completion = std::move(completion)](JTMailCore2Manager&,
                const SessionsRef& s, foundation::Result<std::uint32_t> result) {
                reportAppend(s->userName, folder, flags, result);
                if (completion)
                    queue([completion, result] { completion(result); });
            }));
}

void JTMailCore2Manager::reportAppend(const std::string& userName, const std::string& folder,
    int flags, const foundation::Result<std::uint32_t>& result, std::optional<std::int64_t> keptID,
    bool retried)
{
    if (result.ok()) {
        report(mailntf::kAddMessageSuccess, foundation::Value(userName),
            { { mailntf::kFolderKey, foundation::Value(folder) } });
        return;
    }
    foundation::logError(
        kLogTag, "append of " + userName + " to a folder failed: " + result.error().message);
    foundation::Dictionary info { { mailntf::kUserInfoKey, boxed(result.error()) },
        { mailntf::kFolderKey, foundation::Value(folder) },
        { mailntf::kMailFlagsKey, foundation::Value(static_cast<std::int64_t>(flags)) } };
    if (keptID) {
        info.set(mailntf::kKeptIDKey, foundation::Value(static_cast<std::int64_t>(*keptID)));
        info.set(mailntf::kRetriedKey, foundation::Value(retried));
    }
    report(mailntf::kAddMessageFail, foundation::Value(userName), std::move(info));
}

void JTMailCore2Manager::storeMessageFlags(const std::string& userName, const std::string& folder,
    const MessageRef& message, std::int64_t kindValue, std::int64_t flagsValue)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (flagsValue == mail::MessageFlagDraft || flagsValue == mail::MessageFlagDeleted) {
        foundation::logInfo(kLogTag, "请调用 deleteMessageFlagsWithUserName 接口");
        return;
    }
    if (tornDown_ || !message || kindValue < 0 || kindValue > 2)
        return;
    auto it = sessions_.find(userName);
    // No connection (the account's cache opened ahead of its check, or the check failed): the
    // change is the user's all the same and waits in the cache for the next one.
    const SessionsRef s = it != sessions_.end() && it->second->imap ? it->second : nullptr;
    startStore(userName, s, folder, message, static_cast<mail::StoreFlagsKind>(kindValue),
        static_cast<int>(flagsValue));
}

std::optional<JTMailCore2Manager::LocalFlagChange> JTMailCore2Manager::applyFlagChange(
    const std::string& userName, const std::string& folder, const MessageRef& message,
    mail::StoreFlagsKind kind, int flags)
{
    JTMailCore2Database* store = database(userName);
    if (!store)
        return std::nullopt;
    const std::uint32_t uid = message->uid;
    LocalFlagChange change;
    change.payload = { { mailntf::kUserInfoKey, foundation::Value(uid) },
        { mailntf::kMailFlagsKey, foundation::Value(static_cast<long long>(flags)) },
        { mailntf::kFolderKey, foundation::Value(folder) } };
    if (isStale(userName, folder, *message)) {
        report(mailntf::kStoreFlagsFail, foundation::Value(userName), change.payload);
        return std::nullopt;
    }
    change.before = message->flags;
    message->flags = mailflags::applied(change.before, kind, flags);
    // The cached header takes the change on its own latest flags (the caller's copy may be
    // older than what a page brought since); an uncached one is cached as the caller has it.
    if (auto cached = store->localFlags(folder, uid))
        (void)store->setLocalFlags(folder, uid, mailflags::applied(*cached, kind, flags));
    else
        store->insertMessages(folder, { *message });
    post(mailntf::kStoreFlagsSuccess, foundation::Value(userName), change.payload);
    return change;
}

void JTMailCore2Manager::startStore(const std::string& userName, const SessionsRef& s,
    const std::string& folder, const MessageRef& message, mail::StoreFlagsKind kind, int flags)
{
    auto change = applyFlagChange(userName, folder, message, kind, flags);
    if (!change)
        return;
    JTMailCore2Database::FlagChange kept;
    kept.folder = folder;
    kept.uid = message->uid;
    kept.uidValidity = message->uidValidity;
    kept.kind = kind;
    kept.flags = flags;
    // Kept before it is sent: a STORE the link loses, or one the app's end cuts short, is sent
    // again at the account's next connection.
    if (JTMailCore2Database* store = database(userName)) {
        if (auto id = store->keepFlagChange(kept))
            kept.id = *id;
        else
            foundation::logError(kLogTag, "a flag change could not be kept until it is sent");
    }
    if (!s || !s->imap) {
        foundation::logInfo(kLogTag, "a flag change waits for the account's next connection");
        return;
    }
    FlagRestore restore;
    restore.before = change->before;
    restore.message = message;
    restore.payload = change->payload;
    sendFlagChange(s, kept, std::move(restore));
}

void JTMailCore2Manager::sendFlagChange(const SessionsRef& s,
    const JTMailCore2Database::FlagChange& kept, std::optional<FlagRestore> restore)
{
    const mailflags::MailFlagChanges::Key key { s->userName, kept.folder };
    mail::ImapMessage sent;
    sent.uid = kept.uid;
    sent.uidValidity = kept.uidValidity;
    const std::uint64_t change = flagChanges_.changed(key, sent, kept.kind, kept.flags);
    const std::pair<std::string, std::int64_t> row { s->userName, kept.id };
    if (kept.id != 0)
        ++flagChangesSending_[row];
    s->imap->storeFlags(kept.folder, kept.uid, kept.uidValidity, kept.kind, kept.flags,
        writeCompletion<void>(s,
            [key, change, row, kept, restore = std::move(restore)](
                JTMailCore2Manager& self, const SessionsRef& s, foundation::Result<void> result) {
                if (auto it = self.flagChangesSending_.find(row);
                    it != self.flagChangesSending_.end() && --it->second == 0)
                    self.flagChangesSending_.erase(it);
                JTMailCore2Database* store = self.database(s->userName);
                if (!result.ok() && storeNeverWent(result.error())) {
                    // Not refused, only not delivered: its row stays for the next connection,
                    // and lays it over the pages from now on.
                    self.flagChanges_.refused(key, change);
                    return;
                }
                if (store)
                    store->settleFlagChange(kept);
                if (result.ok()) {
                    self.flagChanges_.confirmed(key, change);
                    return;
                }
                // Refused (or the folder's UIDVALIDITY is no longer the message's): the change
                // goes back where it was made.
                self.flagChanges_.refused(key, change);
                foundation::logError(
                    kLogTag, "flags of " + s->userName + " refused: " + result.error().message);
                self.undoFlagChange(s->userName, kept, restore);
                report(mailntf::kStoreFlagsFail, foundation::Value(s->userName),
                    restore ? restore->payload
                            : foundation::Dictionary {
                                { mailntf::kUserInfoKey, foundation::Value(kept.uid) },
                                { mailntf::kMailFlagsKey,
                                    foundation::Value(static_cast<long long>(kept.flags)) },
                                { mailntf::kFolderKey, foundation::Value(kept.folder) } });
            }));
}

void JTMailCore2Manager::undoFlagChange(const std::string& userName,
    const JTMailCore2Database::FlagChange& kept, const std::optional<FlagRestore>& restore)
{
    // Exactly the bits the change touched go back, so a later change of other bits survives;
    // bits that a newer change of the mail, still kept, touches are that change's (read,
    // unread, read again: the first refused leaves the mail read). A change kept from an earlier
    // run knows no flags from before it: what it added goes, what it removed comes back, and a
    // setting one stays.
    JTMailCore2Database* store = database(userName);
    const int newer = store ? store->keptFlagBits(kept.folder, kept.uid, kept.uidValidity) : 0;
    const int touched = (kept.kind == mail::StoreFlagsKind::Set ? ~0 : kept.flags) & ~newer;
    auto undone = [&](int current) {
        if (restore)
            return (current & ~touched) | (restore->before & touched);
        switch (kept.kind) {
        case mail::StoreFlagsKind::Add:
            return current & ~touched;
        case mail::StoreFlagsKind::Remove:
            return current | touched;
        case mail::StoreFlagsKind::Set:
            break;
        }
        return current;
    };
    if (restore) {
        if (auto live = restore->message.lock())
            live->flags = undone(live->flags);
    }
    if (store) {
        // Cached under another UIDVALIDITY since, the UID names another message.
        const auto validity = store->uidValidity(kept.folder);
        if (kept.uidValidity != 0 && validity && *validity != kept.uidValidity)
            return;
        if (auto cached = store->localFlags(kept.folder, kept.uid))
            (void)store->setLocalFlags(kept.folder, kept.uid, undone(*cached));
    }
}

void JTMailCore2Manager::sendKeptFlagChanges(const SessionsRef& s)
{
    JTMailCore2Database* store = database(s->userName);
    if (!store || !s->imap)
        return;
    for (const JTMailCore2Database::FlagChange& kept : store->flagChanges()) {
        if (flagChangesSending_.contains({ s->userName, kept.id }))
            continue;
        const auto validity = store->uidValidity(kept.folder);
        if (kept.uidValidity != 0 && validity && *validity != kept.uidValidity) {
            // The folder's UIDs name other messages now.
            store->removeFlagChange(kept.id);
            continue;
        }
        // Sent with its UIDVALIDITY, which the server's SELECT must still show.
        sendFlagChange(s, kept, std::nullopt);
    }
}

void JTMailCore2Manager::layKeptFlagChanges(const std::string& userName, const std::string& folder,
    std::vector<mail::ImapMessage>& messages)
{
    JTMailCore2Database* store = database(userName);
    if (!store || messages.empty())
        return;
    std::vector<JTMailCore2Database::FlagChange> kept = store->flagChanges();
    std::erase_if(kept, [&](const auto& change) { return change.folder != folder; });
    if (kept.empty())
        return;
    std::unordered_map<std::uint32_t, mail::ImapMessage*> byUid;
    for (mail::ImapMessage& m : messages)
        byUid[m.uid] = &m;
    for (const JTMailCore2Database::FlagChange& change : kept) {
        auto it = byUid.find(change.uid);
        if (it == byUid.end())
            continue;
        mail::ImapMessage& m = *it->second;
        if (change.uidValidity == 0 || m.uidValidity == 0 || m.uidValidity == change.uidValidity)
            m.flags = mailflags::applied(m.flags, change.kind, change.flags);
    }
}

void JTMailCore2Manager::deleteMessage(const std::string& userName, const std::string& folder,
    const mail::ImapMessage& message, std::int64_t flags, std::optional<std::string> trashFolder)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = sessions_.find(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->imap)
        return;
    startDelete(it->second, folder, message, static_cast<int>(flags), std::move(trashFolder));
}

void JTMailCore2Manager::startDelete(const SessionsRef& s, const std::string& folder,
    const mail::ImapMessage& message, int flags, std::optional<std::string> trashFolder)
{
    if (isStale(s->userName, folder, message)) {
        report(mailntf::kDeleteMessageFail, foundation::Value(s->userName),
            { { mailntf::kUserInfoKey, boxed(message) },
                { mailntf::kFolderKey, foundation::Value(folder) } });
        return;
    }
    deleteStep(s, folder, message, flags, std::move(trashFolder));
}

// One step of the chain per call, all on the same clients, so a closing account finishes the
// chain it started: copy (while a trash is still to be done), then the flags, then the expunge
// of that one UID.
void JTMailCore2Manager::deleteStep(const SessionsRef& s, const std::string& folder,
    const mail::ImapMessage& message, int flags, std::optional<std::string> trashFolder)
{
    assert(s->imap && "a deletion step on closed clients");
    auto fail = [folder, message](const SessionsRef& s, const foundation::Error& error) {
        foundation::logError(kLogTag, "deletion of " + s->userName + " failed: " + error.message);
        report(mailntf::kDeleteMessageFail, foundation::Value(s->userName),
            { { mailntf::kUserInfoKey, boxed(message) },
                { mailntf::kFolderKey, foundation::Value(folder) } });
    };
    const std::uint32_t uid = message.uid;
    if (trashFolder) {
        s->imap->copyMessage(folder, uid, *trashFolder,
            writeCompletion<void>(s,
                [folder, message, flags, fail](JTMailCore2Manager& self, const SessionsRef& s,
                    foundation::Result<void> result) {
                    if (!result.ok())
                        return fail(s, result.error());  // without a copy nothing is deleted
                    self.deleteStep(s, folder, message, flags, std::nullopt);
                }));
        return;
    }
    // Under the message's UIDVALIDITY only: \Deleted on another message would expunge it.
    s->imap->storeFlags(folder, uid, message.uidValidity, mail::StoreFlagsKind::Add, flags,
        writeCompletion<void>(s,
            [folder, message, fail](
                JTMailCore2Manager& self, const SessionsRef& s, foundation::Result<void> result) {
                if (!result.ok())
                    return fail(s, result.error());
                s->imap->expungeUid(folder, message.uid,
                    self.writeCompletion<void>(s,
                        [folder, uid = message.uid, fail](JTMailCore2Manager& self,
                            const SessionsRef& s, foundation::Result<void> result) {
                            if (!result.ok())
                                return fail(s, result.error());
                            if (JTMailCore2Database* store = self.database(s->userName))
                                store->deleteMessages(folder, { uid });
                        }));
            }));
}

void JTMailCore2Manager::idleOperation(const std::string& userName, const std::string& folder,
    std::uint32_t lastKnownUid, std::function<void()> callback)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !client)
        return;
    client->idle(folder, lastKnownUid, [callback = std::move(callback)] {
        if (callback)
            queue(callback);
    });
}
