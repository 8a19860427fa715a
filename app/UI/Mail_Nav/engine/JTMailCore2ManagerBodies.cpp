// Bodies and attachments. One piece of work per (account, folder, UID): the cache is read for
// the kind asked, and a whole message parsed, on the engine's body worker off the main thread;
// what the cache lacks is fetched from the server, one fetch at a time, and a fetched whole
// message is parsed on the worker too. A rendering of a message of many text parts is no fetch
// per part but one of the whole message, rendered from its parse on the worker: what one
// message costs the server and the connection stays bounded. What was fetched is stored off
// the main thread (JTMailCore2Database::storeBody). Requests that come meanwhile wait in the
// work's list; each kind is answered from what was read or fetched for it. Every request is
// answered exactly once, from a task on the main queue.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/internal/MailBodyWorker.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <utility>

using mailcache::BodyKind;

// What the worker read or parsed for one kind: the bytes the main thread still needs (a text
// to hand over, what goes into the memory cache or is stored) and, for a whole message, the
// message parsed. A whole message too large for the memory cache is parsed from the bytes read
// and they go on the worker: a large message costs the main thread nothing to free.
struct JTMailCore2Manager::BodyFound {
    std::shared_ptr<const std::string> bytes;
    std::optional<mail::MessageParser> parser;
    std::optional<JTMailCore2Database::BodyPlace> place;  // where it was read, for memory
    bool fetched = false;  // from the server, to be stored
    // A whole message fetched for renderings: each kind waiting, rendered (the whole message
    // itself in `bytes` and `parser` when one was waiting too); none when it did not parse.
    bool whole = false;
    std::vector<std::pair<BodyKind, std::shared_ptr<const std::string>>> renderings;
};

namespace {

JTMailCore2Manager::TextAnswer answerOf(JTMailCore2Manager::TextCallback callback)
{
    return [callback = std::move(callback)](std::optional<std::string> text,
               std::optional<JTMailCore2Manager::BodyFailure>) { callback(std::move(text)); };
}

}  // namespace

void JTMailCore2Manager::loadHtmlBody(const std::string& userName, const mail::ImapMessage& message,
    const std::string& folder, TextCallback callback)
{
    loadHtmlBody(userName, message, folder, answerOf(std::move(callback)));
}

void JTMailCore2Manager::loadPlainTextBody(const std::string& userName,
    const mail::ImapMessage& message, const std::string& folder, TextCallback callback)
{
    requestBody(userName, message, folder,
        Waiter { BodyKind::PlainText, answerOf(std::move(callback)), {} });
}

void JTMailCore2Manager::loadMessageParser(const std::string& userName,
    const mail::ImapMessage& message, const std::string& folder, ParserCallback callback)
{
    loadMessageParser(userName, message, folder,
        [callback = std::move(callback)](const std::optional<mail::MessageParser>& parser,
            std::optional<BodyFailure>) { callback(parser); });
}

void JTMailCore2Manager::loadHtmlBody(const std::string& userName, const mail::ImapMessage& message,
    const std::string& folder, TextAnswer answer)
{
    requestBody(userName, message, folder, Waiter { BodyKind::Html, std::move(answer), {} });
}

void JTMailCore2Manager::loadMessageParser(const std::string& userName,
    const mail::ImapMessage& message, const std::string& folder, ParserAnswer answer)
{
    requestBody(userName, message, folder, Waiter { BodyKind::Message, {}, std::move(answer) });
}

