// The IMAP session: operations queue on the session's own thread, which owns the connection,
// and complete on the main queue. Reads (LIST, SELECT, FETCH) cut by a dropped link, or whose
// SELECT the server refused, run once more on a fresh connection; writes (STORE, COPY,
// EXPUNGE, APPEND) never run twice, since the server may have done them before the link broke.
// Parts come in chunks so a cut costs at most one chunk.
#include "platform/mail/ImapSession.h"

#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "platform/mail/internal/ImapConnection.h"
#include "platform/mail/internal/ImapConvert.h"
#include "platform/mail/internal/SessionThread.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <mutex>
#include <utility>

namespace mail {

namespace {

// Large enough that the round trips do not dominate, small enough that a cut link re-reads
// little of a big attachment.
constexpr std::uint32_t kChunkBytes = 512 * 1024;

// Each connection's log callback holds its own reference to this box, so a line logged while the
// session is being destroyed still finds a live mutex.
struct LoggerBox {
    std::mutex mutex;
    ConnectionLogger logger;
};

struct Lane {
    std::shared_ptr<internal::ImapConnection> connection;  // the thread's; weak use elsewhere
    std::weak_ptr<internal::ImapConnection> weak;
    std::shared_ptr<internal::SessionThread> thread;
};

Lane startLane(const SessionSettings& settings, const std::shared_ptr<LoggerBox>& box)
{
    auto connection = std::make_shared<internal::ImapConnection>(
        settings, [box](ConnectionLogType type, const std::string& line) {
            // The lock is held while the logger runs, so lines of the two lanes reach it one at a
            // time. For the same reason a logger must not call setConnectionLogger, which would
            // wait for this mutex.
            std::lock_guard lock(box->mutex);
            if (box->logger)
                box->logger(type, line);
        });
    Lane lane;
    lane.weak = connection;
    lane.thread = internal::SessionThread::start(connection);
    // Both hooks hold the connection weakly: a strong reference would keep it alive as long as the
    // thread object, which queued jobs hold too. Once the connection is freed, lock() gives null
    // and the hook does nothing.
    lane.thread->setCancel([weak = lane.weak] {
        if (auto c = weak.lock())
            c->cancel();
    });
    lane.thread->setInterrupt([weak = lane.weak] {
        if (auto c = weak.lock())
            c->interrupt();
    });
    // The thread holds the connection from here on; jobs reach it through a raw pointer that
    // only that thread uses.
    lane.connection = std::move(connection);
    return lane;
}

// `op` runs at most twice, and the second result stands, good or bad. The connection decides
// through readMayRunAgain() whether a failure deserves the second run; the error code is not
// looked at. As it may be called again, `op` has to leave its captures as they were.
template <class T, class Op> foundation::Result<T> readWithRetry(internal::ImapConnection& c, Op op)
{
    foundation::Result<T> result = op(c);
    if (!result && c.readMayRunAgain())
        result = op(c);
    return result;
}

using Work = internal::SessionThread::Work;

}  // namespace

// Jobs do not capture Impl: they take copies or shared pointers of what they need, so one still
// running when the session goes away reads nothing of it.
struct ImapSession::Impl {
    SessionSettings settings;
    std::shared_ptr<LoggerBox> logger = std::make_shared<LoggerBox>();
    Lane lane;
    std::optional<Lane> urgent;
    // Empty until a folder listing succeeds. It is shared because fetchAllFolders posts a task
    // that writes it, and that task may run after the session is gone.
    std::shared_ptr<std::string> namespacePrefix = std::make_shared<std::string>();

    // Runs `op` on the lane's thread and `done` with its result on the main queue.
    template <class T, class Op> void run(Lane& target, Work work, Completion<T> done, Op op)
    {
        // The connection goes into the job as a raw pointer, so a queued job does not prolong its
        // life. The thread object is held, because the job needs it to hand over the completion.
        internal::ImapConnection* c = target.connection.get();
        std::shared_ptr<internal::SessionThread> thread = target.thread;
        thread->post(
            [thread, c, done = std::move(done), op = std::move(op)]() mutable {
                c->resume();  // an interrupted read before this job does not stop it
                foundation::Result<T> result = op(*c);
                thread->complete([done = std::move(done), result = std::move(result)]() mutable {
                    if (done)
                        done(std::move(result));
                });
            },
            work);
    }

