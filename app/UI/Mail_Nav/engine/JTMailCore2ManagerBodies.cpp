// Bodies and attachments. One server fetch at a time per (account, folder, UID): requests that
// come while it runs wait in its list; when it ends, those of the fetched kind are answered from
// its result and the others from the cache, or by the next fetch. Every request is answered
// exactly once, from a task on the main queue.
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <utility>

using mailcache::BodyKind;

void JTMailCore2Manager::loadHtmlBody(const std::string& userName, const mail::ImapMessage& message,
    const std::string& folder, TextCallback callback)
{
    requestBody(userName, message, folder, Waiter { BodyKind::Html, std::move(callback), {} });
}

void JTMailCore2Manager::loadPlainTextBody(const std::string& userName,
    const mail::ImapMessage& message, const std::string& folder, TextCallback callback)
{
    requestBody(userName, message, folder, Waiter { BodyKind::PlainText, std::move(callback), {} });
}

void JTMailCore2Manager::loadMessageParser(const std::string& userName,
    const mail::ImapMessage& message, const std::string& folder, ParserCallback callback)
{
    requestBody(userName, message, folder, Waiter { BodyKind::Message, {}, std::move(callback) });
}

namespace {

void answerNothing(JTMailCore2Manager::TextCallback text, JTMailCore2Manager::ParserCallback parser)
{
    foundation::DispatchQueue::main()->async([text = std::move(text), parser = std::move(parser)] {
        if (text)
            text(std::nullopt);
        if (parser)
            parser(std::nullopt);
    });
}

}  // namespace

std::optional<mail::MessageParser> JTMailCore2Manager::parsed(
    const std::string& data, const mail::ImapMessage& message) const
{
    if (!factory_.parse)
        return std::nullopt;
    auto result = factory_.parse(data);
    if (!result.ok())
        return std::nullopt;
    mail::MessageParser parser = std::move(result.value());
    // A message and its parsed form carry the same id, also when the raw message has none.
    parser.header().messageID = message.header.messageID;
    return parser;
}

bool JTMailCore2Manager::answerFromCache(
    const BodyKey& key, const mail::ImapMessage& message, Waiter& waiter)
{
    JTMailCore2Database* store = database(std::get<0>(key));
    if (!store)
        return false;
    auto cached = store->body(waiter.kind, std::get<1>(key), std::get<2>(key));
    if (!cached)
        return false;
    if (waiter.kind == BodyKind::Message) {
        auto parser = parsed(*cached, message);
        if (!parser)
            return false;  // unreadable cache: fetch again
        queue([cb = std::move(waiter.parser), p = std::move(*parser)]() mutable {
            cb(std::move(p));
        });
        return true;
    }
    queue([cb = std::move(waiter.text), text = std::move(*cached)]() mutable {
        cb(std::move(text));
    });
    return true;
}

void JTMailCore2Manager::requestBody(const std::string& userName, const mail::ImapMessage& message,
    const std::string& folder, Waiter waiter)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    if (tornDown_ || !imap(userName) || !database(userName)) {
        answerNothing(std::move(waiter.text), std::move(waiter.parser));
        return;
    }
    BodyKey key { userName, folder, message.uid };
    if (answerFromCache(key, message, waiter))
        return;
    auto running = bodyFetches_.find(key);
    if (running != bodyFetches_.end()) {
        running->second.waiters.push_back(std::move(waiter));
        return;
    }
    if (isStale(userName, folder, message)) {
        answerNothing(std::move(waiter.text), std::move(waiter.parser));
        return;
    }
    BodyFetch fetch { waiter.kind, message, {} };
    fetch.waiters.push_back(std::move(waiter));
    bodyFetches_.emplace(key, std::move(fetch));
    startBodyFetch(key);
}

void JTMailCore2Manager::startBodyFetch(const BodyKey& key)
{
    auto it = bodyFetches_.find(key);
    JTMailImapClient* client = imap(std::get<0>(key));
    if (it == bodyFetches_.end())
        return;
    const BodyKind kind = it->second.fetching;
    if (!client) {
        bodyFetched(key, kind,
            foundation::Result<std::string>(
                mail::makeError(mail::ErrorCode::Connection, "no session")));
        return;
    }
    const std::string& folder = std::get<1>(key);
    auto done = guarded([key, kind](JTMailCore2Manager& self, foundation::Result<std::string> r) {
        self.bodyFetched(key, kind, r);
    });
    switch (kind) {
    case BodyKind::Html:
        client->htmlBodyRendering(folder, it->second.message, std::move(done));
        break;
    case BodyKind::PlainText:
        client->plainTextBodyRendering(folder, it->second.message, true, std::move(done));
        break;
    case BodyKind::Message:
        client->fetchMessageByUid(folder, std::get<2>(key), true, std::move(done));
        break;
    }
}