namespace {

unsigned bit(BodyKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

// A rendering fetches the message's text parts one command each. Past this many the message
// is fetched whole in one command (within the parser's bound) and rendered from its parse off
// the main thread: a message of thousands of empty parts would otherwise cost the server a
// parse of the whole message per part and hold the connection from every other message.
constexpr std::size_t kMaxPartFetches = 8;

bool rendersWhole(const mail::ImapMessage& message)
{
    return message.size <= mail::MessageParser::kMaxMessageBytes
        && message.mainPart.textParts().size() > kMaxPartFetches;
}

void answerNothing(JTMailCore2Manager::TextAnswer text, JTMailCore2Manager::ParserAnswer parser,
    JTMailCore2Manager::BodyFailure failure)
{
    foundation::DispatchQueue::main()->async(
        [text = std::move(text), parser = std::move(parser), failure] {
            if (text)
                text(std::nullopt, failure);
            if (parser)
                parser(std::nullopt, failure);
        });
}

// What a failed fetch tells about the message: a link failure is worth trying again once the
// server answers; a server that answered without the message will not have it later either.
JTMailCore2Manager::BodyFailure failureOf(const foundation::Error& error)
{
    using Failure = JTMailCore2Manager::BodyFailure;
    if (error.is(mail::kErrorDomain, static_cast<int>(mail::ErrorCode::NoSuchMessage)))
        return Failure::NotOnServer;
    return error.retry == foundation::RetryHint::Never ? Failure::Refused : Failure::Unreachable;
}

// Off the main thread. A message and its parsed form carry the same id, also when the raw
// message has none.
std::optional<mail::MessageParser> parseWhole(
    const std::function<foundation::Result<mail::MessageParser>(std::string)>& parse,
    std::string data, const std::string& messageID)
{
    if (!parse)
        return std::nullopt;
    auto result = parse(std::move(data));
    if (!result.ok())
        return std::nullopt;
    mail::MessageParser parser = std::move(result.value());
    parser.header().messageID = messageID;
    return parser;
}

}  // namespace

void JTMailCore2Manager::requestBody(const std::string& userName, const mail::ImapMessage& message,
    const std::string& folder, Waiter waiter)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || !database(userName)) {
        answerNothing(std::move(waiter.text), std::move(waiter.parser), BodyFailure::Unreachable);
        return;
    }
    BodyKey key { userName, folder, message.uid };
    auto running = bodyFetches_.find(key);
    if (running == bodyFetches_.end()) {
        BodyFetch work;
        work.id = nextBodyID_++;
        work.message = message;
        running = bodyFetches_.emplace(key, std::move(work)).first;
    }
    running->second.waiters.push_back(std::move(waiter));
    advanceBody(key);
}

void JTMailCore2Manager::advanceBody(const BodyKey& key)
{
    const std::string& userName = std::get<0>(key);
    for (;;) {
        auto it = bodyFetches_.find(key);
        if (it == bodyFetches_.end())
            return;
        BodyFetch& work = it->second;
        if (work.busy)
            return;
        if (work.waiters.empty()) {
            bodyFetches_.erase(it);
            return;
        }
        // Every kind asked for is looked for in the cache first, also while a check runs.
        auto unread = std::find_if(work.waiters.begin(), work.waiters.end(),
            [&](const Waiter& w) { return !(work.looked & bit(w.kind)); });
        if (unread != work.waiters.end()) {
            readCachedBody(key, work, unread->kind);
            continue;
        }
        if (work.waitsForCheck)
            return;
        const BodyKind kind = work.waiters.front().kind;
        if (!imap(userName)) {
            if (isChecking(userName)) {
                work.waitsForCheck = true;
                return;
            }
            answerKind(work, kind, std::nullopt, std::nullopt, BodyFailure::Unreachable);
            continue;
        }
        if (isStale(userName, std::get<1>(key), work.message)) {
            // The folder was rebuilt since the message was listed: its UID names nothing now.
            answerKind(work, kind, std::nullopt, std::nullopt, BodyFailure::NotOnServer);
            continue;
        }
        startBodyFetch(key, work, kind);
        return;
    }
}