    // Starts the second lane on first use. There is no lock, so only the main thread may call it.
    // The reference stays good as long as Impl does, since the optional is never reset.
    Lane& urgentLane()
    {
        if (!urgent)
            urgent = startLane(settings, logger);
        return *urgent;
    }

    // Text parts of `message`, decoded from their transfer encoding, keyed by uniqueID.
    static foundation::Result<std::map<std::string, std::string>> fetchTexts(
        internal::ImapConnection& c, const std::string& folder, const ImapMessage& message)
    {
        std::map<std::string, std::string> texts;
        std::vector<const Part*> parts = message.mainPart.textParts();
        // The first parts are kept. Those past the cap get no entry in the map, and the renderers'
        // callbacks answer nullopt for them.
        if (parts.size() > kMaxTextPartFetches)
            parts.resize(kMaxTextPartFetches);
        for (const Part* part : parts) {
            // Each part has its own retry, so a cut at the tenth part repeats that one fetch and
            // keeps the nine before it.
            auto bytes = readWithRetry<std::string>(c, [&](internal::ImapConnection& conn) {
                return conn.fetchSection(folder, message.uid, message.uidValidity,
                    internal::sectionFor(part->partID), 0, 0);
            });
            if (!bytes)
                return bytes.error();
            texts[part->uniqueID] = internal::decodeTransfer(*bytes, part->encoding);
        }
        return texts;
    }
};

ImapSession::ImapSession(SessionSettings settings)
    : impl_(std::make_shared<Impl>())
{
    impl_->settings = std::move(settings);
    impl_->lane = startLane(impl_->settings, impl_->logger);
}

ImapSession::~ImapSession()
{
    // The urgent lane is tested for directly, here and below; going through urgentLane() would
    // start a connection just to stop it.
    impl_->lane.thread->stop();
    if (impl_->urgent)
        impl_->urgent->thread->stop();
    // The threads own their connections and free them when they end.
    impl_->lane.connection.reset();
    if (impl_->urgent)
        impl_->urgent->connection.reset();
}

void ImapSession::setConnectionLogger(ConnectionLogger logger)
{
    // The callback looks into the box at each line, so the change reaches lanes already running,
    // and an empty logger silences them. The lock also makes this wait for a logger call in
    // progress.
    std::lock_guard lock(impl_->logger->mutex);
    impl_->logger->logger = std::move(logger);
}

void ImapSession::checkAccount(Completion<void> done)
{
    impl_->run<void>(impl_->lane, Work::Read, std::move(done),
        [](internal::ImapConnection& c) { return c.connect(); });
}

void ImapSession::fetchAllFolders(Completion<std::vector<ImapFolder>> done)
{
    auto prefix = impl_->namespacePrefix;
    impl_->run<std::vector<ImapFolder>>(
        impl_->lane, Work::Read,
        [prefix, done = std::move(done)](foundation::Result<std::vector<ImapFolder>> r) {
            if (done)
                done(std::move(r));
        },
        [prefix](internal::ImapConnection& c) {
            return readWithRetry<std::vector<ImapFolder>>(c, [&](internal::ImapConnection& conn) {
                std::string ns;
                char delimiter = 0;
                auto folders = conn.folders(ns, delimiter);
                if (folders) {
                    std::string p = ns;
                    // Posted, not written here, because defaultNamespacePrefix() reads the string
                    // on the main thread without a lock. The post comes before run() queues the
                    // completion. A failed listing leaves the earlier prefix in place.
                    foundation::RunLoop::main().post([prefix, p] { *prefix = p; });
                }
                return folders;
            });
        });
}

std::string ImapSession::defaultNamespacePrefix() const
{
    return *impl_->namespacePrefix;
}

void ImapSession::folderInfo(const std::string& folder, Completion<ImapFolderInfo> done)
{
    impl_->run<ImapFolderInfo>(
        impl_->lane, Work::Read, std::move(done), [folder](internal::ImapConnection& c) {
            return readWithRetry<ImapFolderInfo>(
                c, [&](internal::ImapConnection& conn) { return conn.select(folder); });
        });
}

void ImapSession::fetchMessagesByNumber(const std::string& folder, int requestKind,
    std::uint64_t location, std::uint64_t length, Completion<std::vector<ImapMessage>> done)
{
    impl_->run<std::vector<ImapMessage>>(impl_->lane, Work::Read, std::move(done),
        [folder, requestKind, location, length](internal::ImapConnection& c) {
            return readWithRetry<std::vector<ImapMessage>>(c, [&](internal::ImapConnection& conn) {
                return conn.fetchByNumber(folder, requestKind, location, length);
            });
        });
}

void ImapSession::fetchMessageByUid(
    const std::string& folder, std::uint32_t uid, bool urgent, Completion<std::string> done)
{
    fetchMessageByUid(folder, uid, 0, urgent, std::move(done));
}

void ImapSession::fetchMessageByUid(const std::string& folder, std::uint32_t uid,
    std::uint32_t uidValidity, bool urgent, Completion<std::string> done)
{
    // The two lanes do not wait for each other, so an urgent fetch can overtake a flag change or
    // an expunge queued before it on the main lane.
    Lane& lane = urgent ? impl_->urgentLane() : impl_->lane;
    impl_->run<std::string>(
        lane, Work::Read, std::move(done), [folder, uid, uidValidity](internal::ImapConnection& c) {
            return readWithRetry<std::string>(c, [&](internal::ImapConnection& conn) {
                return conn.fetchWhole(folder, uid, uidValidity);
            });
        });
}

void ImapSession::fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
    const std::string& partID, Encoding encoding, ProgressHandler progress,
    Completion<std::string> done)
{
    fetchMessageAttachment(folder, uid, 0, partID, encoding, std::move(progress), std::move(done));
}