void JTMailCore2Manager::bodyFetched(
    const BodyKey& key, BodyKind kind, const foundation::Result<std::string>& result)
{
    auto it = bodyFetches_.find(key);
    if (it == bodyFetches_.end())
        return;
    BodyFetch fetch = std::move(it->second);
    JTMailCore2Database* store = database(std::get<0>(key));
    std::optional<std::string> text;
    std::optional<mail::MessageParser> parser;
    if (result.ok()) {
        if (kind == BodyKind::Message) {
            parser = parsed(result.value(), fetch.message);
            if (parser && store)
                store->insertBody(kind, std::get<1>(key), std::get<2>(key), result.value());
        } else {
            text = result.value();
            if (store)
                store->insertBody(kind, std::get<1>(key), std::get<2>(key), *text);
        }
    } else {
        foundation::logInfo("mail", "body fetch failed: " + result.error().message);
    }

    std::vector<Waiter> remaining;
    for (Waiter& waiter : fetch.waiters) {
        if (waiter.kind == kind) {
            if (waiter.text)
                queue([cb = std::move(waiter.text), text]() { cb(text); });
            else if (waiter.parser)
                queue([cb = std::move(waiter.parser), parser]() { cb(parser); });
            continue;
        }
        if (!answerFromCache(key, fetch.message, waiter))
            remaining.push_back(std::move(waiter));
    }
    if (remaining.empty()) {
        bodyFetches_.erase(key);
        return;
    }
    // The next kind gets its own fetch; the rest keep waiting behind it.
    it->second.fetching = remaining.front().kind;
    it->second.message = std::move(fetch.message);
    it->second.waiters = std::move(remaining);
    startBodyFetch(key);
}

void JTMailCore2Manager::answerAllWithNothing(const std::string& userName)
{
    for (auto it = bodyFetches_.begin(); it != bodyFetches_.end();) {
        if (std::get<0>(it->first) != userName) {
            ++it;
            continue;
        }
        for (Waiter& waiter : it->second.waiters)
            answerNothing(std::move(waiter.text), std::move(waiter.parser));
        it = bodyFetches_.erase(it);
    }
}

// Attachments ------------------------------------------------------------------------------

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, const mail::Part& part, ErrorCallback callback)
{
    startAttachment(userName, folder, uid, part, std::move(callback), false);
}

void JTMailCore2Manager::loadAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, const mail::Part& part)
{
    startAttachment(userName, folder, uid, part, {}, true);
}

void JTMailCore2Manager::startAttachment(const std::string& userName, const std::string& folder,
    std::uint32_t uid, const mail::Part& part, ErrorCallback callback, bool notify)
{
    assert(foundation::RunLoop::isMainThread() && "the mail engine is main-thread only");
    JTMailImapClient* client = imap(userName);
    JTMailCore2Database* store = database(userName);
    if (tornDown_ || !client || !store) {
        if (callback)
            queue([cb = std::move(callback)] {
                cb(mail::makeError(mail::ErrorCode::Connection, "the account is not open"));
            });
        return;
    }
    const std::uint32_t validity = store->uidValidity(folder).value_or(0);
    const std::string key = std::to_string(uid) + "_" + part.partID;
    mail::ProgressHandler progress;
    if (notify) {
        progress = guarded([userName, key](JTMailCore2Manager& self, std::uint64_t current,
                               std::uint64_t maximum) {
            if (maximum == 0)
                return;
            const double fraction = static_cast<double>(current) / static_cast<double>(maximum);
            self.post(mailntf::kAttachmentProgressSuccess, foundation::Value(userName),
                { { mailntf::kUserInfoKey, foundation::Value(key) },
                    { mailntf::kProgressKey, foundation::Value(static_cast<float>(fraction)) } });
        });
    }
    client->fetchMessageAttachment(folder, uid, part.partID, part.encoding, std::move(progress),
        guarded([userName, folder, uid, validity, partID = part.partID, name = part.filename, key,
                    callback = std::move(callback),
                    notify](JTMailCore2Manager& self, foundation::Result<std::string> result) {
            JTMailCore2Database* store = self.database(userName);
            if (notify) {
                if (!result.ok() || !store)
                    return;  // silent: the row simply shows no further progress
                if (store->saveAttachment(folder, validity, uid, partID, name, result.value()))
                    self.post(mailntf::kAttachmentSuccess, foundation::Value(userName),
                        { { mailntf::kUserInfoKey, foundation::Value(key) } });
                return;
            }
            std::optional<foundation::Error> error;
            if (!result.ok())
                error = result.error();
            if (store) {
                std::optional<std::string> data;
                if (result.ok())
                    data = result.value();
                if (!store->saveAttachment(folder, validity, uid, partID, name, data) && !error)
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
        folder, store->uidValidity(folder).value_or(0), uid, part.partID, part.filename);
}