void JTMailCore2Manager::readCachedBody(const BodyKey& key, BodyFetch& work, BodyKind kind)
{
    work.looked |= bit(kind);
    JTMailCore2Database* store = database(std::get<0>(key));
    const std::uint32_t uid = std::get<2>(key);
    std::optional<JTMailCore2Database::BodyPlace> place
        = store ? store->bodyPlace(kind, std::get<1>(key), uid) : std::nullopt;
    if (!place)
        return;  // never cached
    if (place->inMemory && kind != BodyKind::Message) {
        answerKind(work, kind, *place->inMemory, std::nullopt);
        return;
    }
    if (!bodyWorker_)
        bodyWorker_ = std::make_shared<mailbody::MailBodyWorker>();
    work.busy = true;
    auto done = guarded([key, id = work.id, kind](JTMailCore2Manager& self, BodyFound found) {
        self.bodyFound(key, id, kind, std::move(found));
    });
    bodyWorker_->schedule(
        [reader = store->bodyReader(), place = std::move(*place), kind, uid, parse = factory_.parse,
            messageID = work.message.header.messageID, done = std::move(done)]() mutable {
            BodyFound found;
            found.bytes = place.inMemory;
            std::optional<std::string> read;
            if (!found.bytes)
                read = reader.body(kind, place.folderID, uid);
            if (read && kind == BodyKind::Message
                && read->size() > JTMailCore2Database::kMemoryCacheBytes) {
                found.parser = parseWhole(parse, std::move(*read), messageID);
            } else {
                if (read)
                    found.bytes = std::make_shared<const std::string>(std::move(*read));
                if (found.bytes && kind == BodyKind::Message)
                    found.parser = parseWhole(parse, *found.bytes, messageID);
            }
            found.place = std::move(place);
            queue([done = std::move(done), found = std::move(found)]() mutable {
                done(std::move(found));
            });
        });
}

void JTMailCore2Manager::bodyFound(
    const BodyKey& key, std::uint64_t id, BodyKind kind, BodyFound found)
{
    auto it = bodyFetches_.find(key);
    if (it == bodyFetches_.end() || it->second.id != id)
        return;  // answered otherwise meanwhile (the account closed)
    BodyFetch& work = it->second;
    work.busy = false;
    JTMailCore2Database* store = database(std::get<0>(key));
    const bool readable
        = kind == BodyKind::Message ? found.parser.has_value() : found.bytes != nullptr;
    if (found.whole && found.renderings.empty()) {
        answerKind(work, kind, std::nullopt, std::nullopt, BodyFailure::Refused);
    } else if (found.whole) {
        // A whole message fetched for its renderings: each kind waiting is answered and
        // stored (the message itself too, when it was asked for).
        for (auto& [k, text] : found.renderings) {
            answerKind(work, k, *text, std::nullopt);
            if (store)
                store->storeBody(k, std::get<1>(key), std::get<2>(key), std::move(text));
        }
        if (found.parser) {
            answerKind(work, BodyKind::Message, std::nullopt, std::move(found.parser));
            if (store && found.bytes)
                store->storeBody(
                    BodyKind::Message, std::get<1>(key), std::get<2>(key), found.bytes);
        }
    } else if (found.fetched) {
        // Passed on first, then stored; an unreadable message is neither.
        if (readable) {
            answerKind(work, kind, std::nullopt, std::move(found.parser));
            if (store)
                store->storeBody(kind, std::get<1>(key), std::get<2>(key), found.bytes);
        } else {
            answerKind(work, kind, std::nullopt, std::nullopt, BodyFailure::Refused);
        }
    } else if (readable) {
        if (store && found.bytes && found.place && !found.place->inMemory)
            store->rememberBody(kind, *found.place, std::get<2>(key), found.bytes);
        if (kind == BodyKind::Message)
            answerKind(work, kind, std::nullopt, std::move(found.parser));
        else
            answerKind(work, kind, *found.bytes, std::nullopt);
    }
    // A cached whole message that does not read is fetched again.
    advanceBody(key);
}

void JTMailCore2Manager::startBodyFetch(const BodyKey& key, BodyFetch& work, BodyKind kind)
{
    JTMailImapClient* client = imap(std::get<0>(key));
    assert(client && "a body is fetched on an account with clients");
    work.busy = true;
    const std::string& folder = std::get<1>(key);
    const bool whole = kind != BodyKind::Message && rendersWhole(work.message);
    auto done = guarded([key, id = work.id, kind, whole](
                            JTMailCore2Manager& self, foundation::Result<std::string> r) {
        self.bodyFetched(key, id, kind, whole, std::move(r));
    });
    if (whole) {
        client->fetchMessageByUid(
            folder, std::get<2>(key), work.message.uidValidity, true, std::move(done));
        return;
    }
    switch (kind) {
    case BodyKind::Html:
        client->htmlBodyRendering(folder, work.message, std::move(done));
        break;
    case BodyKind::PlainText:
        client->plainTextBodyRendering(folder, work.message, true, std::move(done));
        break;
    case BodyKind::Message:
        client->fetchMessageByUid(
            folder, std::get<2>(key), work.message.uidValidity, true, std::move(done));
        break;
    }
}

