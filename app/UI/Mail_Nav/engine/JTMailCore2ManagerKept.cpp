// Drafts and Sent copies the server has not taken. A draft is kept in the account's cache from
// the moment it is saved, a Sent copy from the moment its mail went out; each leaves the cache
// when the server's APPEND succeeded, and stays (marked failed) when it did not. Kept drafts
// are the user's to open again or to save again; kept Sent copies are appended again at the
// account's next connection. The appends are writes: they run on the clients they started on
// and end with their notices also after the account closed.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/engine/internal/MailKeptClaims.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

namespace {

constexpr const char* kLogTag = "mail";

// Gives 0 when no shared clock is set, so a message kept then carries a `keptAt` of 0 instead of
// failing to be kept.
double now()
{
    auto clock = foundation::Clock::shared();
    return clock ? clock->now() : 0;
}

// Works on its own copy of the part: each child is moved into the recursive call and its stripped
// result assigned back, so the tree keeps its shape and loses only the content bytes.
mail::Part withoutBytes(mail::Part part)
{
    part.data.reset();
    for (mail::Part& child : part.children)
        child = withoutBytes(std::move(child));
    return part;
}

// The row of a kept message: who, what, when and whether files go along; the bytes stay.
JTMailKeptRow rowOf(const JTMailKeptMessage& kept)
{
    JTMailKeptRow row;
    row.id = kept.id;
    row.kind = kept.kind;
    row.folder = kept.folder;
    row.failed = kept.failed;
    // Bytes that do not parse as a whole still give a row: the header alone is read from them and
    // the main part stays at its default, so the message remains listed.
    if (auto parsed = mail::MessageParser::parse(kept.data); parsed.ok()) {
        row.message.header = parsed.value().header();
        row.message.mainPart = withoutBytes(parsed.value().mainPart());
    } else {
        row.message.header = mail::MessageHeader::parse(kept.data);
    }
    row.message.flags = kept.flags;
    // Capped, because a plain cast would wrap: 5368709120 bytes would turn into 1073741824,
    // whereas the cap gives 4294967295.
    row.message.size = static_cast<std::uint32_t>(
        std::min<std::size_t>(kept.data.size(), std::numeric_limits<std::uint32_t>::max()));
    return row;
}

}  // namespace

// Writes the row first and starts the append second, so a refused or lost append still leaves the
// text in the cache. The returned ID means the append has started, not that the server took the
// draft; that outcome comes through `completion` and the notices. When nullopt is returned,
// `completion` is not called.
std::optional<std::int64_t> JTMailCore2Manager::saveDraft(const std::string& userName,
    const std::string& folder, std::string messageData, std::optional<mail::ImapMessage> replaces,
    std::optional<std::int64_t> keptID, AppendCallback completion)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = sessions_.find(userName);
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->imap || !store)
        return std::nullopt;
    JTMailKeptMessage draft;
    draft.kind = JTMailKeptMessage::Kind::Draft;
    draft.folder = folder;
    draft.flags = kOwnDraftFlags;
    draft.data = std::move(messageData);
    draft.keptAt = now();
    // Only noted here. The server message this draft supersedes is deleted by the append's
    // callback, once the new copy has been accepted.
    if (replaces) {
        draft.replaces = std::move(replaces);
        draft.replacesFolder = folder;
    }
    if (keptID) {
        // Saved again while its append runs, the two copies could both reach the server.
        if (isKeptInFlight(userName, *keptID))
            return std::nullopt;
        // The ID must still name a draft. Without the check on the kind, a stale or mistaken ID
        // could overwrite a Sent copy waiting for its append.
        auto before = store->keptMessage(*keptID);
        if (!before || before->kind != JTMailKeptMessage::Kind::Draft)
            return std::nullopt;
        draft.id = *keptID;
        // A later save need not name the superseded message again. Say a draft opened from UID 40
        // fails its first append and is saved again with only its `keptID`: UID 40 is taken over
        // from the earlier row, and so is deleted when the second append succeeds instead of
        // staying beside the new draft.
        if (!draft.replaces) {
            draft.replaces = before->replaces;
            draft.replacesFolder = before->replacesFolder;
        }
        if (!store->updateKeptMessage(draft))
            return std::nullopt;
    } else {
        auto id = store->keepMessage(draft);
        if (!id) {
            foundation::logError(kLogTag, "a draft could not be kept in the mail cache");
            return std::nullopt;
        }
        draft.id = *id;
    }
    // Read before the call below, which moves the draft away.
    const std::int64_t id = draft.id;
    if (!startKeptAppend(it->second, std::move(draft), false, std::move(completion)))
        return std::nullopt;
    return id;
}

// Claims are looked up by cache file and ID, not in this manager's own state. Without an open
// cache the answer is false, which does not mean the message exists, so callers check the store
// themselves.
bool JTMailCore2Manager::isKeptInFlight(const std::string& userName, std::int64_t id) const
{
    JTMailCore2Database* store = database(userName);
    return store && mailkept::isClaimed(store->databasePath(), id);
}

