// Sending, appending, flags and deletion. Writes are never repeated here: a failure is
// reported, and the user decides whether to try again. A deletion removes only the message it
// names and leaves the cache row until the server has removed it.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <utility>

namespace {

int applyFlags(int current, mail::StoreFlagsKind kind, int flags)
{
    switch (kind) {
    case mail::StoreFlagsKind::Add:
        return current | flags;
    case mail::StoreFlagsKind::Remove:
        return current & ~flags;
    case mail::StoreFlagsKind::Set:
        return flags;
    }
    return current;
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
    const std::string& userName, std::string messageData, ErrorCallback callback)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = smtpSessions_.find(userName);
    if (tornDown_ || it == smtpSessions_.end())
        return;
    it->second->sendMessage(std::move(messageData), {},
        guarded([callback = std::move(callback)](
                    JTMailCore2Manager& self, foundation::Result<void> result) {
            if (!callback)
                return;
            std::optional<foundation::Error> error;
            if (!result.ok())
                error = result.error();
            queue([callback, error] { callback(error); });
        }));
}

void JTMailCore2Manager::appendMessage(const std::string& userName, const std::string& folder,
    std::string messageData, std::int64_t flags, AppendCallback completion)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !client)
        return;
    client->appendMessage(folder, std::move(messageData), static_cast<int>(flags),
        guarded([userName, folder, completion = std::move(completion)](
                    JTMailCore2Manager& self, foundation::Result<std::uint32_t> result) {
            if (result.ok())
                self.post(mailntf::kAddMessageSuccess, foundation::Value(userName),
                    { { mailntf::kFolderKey, foundation::Value(folder) } });
            if (completion)
                queue([completion, result] { completion(result); });
        }));
}

void JTMailCore2Manager::replaceDraft(const std::string& userName, const std::string& folder,
    std::string messageData, const mail::ImapMessage& oldDraft, AppendCallback completion)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    if (tornDown_ || !client)
        return;
    client->appendMessage(folder, std::move(messageData), mail::MessageFlagDraft,
        guarded([userName, folder, oldDraft, completion = std::move(completion)](
                    JTMailCore2Manager& self, foundation::Result<std::uint32_t> result) {
            if (result.ok()) {
                self.post(mailntf::kAddMessageSuccess, foundation::Value(userName),
                    { { mailntf::kFolderKey, foundation::Value(folder) } });
                // Only now may the old draft go: a refused append must leave it in place.
                self.post(mailntf::kDeleteMessageSuccess, foundation::Value(userName),
                    { { mailntf::kUserInfoKey, boxed(oldDraft) },
                        { mailntf::kFolderKey, foundation::Value(folder) } });
                self.deleteMessage(
                    userName, folder, oldDraft, mail::MessageFlagDeleted, std::nullopt);
            }
            if (completion)
                queue([completion, result] { completion(result); });
        }));
}

void JTMailCore2Manager::storeMessageFlags(const std::string& userName, const std::string& folder,
    const MessageRef& message, std::int64_t kindValue, std::int64_t flagsValue)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (flagsValue == mail::MessageFlagDraft || flagsValue == mail::MessageFlagDeleted) {
        foundation::logInfo("mail", "请调用 deleteMessageFlagsWithUserName 接口");
        return;
    }
    JTMailImapClient* client = imap(userName);
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !client || !store || !message || kindValue < 0 || kindValue > 2)
        return;
    const auto kind = static_cast<mail::StoreFlagsKind>(kindValue);
    const int flags = static_cast<int>(flagsValue);
    const std::uint32_t uid = message->uid;
    foundation::Dictionary payload { { mailntf::kUserInfoKey, foundation::Value(uid) },
        { mailntf::kMailFlagsKey, foundation::Value(static_cast<long long>(flagsValue)) },
        { mailntf::kFolderKey, foundation::Value(folder) } };
    if (isStale(userName, folder, *message)) {
        post(mailntf::kStoreFlagsFail, foundation::Value(userName), payload);
        return;
    }
    const int before = message->flags;
    message->flags = applyFlags(before, kind, flags);
    store->insertMessages(folder, { *message });
    post(mailntf::kStoreFlagsSuccess, foundation::Value(userName), payload);

    // Bits the store touched: on a refusal exactly those go back, so a later change of other
    // bits survives.
    const int touched = kind == mail::StoreFlagsKind::Set ? ~0 : flags;
    std::weak_ptr<mail::ImapMessage> weakMessage = message;
    client->storeFlags(folder, uid, kind, flags,
        guarded([userName, folder, uid, before, touched, weakMessage, payload](
                    JTMailCore2Manager& self, foundation::Result<void> result) {
            if (result.ok())
                return;
            auto restore = [&](int current) { return (current & ~touched) | (before & touched); };
            if (auto live = weakMessage.lock())
                live->flags = restore(live->flags);
            if (JTMailCore2Database* store = self.database(userName)) {
                if (auto cached = store->localMessage(folder, uid)) {
                    cached->flags = restore(cached->flags);
                    store->insertMessages(folder, { *cached });
                }
            }
            self.post(mailntf::kStoreFlagsFail, foundation::Value(userName), payload);
        }));
}

void JTMailCore2Manager::deleteMessage(const std::string& userName, const std::string& folder,
    const mail::ImapMessage& message, std::int64_t flags, std::optional<std::string> trashFolder)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || !imap(userName))
        return;
    if (isStale(userName, folder, message)) {
        post(mailntf::kDeleteMessageFail, foundation::Value(userName),
            { { mailntf::kUserInfoKey, boxed(message) },
                { mailntf::kFolderKey, foundation::Value(folder) } });
        return;
    }
    deleteStep(userName, folder, message, static_cast<int>(flags), std::move(trashFolder));
}

// One step of the chain per call: copy (while a trash is still to be done), then the flags,
// then the expunge of that one UID.
void JTMailCore2Manager::deleteStep(const std::string& userName, const std::string& folder,
    const mail::ImapMessage& message, int flags, std::optional<std::string> trashFolder)
{
    JTMailImapClient* client = imap(userName);
    auto fail = [userName, folder, message](JTMailCore2Manager& self) {
        self.post(mailntf::kDeleteMessageFail, foundation::Value(userName),
            { { mailntf::kUserInfoKey, boxed(message) },
                { mailntf::kFolderKey, foundation::Value(folder) } });
    };
    if (!client) {
        fail(*this);
        return;
    }
    const std::uint32_t uid = message.uid;
    if (trashFolder) {
        client->copyMessage(folder, uid, *trashFolder,
            guarded([userName, folder, message, flags, fail](
                        JTMailCore2Manager& self, foundation::Result<void> result) {
                if (!result.ok())
                    return fail(self);  // without a copy in the trash nothing is deleted
                self.deleteStep(userName, folder, message, flags, std::nullopt);
            }));
        return;
    }
    client->storeFlags(folder, uid, mail::StoreFlagsKind::Add, flags,
        guarded([userName, folder, message, fail](
                    JTMailCore2Manager& self, foundation::Result<void> result) {
            JTMailImapClient* client = self.imap(userName);
            if (!result.ok() || !client)
                return fail(self);
            client->expungeUid(folder, message.uid,
                self.guarded([userName, folder, uid = message.uid, fail](
                                 JTMailCore2Manager& self, foundation::Result<void> result) {
                    if (!result.ok())
                        return fail(self);
                    if (JTMailCore2Database* store = self.database(userName))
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