void JTMailCore2Manager::bodyFetched(const BodyKey& key, std::uint64_t id, BodyKind kind,
    bool whole, foundation::Result<std::string> result)
{
    auto it = bodyFetches_.find(key);
    if (it == bodyFetches_.end() || it->second.id != id)
        return;
    BodyFetch& work = it->second;
    if (!result.ok()) {
        foundation::logInfo("mail", "body fetch failed: " + result.error().message);
        // The server would not select the folder even on a fresh login: it was removed, or
        // removed and made again. The folder is read again, so the list learns which (a new
        // UIDVALIDITY drops its cache) and the next open asks under what the server has now.
        if (result.error().is(
                mail::kErrorDomain, static_cast<int>(mail::ErrorCode::FolderNotFound)))
            loadFolderInfo(std::get<0>(key), std::get<1>(key));
        work.busy = false;
        answerKind(work, kind, std::nullopt, std::nullopt, failureOf(result.error()));
        advanceBody(key);
        return;
    }
    if (kind != BodyKind::Message && !whole) {
        work.busy = false;
        auto text = std::make_shared<const std::string>(std::move(result.value()));
        answerKind(work, kind, *text, std::nullopt);
        if (JTMailCore2Database* store = database(std::get<0>(key)))
            store->storeBody(kind, std::get<1>(key), std::get<2>(key), std::move(text));
        advanceBody(key);
        return;
    }
    // The whole message is parsed off the main thread, like one read from the cache; fetched
    // for a rendering, it is rendered there for every kind waiting.
    std::vector<BodyKind> kinds { kind };
    if (whole) {
        for (const Waiter& w : work.waiters)
            if (std::find(kinds.begin(), kinds.end(), w.kind) == kinds.end())
                kinds.push_back(w.kind);
    }
    if (!bodyWorker_)
        bodyWorker_ = std::make_shared<mailbody::MailBodyWorker>();
    auto done = guarded([key, id, kind](JTMailCore2Manager& self, BodyFound found) {
        self.bodyFound(key, id, kind, std::move(found));
    });
    bodyWorker_->schedule([bytes = std::make_shared<const std::string>(std::move(result.value())),
                              parse = factory_.parse, messageID = work.message.header.messageID,
                              whole, kinds = std::move(kinds), done = std::move(done)]() mutable {
        BodyFound found;
        found.parser = parseWhole(parse, *bytes, messageID);
        found.bytes = std::move(bytes);
        found.fetched = true;
        found.whole = whole;
        if (whole && found.parser) {
            for (BodyKind k : kinds) {
                if (k == BodyKind::Html)
                    found.renderings.emplace_back(
                        k, std::make_shared<const std::string>(found.parser->htmlBodyRendering()));
                else if (k == BodyKind::PlainText)
                    found.renderings.emplace_back(k,
                        std::make_shared<const std::string>(
                            found.parser->plainTextBodyRendering(true)));
            }
            if (std::find(kinds.begin(), kinds.end(), BodyKind::Message) == kinds.end()) {
                // Only the renderings were asked for: nothing else goes back to the main
                // thread, and the message goes here.
                found.parser.reset();
                found.bytes.reset();
            }
        }
        queue([done = std::move(done), found = std::move(found)]() mutable {
            done(std::move(found));
        });
    });
}