// Common path of first saves, repeated saves, Sent copies and retries. The message must already
// have its row, since its ID is what gets claimed, and `s->imap` must be set: it is used unchecked
// here. False means nothing was sent and `completion` is dropped.
bool JTMailCore2Manager::startKeptAppend(
    const SessionsRef& s, JTMailKeptMessage message, bool retried, AppendCallback completion)
{
    const std::string userName = s->userName;
    JTMailCore2Database* store = database(userName);
    // The claim is on the file: it ends with this append, whichever engine lives by then.
    auto claim = store ? mailkept::Claim::take(store->databasePath(), message.id) : nullptr;
    if (!claim)
        return false;
    // Announced as soon as the claim is held, because a claimed message disappears from
    // `keptMessages` and the other listings.
    report(mailntf::kKeptMessagesChanged, foundation::Value(userName));
    // Folder and flags are copied out, and the bytes handed to the client, before the message is
    // moved into the callback. The callback needs only the ID, folders, flags and the replaced
    // message, so it does not hold the mail's data for the length of the append.
    const std::string folder = message.folder;
    const int flags = message.flags;
    std::string data = std::move(message.data);
    message.data.clear();
    s->imap->appendMessage(folder, std::move(data), flags,
        writeCompletion<std::uint32_t>(s,
            [kept = std::move(message), retried, claim, completion = std::move(completion)](
                JTMailCore2Manager& self, const SessionsRef& s,
                foundation::Result<std::uint32_t> result) {
                // Released before the notices and the completion go out: a listener that then asks
                // for the kept messages finds a failed one listed again, and can retry or discard
                // it.
                claim->release();
                JTMailCore2Database* store = self.database(s->userName);
                if (result.ok()) {
                    if (store)
                        store->removeKeptMessage(kept.id);
                    reportAppend(s->userName, kept.folder, kept.flags, result);
                    // Only now may the draft it stands for go: a refused append keeps it.
                    if (kept.replaces && kept.replacesFolder && s->imap) {
                        report(mailntf::kDeleteMessageSuccess, foundation::Value(s->userName),
                            { { mailntf::kUserInfoKey, boxed(*kept.replaces) },
                                { mailntf::kFolderKey, foundation::Value(*kept.replacesFolder) } });
                        // No trash folder is passed, so the old draft is flagged and expunged
                        // without a copy. Should its UIDVALIDITY be outdated, `startDelete`
                        // reports a failure and touches nothing.
                        self.startDelete(s, *kept.replacesFolder, *kept.replaces,
                            mail::MessageFlagDeleted, std::nullopt);
                    }
                } else {
                    if (store)
                        store->setKeptFailed(kept.id, true);
                    // The ID and `retried` travel with the failure notice, so a receiver can tell
                    // which kept message failed and whether the engine had repeated the append on
                    // its own.
                    reportAppend(s->userName, kept.folder, kept.flags, result, kept.id, retried);
                }
                report(mailntf::kKeptMessagesChanged, foundation::Value(s->userName));
                if (completion)
                    queue([completion, result] { completion(result); });
            }));
    return true;
}

// Keeps the copy before appending it, so a failure leaves something for the next connection to
// send.
void JTMailCore2Manager::fileSentCopy(
    const SessionsRef& s, const std::string& folder, std::string messageData)
{
    JTMailKeptMessage copy;
    copy.kind = JTMailKeptMessage::Kind::SentCopy;
    copy.folder = folder;
    // Filed as read, so the user's own mail does not count as unread in the Sent folder.
    copy.flags = mail::MessageFlagSeen;
    copy.data = std::move(messageData);
    copy.keptAt = now();
    JTMailCore2Database* store = database(s->userName);
    std::optional<std::int64_t> id = store ? store->keepMessage(copy) : std::nullopt;
    // With no row to fall back on, the copy is appended directly. A failure is then only reported,
    // without a kept ID, and is not repeated.
    if (!id) {
        startAppend(s, folder, std::move(copy.data), copy.flags, {});
        return;
    }
    copy.id = *id;
    (void)startKeptAppend(s, std::move(copy), false, {});
}

// Once the mail is out, both the kept row and the server draft it stood for are obsolete. The row
// is read before it is removed, because it alone tells which server message that was.
void JTMailCore2Manager::keptDraftSent(const SessionsRef& s, std::int64_t keptID)
{
    JTMailCore2Database* store = database(s->userName);
    if (!store || isKeptInFlight(s->userName, keptID))
        return;
    auto draft = store->keptMessage(keptID);
    if (!draft)
        return;
    store->removeKeptMessage(keptID);
    report(mailntf::kKeptMessagesChanged, foundation::Value(s->userName));
    if (draft->replaces && draft->replacesFolder && s->imap) {
        report(mailntf::kDeleteMessageSuccess, foundation::Value(s->userName),
            { { mailntf::kUserInfoKey, boxed(*draft->replaces) },
                { mailntf::kFolderKey, foundation::Value(*draft->replacesFolder) } });
        startDelete(
            s, *draft->replacesFolder, *draft->replaces, mail::MessageFlagDeleted, std::nullopt);
    }
}