// The structure comes first, to find the part and its encoded size; then the section is read chunk
// by chunk into `encoded`, whose length is the next offset. All of it is one job, so later
// operations on the main lane wait until the download is over.
void ImapSession::fetchMessageAttachment(const std::string& folder, std::uint32_t uid,
    std::uint32_t uidValidity, const std::string& partID, Encoding encoding,
    ProgressHandler progress, Completion<std::string> done)
{
    std::shared_ptr<internal::SessionThread> thread = impl_->lane.thread;
    impl_->run<std::string>(impl_->lane, Work::Read, std::move(done),
        [folder, uid, uidValidity, partID, encoding, progress, thread](
            internal::ImapConnection& c) -> foundation::Result<std::string> {
            auto structure = readWithRetry<Part>(c, [&](internal::ImapConnection& conn) {
                return conn.fetchStructure(folder, uid, uidValidity);
            });
            if (!structure)
                return structure.error();
            const Part* part = structure->partForUniqueID(partID);
            if (!part)
                return makeError(ErrorCode::Fetch, "no such part");
            const std::uint64_t total = part->encodedSize;
            const std::string section = internal::sectionFor(partID);
            std::string encoded;
            bool retried = false;
            for (;;) {
                // Each chunk too: a folder rebuilt mid-download leaves nothing of another mail.
                auto chunk = c.fetchSection(
                    folder, uid, uidValidity, section, encoded.size(), kChunkBytes);
                if (!chunk) {
                    // Once, from the last whole chunk: what arrived before the cut is kept.
                    if (!retried && c.readMayRunAgain()) {
                        // One retry for the whole download, not one per chunk: a second cut ends
                        // it with that error. `encoded` was not touched, so the same offset is
                        // asked for again.
                        retried = true;
                        continue;
                    }
                    return chunk.error();
                }
                encoded += *chunk;
                if (progress) {
                    const std::uint64_t current = encoded.size();
                    // Both numbers count encoded bytes. The size in the structure may be less than
                    // what arrives, and taking the larger keeps `current` from passing `maximum`.
                    const std::uint64_t maximum = std::max(total, current);
                    thread->complete([progress, current, maximum] { progress(current, maximum); });
                }
                // A short chunk marks the end. For a part of 1,200,000 bytes the offsets are 0,
                // 524,288 and 1,048,576, and the third chunk brings 151,424 bytes and stops the
                // loop. A part of exactly 1,048,576 bytes takes a third fetch that brings nothing.
                if (chunk->size() < kChunkBytes)
                    break;
            }
            // Decoded in one go, because a chunk may end inside a base64 group or an =XX escape.
            // The encoding is the one the caller gave, not the structure's.
            return internal::decodeTransfer(encoded, encoding);
        });
}

void ImapSession::storeFlags(const std::string& folder, std::uint32_t uid, StoreFlagsKind kind,
    int flags, Completion<void> done)
{
    storeFlags(folder, uid, 0, kind, flags, std::move(done));
}