void JTMailCore2Manager::answerKind(BodyFetch& work, BodyKind kind, std::optional<std::string> text,
    std::optional<mail::MessageParser> parser, BodyFailure failure)
{
    const std::optional<BodyFailure> why
        = text || parser ? std::nullopt : std::optional<BodyFailure>(failure);
    std::vector<Waiter> answered;
    for (auto it = work.waiters.begin(); it != work.waiters.end();) {
        if (it->kind != kind) {
            ++it;
            continue;
        }
        answered.push_back(std::move(*it));
        it = work.waiters.erase(it);
    }
    for (std::size_t i = 0; i < answered.size(); ++i) {
        Waiter& waiter = answered[i];
        if (waiter.text) {
            queue([cb = std::move(waiter.text), text, why] { cb(text, why); });
        } else if (waiter.parser) {
            // The last one is handed the parsed message itself, others that asked for it too a
            // copy; each goes off the main thread after its callback.
            auto own = std::make_shared<std::optional<mail::MessageParser>>(
                i + 1 == answered.size() ? std::move(parser) : parser);
            queue([cb = std::move(waiter.parser), own, why]() mutable {
                cb(*own, why);
                foundation::DispatchQueue::global(foundation::QueuePriority::Background)
                    ->async([own = std::move(own)] {});
            });
        }
    }
}

void JTMailCore2Manager::answerAllWithNothing(const std::string& userName)
{
    for (auto it = bodyFetches_.begin(); it != bodyFetches_.end();) {
        if (std::get<0>(it->first) != userName) {
            ++it;
            continue;
        }
        for (Waiter& waiter : it->second.waiters)
            answerNothing(
                std::move(waiter.text), std::move(waiter.parser), BodyFailure::Unreachable);
        it = bodyFetches_.erase(it);
    }
}

void JTMailCore2Manager::resumeBodies(const std::string& userName)
{
    std::vector<BodyKey> waiting;
    for (auto& [key, work] : bodyFetches_) {
        if (std::get<0>(key) == userName && work.waitsForCheck) {
            work.waitsForCheck = false;
            waiting.push_back(key);
        }
    }
    for (const BodyKey& key : waiting)
        advanceBody(key);
}

// Attachments ------------------------------------------------------------------------------

namespace {

// The UIDVALIDITY the cache has for a message of `uid`: the folder's, else the message's own as
// it was listed (0 only when the server named none); nullopt when it knows neither.
std::optional<std::uint32_t> cachedValidity(
    JTMailCore2Database& store, const std::string& folder, std::uint32_t uid)
{
    if (auto known = store.uidValidity(folder))
        return known;
    if (auto message = store.localMessage(folder, uid))
        return message->uidValidity;
    return std::nullopt;
}

}  // namespace

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, const mail::Part& part, ErrorCallback callback)
{
    startAttachment(userName, folder, uid, std::nullopt, part, std::move(callback), false);
}

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, const mail::Part& part)
{
    startAttachment(userName, folder, uid, std::nullopt, part, {}, true);
}

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    const mail::ImapMessage& message, const mail::Part& part, ErrorCallback callback)
{
    startAttachment(
        userName, folder, message.uid, message.uidValidity, part, std::move(callback), false);
}

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    const mail::ImapMessage& message, const mail::Part& part)
{
    startAttachment(userName, folder, message.uid, message.uidValidity, part, {}, true);
}