// Takes Sent copies only; drafts wait for the user. Copies already in flight are skipped, so a
// reconnect does not append the same one twice at once.
void JTMailCore2Manager::appendKeptCopies(const SessionsRef& s)
{
    JTMailCore2Database* store = database(s->userName);
    if (!store || !s->imap)
        return;
    // Ids first: the kept drafts' bytes are not read here, only the Sent copies' that go.
    for (const auto& [id, kind] : store->keptIDs()) {
        if (kind != JTMailKeptMessage::Kind::SentCopy || isKeptInFlight(s->userName, id))
            continue;
        std::optional<JTMailKeptMessage> kept = store->keptMessage(id);
        if (!kept)
            continue;
        foundation::logInfo(kLogTag, "a kept Sent copy is appended again");
        (void)startKeptAppend(s, std::move(*kept), true, {});
    }
}

// Accepts drafts and Sent copies alike. True says that the append began. It passes `retried` as
// false, unlike the automatic repeat in `appendKeptCopies`.
bool JTMailCore2Manager::retryKept(const std::string& userName, std::int64_t keptID)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    auto it = sessions_.find(userName);
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || it == sessions_.end() || !it->second->imap || !store
        || isKeptInFlight(userName, keptID))
        return false;
    auto kept = store->keptMessage(keptID);
    if (!kept)
        return false;
    return startKeptAppend(it->second, std::move(*kept), false, {});
}

// Returns whole messages, bytes included, read on the calling thread; `loadKeptRows` does the
// reading in the background and leaves the bytes out.
std::vector<JTMailKeptMessage> JTMailCore2Manager::keptMessages(const std::string& userName) const
{
    std::vector<JTMailKeptMessage> out;
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !store)
        return out;
    for (JTMailKeptMessage& kept : store->keptMessages()) {
        if (!isKeptInFlight(userName, kept.id))
            out.push_back(std::move(kept));
    }
    return out;
}

// The background job captures a reader and the cache path, not the manager or its store, so it
// does not depend on either staying alive. Without an open cache, `done` still gets an empty list,
// through `queue` as well.
void JTMailCore2Manager::loadKeptRows(const std::string& userName, KeptRowsCallback done) const
{
    JTMailCore2Database* store = tornDown_ ? nullptr : database(userName);
    if (!store) {
        queue([done = std::move(done)] { done({}); });
        return;
    }
    foundation::DispatchQueue::global()->async(
        [reader = store->keptReader(), path = store->databasePath(), done = std::move(done)] {
            std::vector<JTMailKeptRow> rows;
            for (const auto& [id, kind] : reader.ids()) {
                // One message in memory at a time.
                if (auto kept = reader.message(id))
                    rows.push_back(rowOf(*kept));
            }
            queue([rows = std::move(rows), path, done]() mutable {
                // Those whose append started meanwhile are not offered.
                std::erase_if(
                    rows, [&](const JTMailKeptRow& r) { return mailkept::isClaimed(path, r.id); });
                done(std::move(rows));
            });
        });
}

// The claim is checked after the read, since an append may start while the bytes are loading.
// Nullopt therefore covers no open cache, an unknown ID and a message now in flight.
void JTMailCore2Manager::loadKeptMessage(
    const std::string& userName, std::int64_t keptID, KeptCallback done) const
{
    JTMailCore2Database* store = tornDown_ ? nullptr : database(userName);
    if (!store) {
        queue([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    foundation::DispatchQueue::global()->async(
        [reader = store->keptReader(), path = store->databasePath(), keptID,
            done = std::move(done)] {
            std::optional<JTMailKeptMessage> kept = reader.message(keptID);
            queue([kept = std::move(kept), path, done]() mutable {
                if (kept && mailkept::isClaimed(path, kept->id))
                    kept.reset();
                done(std::move(kept));
            });
        });
}

// False while an append runs, although the row is still there. Only IDs are read, so asking is
// cheap even for large messages.
bool JTMailCore2Manager::isKept(const std::string& userName, std::int64_t keptID) const
{
    JTMailCore2Database* store = tornDown_ ? nullptr : database(userName);
    if (!store || isKeptInFlight(userName, keptID))
        return false;
    auto ids = store->keptIDs();
    return std::any_of(ids.begin(), ids.end(), [&](const auto& k) { return k.first == keptID; });
}

// Drops the local row only; a server message the draft would have replaced stays. A message in
// flight cannot be discarded, and an unknown ID returns false without a notice.
bool JTMailCore2Manager::discardKept(const std::string& userName, std::int64_t keptID)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !store || isKeptInFlight(userName, keptID) || !store->keptMessage(keptID))
        return false;
    store->removeKeptMessage(keptID);
    report(mailntf::kKeptMessagesChanged, foundation::Value(userName));
    return true;
}
