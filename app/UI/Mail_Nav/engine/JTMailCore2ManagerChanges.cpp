// Sending, appending, flags and deletion. Writes are never repeated here: a failure is
// reported, and the user decides whether to try again. A deletion removes only the message it
// names and leaves the cache row until the server has removed it. Every write and every step it
// chains runs on the clients it started on and is counted there (writeCompletion), so closing
// the account lets it end, with its completion and notification, instead of dropping it.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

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
        startStore(s, after.sourceFolder, std::make_shared<mail::ImapMessage>(*after.source),
            mail::StoreFlagsKind::Add, after.flagSource);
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
    auto it = sessions_.find(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->imap || !message || kindValue < 0
        || kindValue > 2)
        return;
    startStore(it->second, folder, message, static_cast<mail::StoreFlagsKind>(kindValue),
        static_cast<int>(flagsValue));
}

void JTMailCore2Manager::startStore(const SessionsRef& s, const std::string& folder,
    const MessageRef& message, mail::StoreFlagsKind kind, int flags)
{
    const std::string& userName = s->userName;
    JTMailCore2Database* store = database(userName);
    if (!store)
        return;
    const std::uint32_t uid = message->uid;
    foundation::Dictionary payload { { mailntf::kUserInfoKey, foundation::Value(uid) },
        { mailntf::kMailFlagsKey, foundation::Value(static_cast<long long>(flags)) },
        { mailntf::kFolderKey, foundation::Value(folder) } };
    if (isStale(userName, folder, *message)) {
        report(mailntf::kStoreFlagsFail, foundation::Value(userName), payload);
        return;
    }
    const int before = message->flags;
    message->flags = mailflags::applied(before, kind, flags);
    // The cached header takes the change on its own latest flags (the caller's copy may be
    // older than what a page brought since); an uncached one is cached as the caller has it.
    if (auto cached = store->localFlags(folder, uid))
        (void)store->setLocalFlags(folder, uid, mailflags::applied(*cached, kind, flags));
    else
        store->insertMessages(folder, { *message });
    const mailflags::MailFlagChanges::Key key { userName, folder };
    const std::uint64_t change = flagChanges_.changed(key, *message, kind, flags);
    post(mailntf::kStoreFlagsSuccess, foundation::Value(userName), payload);

    // Bits the store touched: on a refusal exactly those go back, so a later change of other
    // bits survives.
    const int touched = kind == mail::StoreFlagsKind::Set ? ~0 : flags;
    std::weak_ptr<mail::ImapMessage> weakMessage = message;
    s->imap->storeFlags(folder, uid, kind, flags,
        writeCompletion<void>(s,
            [folder, uid, before, touched, weakMessage, payload, key, change](
                JTMailCore2Manager& self, const SessionsRef& s, foundation::Result<void> result) {
                if (result.ok()) {
                    self.flagChanges_.confirmed(key, change);
                    return;
                }
                self.flagChanges_.refused(key, change);
                foundation::logError(
                    kLogTag, "flags of " + s->userName + " refused: " + result.error().message);
                auto restore
                    = [&](int current) { return (current & ~touched) | (before & touched); };
                if (auto live = weakMessage.lock())
                    live->flags = restore(live->flags);
                if (JTMailCore2Database* store = self.database(s->userName)) {
                    if (auto cached = store->localFlags(folder, uid))
                        (void)store->setLocalFlags(folder, uid, restore(*cached));
                }
                report(mailntf::kStoreFlagsFail, foundation::Value(s->userName), payload);
            }));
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
    s->imap->storeFlags(folder, uid, mail::StoreFlagsKind::Add, flags,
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