void JTMailCore2Manager::startAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, std::optional<std::uint32_t> listed, const mail::Part& part,
    ErrorCallback callback, bool notify)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    const std::string key = std::to_string(uid) + "_" + part.partID;
    // The row that asked hears how its download ended, whatever the way.
    auto notifyFailure = [this, notify, userName, folder, key](bool gone) {
        if (notify)
            post(mailntf::kAttachmentFail, foundation::Value(userName),
                { { mailntf::kUserInfoKey, foundation::Value(key) },
                    { mailntf::kFolderKey, foundation::Value(folder) },
                    { mailntf::kGoneKey, foundation::Value(gone) } });
    };
    JTMailImapClient* client = imap(userName);
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !client || !store) {
        notifyFailure(false);
        if (callback)
            queue([cb = std::move(callback)] {
                cb(mail::makeError(mail::ErrorCode::Connection, "the account is not open"));
            });
        return;
    }
    // Bound to the message's validity as listed (as its body is), else to the cache's; knowing
    // none, no UID of the folder means anything yet. The file goes where getAttachment looks.
    const std::optional<std::uint32_t> cached = cachedValidity(*store, folder, uid);
    const std::optional<std::uint32_t> known = store->uidValidity(folder);
    std::optional<std::uint32_t> bound = cached;
    if (listed)
        bound = *listed != 0 ? *listed : cached.value_or(0);
    if (!bound || (known && *known != *bound)) {
        notifyFailure(true);
        if (callback)
            queue([cb = std::move(callback)] {
                cb(mail::makeError(mail::ErrorCode::NoSuchMessage,
                    "the folder's UIDVALIDITY is not the message's"));
            });
        return;
    }
    const std::uint32_t fetchUnder = *bound;
    mail::ProgressHandler progress;
    if (notify) {
        progress = guarded([userName, folder, key](JTMailCore2Manager& self, std::uint64_t current,
                               std::uint64_t maximum) {
            if (maximum == 0)
                return;
            const double fraction = static_cast<double>(current) / static_cast<double>(maximum);
            self.post(mailntf::kAttachmentProgressSuccess, foundation::Value(userName),
                { { mailntf::kUserInfoKey, foundation::Value(key) },
                    { mailntf::kFolderKey, foundation::Value(folder) },
                    { mailntf::kProgressKey, foundation::Value(static_cast<float>(fraction)) } });
        });
    }
    client->fetchMessageAttachment(folder, uid, fetchUnder, part.partID, part.encoding,
        std::move(progress),
        guarded([userName, folder, uid, fetchUnder, partID = part.partID, name = part.filename, key,
                    callback = std::move(callback),
                    notify](JTMailCore2Manager& self, foundation::Result<std::string> result) {
            // The folder was rebuilt: the UID names another message now, or none; nothing of
            // it is filed under this one.
            const bool gone = !result.ok()
                && result.error().is(
                    mail::kErrorDomain, static_cast<int>(mail::ErrorCode::NoSuchMessage));
            JTMailCore2Database* store = gone ? nullptr : self.database(userName);
            // Filed under the validity it was fetched under, which the server has just shown to
            // be the folder's: the cache learns it if it did not know it, so getAttachment looks
            // there; learned as another meanwhile, the bytes are of a message that is gone.
            if (store && result.ok() && fetchUnder != 0) {
                const std::optional<std::uint32_t> now = store->uidValidity(folder);
                if (now && *now != fetchUnder) {
                    store = nullptr;
                    result = mail::makeError(mail::ErrorCode::NoSuchMessage,
                        "the folder's UIDVALIDITY is no longer the message's");
                } else if (!now) {
                    (void)store->updateUidValidity(folder, fetchUnder);
                }
            }
            if (notify) {
                const bool saved = result.ok() && store
                    && store->saveAttachment(folder, fetchUnder, uid, partID, name, result.value());
                const bool nowGone = !result.ok()
                    && result.error().is(
                        mail::kErrorDomain, static_cast<int>(mail::ErrorCode::NoSuchMessage));
                if (saved)
                    self.post(mailntf::kAttachmentSuccess, foundation::Value(userName),
                        { { mailntf::kUserInfoKey, foundation::Value(key) },
                            { mailntf::kFolderKey, foundation::Value(folder) } });
                else
                    self.post(mailntf::kAttachmentFail, foundation::Value(userName),
                        { { mailntf::kUserInfoKey, foundation::Value(key) },
                            { mailntf::kFolderKey, foundation::Value(folder) },
                            { mailntf::kGoneKey, foundation::Value(nowGone) } });
                return;
            }
            std::optional<foundation::Error> error;
            if (!result.ok())
                error = result.error();
            if (store) {
                std::optional<std::string> data;
                if (result.ok())
                    data = result.value();
                if (!store->saveAttachment(folder, fetchUnder, uid, partID, name, data) && !error)
                    error = foundation::Error { "mail", 0, "the attachment could not be written",
                        foundation::RetryHint::Later };
            }
            if (callback)
                queue([cb = callback, error] { cb(error); });
        }));
}

std::optional<std::string> JTMailCore2Manager::getAttachment(const std::string& userName,
    const std::string& folder, std::uint32_t uid, const mail::Part& part)
{
    JTMailCore2Database* store = database(userName);
    if (!store)
        return std::nullopt;
    return store->attachment(
        folder, cachedValidity(*store, folder, uid).value_or(0), uid, part.partID, part.filename);
}