void ImapSession::storeFlags(const std::string& folder, std::uint32_t uid,
    std::uint32_t uidValidity, StoreFlagsKind kind, int flags, Completion<void> done)
{
    // Work::Write without readWithRetry, as in the other calls that change the mailbox:
    // cancelReads() leaves the job in the queue, and a failure is reported without a second
    // attempt.
    impl_->run<void>(impl_->lane, Work::Write, std::move(done),
        [folder, uid, uidValidity, kind, flags](internal::ImapConnection& c) {
            return c.store(folder, uid, uidValidity, kind, flags);
        });
}

void ImapSession::copyMessage(const std::string& folder, std::uint32_t uid,
    const std::string& toFolder, Completion<void> done)
{
    impl_->run<void>(impl_->lane, Work::Write, std::move(done),
        [folder, uid, toFolder](
            internal::ImapConnection& c) { return c.copy(folder, uid, toFolder); });
}

void ImapSession::expungeUid(const std::string& folder, std::uint32_t uid, Completion<void> done)
{
    impl_->run<void>(impl_->lane, Work::Write, std::move(done),
        [folder, uid](internal::ImapConnection& c) { return c.expungeOne(folder, uid); });
}

void ImapSession::appendMessage(
    const std::string& folder, std::string messageData, int flags, Completion<std::uint32_t> done)
{
    impl_->run<std::uint32_t>(impl_->lane, Work::Write, std::move(done),
        [folder, data = std::move(messageData), flags](
            internal::ImapConnection& c) { return c.append(folder, data, flags); });
}

void ImapSession::htmlBodyRendering(
    const std::string& folder, const ImapMessage& message, Completion<std::string> done)
{
    // The message is copied into the job, so the part pointers fetchTexts takes from it stay good
    // while the job runs.
    impl_->run<std::string>(impl_->lane, Work::Read, std::move(done),
        [folder, message](internal::ImapConnection& c) -> foundation::Result<std::string> {
            auto texts = Impl::fetchTexts(c, folder, message);
            if (!texts)
                return texts.error();
            return renderHtmlBody(
                message.mainPart, [&](const Part& part) -> std::optional<std::string> {
                    // nullopt says that the part was not fetched, which differs from a part whose
                    // text is empty.
                    auto it = texts->find(part.uniqueID);
                    if (it == texts->end())
                        return std::nullopt;
                    return it->second;
                });
        });
}

void ImapSession::plainTextBodyRendering(const std::string& folder, const ImapMessage& message,
    bool stripWhitespace, Completion<std::string> done)
{
    impl_->run<std::string>(impl_->lane, Work::Read, std::move(done),
        [folder, message, stripWhitespace](
            internal::ImapConnection& c) -> foundation::Result<std::string> {
            auto texts = Impl::fetchTexts(c, folder, message);
            if (!texts)
                return texts.error();
            return renderPlainTextBody(
                message.mainPart,
                [&](const Part& part) -> std::optional<std::string> {
                    auto it = texts->find(part.uniqueID);
                    if (it == texts->end())
                        return std::nullopt;
                    return it->second;
                },
                stripWhitespace);
        });
}

void ImapSession::idle(const std::string& folder, std::uint32_t, std::function<void()> done)
{
    // The idle holds the lane's thread until it ends, so operations queued later wait for that, or
    // for cancelIdle(). The result is dropped: `done` cannot tell a failure from a normal end.
    impl_->run<void>(
        impl_->lane, Work::Read,
        [done = std::move(done)](foundation::Result<void>) {
            if (done)
                done();
        },
        [folder](internal::ImapConnection& c) { return c.idle(folder); });
}

void ImapSession::cancelIdle()
{
    // Called straight from the caller's thread, since a queued job would wait behind the very idle
    // it is meant to end. lock() keeps the connection alive during the call.
    if (auto c = impl_->lane.weak.lock())
        c->interruptIdle();
}

void ImapSession::cancelReads()
{
    impl_->lane.thread->cancelReads();
    if (impl_->urgent)
        impl_->urgent->thread->cancelReads();
}

int ImapSession::pendingWrites() const
{
    // Asking the main lane is enough, as the urgent one is given only fetches. The logout of
    // disconnect() is posted as a write too.
    return impl_->lane.thread->pendingWrites();
}

void ImapSession::disconnect()
{
    // Posted as a write so that cancelReads() does not drop it, and behind what is already queued
    // on this lane. The outcome of the logout is not reported.
    impl_->run<void>(impl_->lane, Work::Write, nullptr, [](internal::ImapConnection& c) {
        c.logout();
        return foundation::Result<void>();
    });
}

}  // namespace mail
