// The IMAP and SMTP sessions against a real Dovecot and the SMTP stand-in on loopback: folders,
// SELECT, fetch ranges, whole messages and parts, flags seen from both sides, exactly-one
// deletion with and without UIDPLUS, append, IDLE, and sending with Bcc.
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/MailTestMessages.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/DovecotSmtp.h"
#include "tests/support/MailSessionThreads.h"
#include "tests/support/TestClock.h"
#include "testservers/smtp/SmtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

using testsupport::DovecotServer;

// Fixture for tests that drive asynchronous sessions from the main thread. A test takes settings
// from settingsFor, starts an operation through call, which pumps the main run loop until the
// answer arrives, and then checks the effect through the DovecotServer helpers, a view that does
// not pass through the session. The server is shared between tests and keeps its mail, so a test
// works in a folder from freshFolder or compares counts taken before and after.
class DovecotSessionTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the bodies may use dovecot_
    // without checking it. TearDown still runs in that case.
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        dovecot_ = DovecotServer::shared();
        ASSERT_NE(dovecot_, nullptr) << DovecotServer::sharedFailure();
    }
    // Sessions are locals of the test bodies, so they have been destroyed by the time this runs,
    // and a thread still alive here has outlived its session. The shared clock is removed after
    // that check.
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded()) << "a mail session thread still runs";
        foundation::Clock::setShared(nullptr);
    }

    // Takes the short user name: address() turns it into the login name, while password() looks it
    // up as given. The result is for IMAP over implicit TLS, trusting the CA file of the same
    // server the port belongs to; tests change the fields they need to differ.
    SessionSettings settingsFor(const std::string& user, DovecotServer* server = nullptr) const
    {
        // A null server means the fixture's own; the deletion test passes another variant.
        DovecotServer* s = server ? server : dovecot_;
        SessionSettings settings;
        settings.host = "127.0.0.1";
        settings.port = s->imapsPort();
        settings.username = DovecotServer::address(user);
        settings.password = s->password(user);
        settings.caFile = s->caFile();
        return settings;
    }

    // A folder of alice's of its own for one test, so tests do not see each other's mail.
    std::string freshFolder(const std::string& name, DovecotServer* server = nullptr) const
    {
        DovecotServer* s = server ? server : dovecot_;
        // One counter serves all folder names in the process, so a number is not reused even when
        // two tests ask for the same name, or one test asks twice on different servers.
        static std::atomic<int> counter { 0 };
        // For example "Ranges" becomes "Ranges-1" if it is the first folder asked for. The
        // returned name is plain UTF-8, as the DovecotServer helpers take it; callers pass it
        // through encodeModifiedUtf7 before giving it to a session.
        const std::string folder = name + "-" + std::to_string(++counter);
        // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that
        // returns a value. A failure is recorded and the name is returned all the same.
        EXPECT_TRUE(s->createFolder("alice", folder));
        return folder;
    }

    // The folder's one message as `session` lists it; nullopt (a failure added) otherwise.
    std::optional<ImapMessage> onlyMessage(ImapSession& session, const std::string& path)
    {
        // Starting at message 1 with the largest length asks for the whole folder, so a second
        // message would show up and be reported. The listing also leaves the folder selected on
        // the session, which the validity tests rely on.
        auto listed = call<std::vector<ImapMessage>>([&](auto done) {
            session.fetchMessagesByNumber(
                path, RequestUid | RequestStructure, 1, UINT64_MAX, std::move(done));
        });
        // ok() is tested first, since value() may be read only on success, and the size before the
        // element is touched. A zero uidValidity counts as a failure because the tests pass 0 to
        // mean any validity.
        if (!listed.ok() || listed.value().size() != 1 || listed.value()[0].uidValidity == 0) {
            ADD_FAILURE() << (listed.ok() ? "not one message with a UIDVALIDITY"
                                          : listed.error().message);
            return std::nullopt;
        }
        return listed.value()[0];
    }

    // The folder rebuilt on the server with `text` as its one message, which takes the UID `uid`
    // had: its new UIDVALIDITY, or nullopt (a failure added) when it is not new or the UID differs.
    std::optional<std::uint32_t> rebuiltWith(
        const std::string& folder, const std::string& text, std::uint32_t uid, std::uint32_t before)
    {
        // The order matters: the message is saved only once the folder has been recreated.
        // saveMessage returns an optional, and an empty one compares unequal to any UID, so a
        // failed save ends here as well as a different UID.
        if (!dovecot_->recreateFolder("alice", folder)
            || dovecot_->saveMessage("alice", folder, text) != uid) {
            ADD_FAILURE() << "the folder was not rebuilt with the same UID";
            return std::nullopt;
        }
        // The tests need both halves: the same UID and a different UIDVALIDITY. Without the
        // second, the old and the new message could not be told apart and the cases would prove
        // nothing.
        const auto after = dovecot_->uidValidity("alice", folder);
        if (!after || *after == before) {
            ADD_FAILURE() << "the rebuilt folder has no new UIDVALIDITY";
            return std::nullopt;
        }
        return after;
    }

    // Pumps the main run loop until a callback has filled `value`, or the seconds are up. The
    // optional is taken by reference because it is filled while this function waits.
    template <class T> static bool waitFor(const std::optional<T>& value, double seconds = 30)
    {
        const bool done
            = foundation::RunLoop::main().runUntil([&] { return value.has_value(); }, seconds);
        // Work still queued on the main loop runs before the test goes on, so it does not spill
        // into the next step. The result was settled before this and does not change.
        foundation::RunLoop::main().drain();
        return done;
    }

    // Turns an asynchronous operation into a blocking one. `start` is handed a completion callback
    // and passes it to the session; the callback stores the result and waitFor pumps the loop
    // until it is there. T must be named by the caller, since it cannot be deduced from `start`;
    // call<void> serves operations that answer only success or failure.
    template <class T, class Start> static foundation::Result<T> call(Start start)
    {
        std::optional<foundation::Result<T>> result;
        // The callback writes to the local `result` by reference, and the optional going from
        // empty to filled is the signal waitFor looks for. An error result fills it too, so a
        // failed operation ends the wait at once.
        start([&](foundation::Result<T> r) { result = std::move(r); });
        if (!waitFor(result))
            return makeError(ErrorCode::Connection, "no answer within 30 s");
        return std::move(*result);
    }

    static std::string message(const std::string& subject, const std::string& body = "hello")
    {
        return "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: " + subject
            + "\r\nMessage-ID: <" + subject + "@orbalt.test>\r\n\r\n" + body + "\r\n";
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    // Borrowed from DovecotServer::shared() and not freed here. It stays null when the server
    // could not start, which SmtpStandInTest::SetUp checks.
    DovecotServer* dovecot_ = nullptr;
};

TEST_F(DovecotSessionTest, FoldersComeWithModifiedUtf7PathsAndFlags)
{
    ImapSession session(settingsFor("alice"));
    auto folders = call<std::vector<ImapFolder>>(
        [&](auto done) { session.fetchAllFolders(std::move(done)); });
    ASSERT_TRUE(folders.ok()) << folders.error().message;
    // Returns a pointer into the listing held by `folders`, or null when no path matches, so it
    // stays valid for the rest of the test.
    auto find = [&](const std::string& path) -> const ImapFolder* {
        for (const ImapFolder& f : folders.value())
            if (f.path == path)
                return &f;
        return nullptr;
    };
    // The constants are UTF-8 while the session reports paths in modified UTF-7, so each name is
    // encoded before the lookup.
    for (const char* utf8 : DovecotServer::kAliceFolders) {
        SCOPED_TRACE(utf8);
        const ImapFolder* folder = find(encodeModifiedUtf7(utf8));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->delimiter, '/');
        // `&` binds tighter than the comma but the comparison is made by the macro, so this tests
        // the single bit and leaves other folder flags free.
        EXPECT_EQ(folder->flags & FolderFlagNoSelect, 0);
    }
    // A literal path, so this check does not depend on encodeModifiedUtf7 as the loop above does.
    EXPECT_NE(find("&XfJSIJZk-"), nullptr);  // 已删除 as the server spells it
    ASSERT_NE(find("INBOX"), nullptr);
    // A parent that cannot be selected must still be listed, marked with the flag, so that its
    // children have a place in the tree.
    const ImapFolder* parent = find("Projects");
    ASSERT_NE(parent, nullptr);
    EXPECT_NE(parent->flags & FolderFlagNoSelect, 0);
    // Read after the folder listing has completed; an empty prefix means that paths start at the
    // top level.
    EXPECT_EQ(session.defaultNamespacePrefix(), "");
}

TEST_F(DovecotSessionTest, SelectAndFetchRanges)
{
    const std::string folder = freshFolder("Ranges");
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(dovecot_->saveMessage("alice", folder, message("range" + std::to_string(i))));
    const auto uids = dovecot_->uids("alice", folder);
    // Guards the indexing below: the ranges refer to uids[0] to uids[11].
    ASSERT_TRUE(uids && uids->size() == 12);
    const std::string path = encodeModifiedUtf7(folder);

    ImapSession session(settingsFor("alice"));
    auto info = call<ImapFolderInfo>([&](auto done) { session.folderInfo(path, std::move(done)); });
    ASSERT_TRUE(info.ok()) << info.error().message;
    EXPECT_EQ(info.value().messageCount, 12);
    // A failed lookup on the server side becomes 0, which a valid UIDVALIDITY or UIDNEXT cannot
    // be, so it shows up as a mismatch.
    EXPECT_EQ(info.value().uidValidity, dovecot_->uidValidity("alice", folder).value_or(0));
    EXPECT_EQ(info.value().uidNext, dovecot_->uidNext("alice", folder).value_or(0));

    // A range as the session takes it, a first sequence number counted from 1 and a number of
    // messages, with the slice of `uids` it should yield.
    struct Range {
        std::uint64_t location;
        std::uint64_t length;
        std::size_t first;  // index into uids
        std::size_t count;
    };
    // The second range starts at message 11 and asks for 10, but only 11 and 12 exist, so two come
    // back, uids[10] and uids[11]. In the third, 1 + UINT64_MAX would wrap to 0 in 64 bits, yet
    // the whole folder is expected. The last starts past the end and must succeed with an empty
    // list, not fail.
    const Range ranges[] = { { 1, 10, 0, 10 }, { 11, 10, 10, 2 }, { 1, UINT64_MAX, 0, 12 },
        { 5, 1, 4, 1 }, { 13, 5, 0, 0 } };
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.location) + "+" + std::to_string(r.length));
        auto messages = call<std::vector<ImapMessage>>([&](auto done) {
            session.fetchMessagesByNumber(path, 1045, r.location, r.length, std::move(done));
        });
        ASSERT_TRUE(messages.ok()) << messages.error().message;
        ASSERT_EQ(messages.value().size(), r.count);
        for (std::size_t i = 0; i < r.count; ++i) {
            // Messages must come in ascending order with sequence number, UID and subject in step.
            // For the range at 11, i = 1 means sequence number 12, subject "range12" and uids[11].
            const ImapMessage& m = messages.value()[i];
            EXPECT_EQ(m.uid, (*uids)[r.first + i]);
            EXPECT_EQ(m.sequenceNumber, r.location + i);
            EXPECT_EQ(m.header.subject, "range" + std::to_string(r.location + i));
            EXPECT_EQ(m.uidValidity, info.value().uidValidity);
            EXPECT_GT(m.size, 0u);
            EXPECT_EQ(m.mainPart.mimeType, "text/plain");
        }
    }
}

TEST_F(DovecotSessionTest, ListedHeadersReadRawTextInTheDeclaredCharset)
{
    const std::string folder = freshFolder("Charsets");
    // The saving order fixes the positions used below: the two Latin-1 messages come first and the
    // invitation third.
    for (const char* fixture : { "latin1-headers.eml", "latin1-multipart.eml" })
        ASSERT_TRUE(dovecot_->saveMessage(
            "alice", folder, test::readFixture(std::string("other-programs/") + fixture)));
    // The body is a single calendar part with no multipart around it, so its type and parameters
    // belong to the message's main part.
    ASSERT_TRUE(dovecot_->saveMessage("alice", folder,
        "From: bob@orbalt.test\r\nSubject: invite\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n"
        "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));
    ImapSession session(settingsFor("alice"));
    auto messages = call<std::vector<ImapMessage>>([&](auto done) {
        session.fetchMessagesByNumber(
            encodeModifiedUtf7(folder), 1045, 1, UINT64_MAX, std::move(done));
    });
    ASSERT_TRUE(messages.ok()) << messages.error().message;
    ASSERT_EQ(messages.value().size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MessageHeader& header = messages.value()[i].header;
        // The charset of the header, or of the structure's text part, before any guess.
        EXPECT_EQ(header.subject, "Formação");
        ASSERT_TRUE(header.from);
        EXPECT_EQ(header.from->displayName, "João Silva");
    }
    // The charset has a field of its own and must not be repeated in typeParameters, which keeps
    // only the remaining parameter, method.
    const Part& invite = messages.value()[2].mainPart;
    EXPECT_EQ(invite.mimeType, "text/calendar");
    EXPECT_EQ(invite.charset, "utf-8");
    EXPECT_EQ(invite.typeParameters,
        (std::vector<std::pair<std::string, std::string>> { { "method", "REQUEST" } }));
}

TEST_F(DovecotSessionTest, WholeMessageAndPartWithProgress)
{
    // 700 KB is chosen against the 512 KB chunk size: the part needs more than one chunk, so both
    // the joining of chunks and the progress reports are exercised.
    std::string payload(700 * 1024, '\0');
    std::uint32_t seed = 7;
    for (char& c : payload) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run. The
        // multiplication wraps modulo 2^32, which is defined for unsigned integers, and the top
        // byte is taken because the low bits of such a generator repeat quickly.
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>(seed >> 24);
    }
    const std::string encoded = foundation::Base64::encode(payload);
    std::string wrapped;
    // MIME limits base64 lines to 76 characters. The 716,800 bytes encode to 955,736 characters,
    // so the last line has only 36; substr clips it there. The decoder must therefore cope with
    // line breaks, including any that fall near a chunk border.
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.substr(i, 76) + "\r\n";
    // Two parts, so the attachment is section "2". The CRLF that ends the wrapped text belongs to
    // the closing delimiter, not to the part.
    const std::string raw
        = "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: big\r\n"
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"xx\"\r\n"
          "\r\n--xx\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsee the file\r\n"
          "--xx\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
          "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + wrapped + "--xx--\r\n";
    const std::string folder = freshFolder("Parts");
    const auto uid = dovecot_->saveMessage("alice", folder, raw);
    ASSERT_TRUE(uid);
    const std::string path = encodeModifiedUtf7(folder);

    ImapSession session(settingsFor("alice"));
    auto whole = call<std::string>(
        [&](auto done) { session.fetchMessageByUid(path, *uid, true, std::move(done)); });
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    // Compared byte for byte, CRLF line ends included. EXPECT_TRUE keeps a mismatch from printing
    // two strings of almost a megabyte each.
    EXPECT_TRUE(whole.value() == raw);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    auto part = call<std::string>([&](auto done) {
        session.fetchMessageAttachment(
            path, *uid, "2", Encoding::Base64,
            [&](std::uint64_t current, std::uint64_t maximum) {
                progress.emplace_back(current, maximum);
            },
            std::move(done));
    });
    ASSERT_TRUE(part.ok()) << part.error().message;
    // The transfer encoding was passed with the request, so the answer is the decoded file and not
    // its base64 text.
    EXPECT_TRUE(part.value() == payload);
    ASSERT_GE(progress.size(), 2u);  // chunks of 512 KB
    // The last report must reach the maximum, and the loop below requires strict growth, so no
    // report may repeat or go back.
    EXPECT_EQ(progress.back().first, progress.back().second);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(DovecotSessionTest, FlagsBothWays)
{
    const std::string folder = freshFolder("Flags");
    const auto uid = dovecot_->saveMessage("alice", folder, message("flags"));
    ASSERT_TRUE(uid);
    const std::string path = encodeModifiedUtf7(folder);
    ImapSession session(settingsFor("alice"));

    // One STORE and the complete set of flags the server should hold afterwards. The steps build
    // on each other, so their order is part of the test.
    struct Step {
        StoreFlagsKind kind;
        int flags;
        std::vector<std::string> expected;
    };
    // The state goes from Seen, to Seen with Forwarded and Answered, to the same without Answered.
    // Set then replaces the lot, which is why only Flagged is left. Each expected list is in byte
    // order, where "$" (0x24) comes before the backslash (0x5C).
    const Step steps[] = {
        { StoreFlagsKind::Add, MessageFlagSeen, { "\\Seen" } },
        { StoreFlagsKind::Add, MessageFlagForwarded | MessageFlagAnswered,
            { "$Forwarded", "\\Answered", "\\Seen" } },
        { StoreFlagsKind::Remove, MessageFlagAnswered, { "$Forwarded", "\\Seen" } },
        { StoreFlagsKind::Set, MessageFlagFlagged, { "\\Flagged" } },
    };
    for (const Step& step : steps) {
        auto stored = call<void>([&](auto done) {
            session.storeFlags(path, *uid, step.kind, step.flags, std::move(done));
        });
        ASSERT_TRUE(stored.ok()) << stored.error().message;
        // Read through the server rather than the session, so the check covers what was stored and
        // not what the session believes.
        auto flags = dovecot_->flags("alice", folder, *uid);
        ASSERT_TRUE(flags);
        std::vector<std::string> got = *flags;
        // The comparison is about the set of flags, so the server's order is evened out first.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, step.expected);
    }

    // Set elsewhere, seen at the next listing.
    ASSERT_TRUE(dovecot_->replaceFlags("alice", folder, *uid, "\\Seen \\Draft"));
    auto messages = call<std::vector<ImapMessage>>([&](auto done) {
        session.fetchMessagesByNumber(path, 1045, 1, UINT64_MAX, std::move(done));
    });
    ASSERT_TRUE(messages.ok() && messages.value().size() == 1);
    // Exact equality, so the Flagged bit from the last step must be gone as well as the two new
    // ones present.
    EXPECT_EQ(messages.value()[0].flags, MessageFlagSeen | MessageFlagDraft);
}

// A STORE made for a UID of one UIDVALIDITY reaches no message of another: the folder rebuilt
// on the server (here while the session has it selected) names other messages by those UIDs.
TEST_F(DovecotSessionTest, AStoreForAnotherValidityChangesNothing)
{
    const std::string folder = freshFolder("Validity");
    const std::string path = encodeModifiedUtf7(folder);
    const auto first = dovecot_->saveMessage("alice", folder, message("first"));
    ASSERT_TRUE(first);
    const auto before = dovecot_->uidValidity("alice", folder);
    ASSERT_TRUE(before);
    ImapSession session(settingsFor("alice"));
    // Besides showing that a matching validity stores, this leaves the folder selected on
    // `session`, which the first case below needs.
    auto stored = call<void>([&](auto done) {
        session.storeFlags(
            path, *first, *before, StoreFlagsKind::Add, MessageFlagFlagged, std::move(done));
    });
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(dovecot_->flags("alice", folder, *first), std::vector<std::string> { "\\Flagged" });

    // Done behind the session's back: its selection still refers to the folder as it was before.
    ASSERT_TRUE(dovecot_->recreateFolder("alice", folder));
    const auto second = dovecot_->saveMessage("alice", folder, message("second"));
    // The whole test rests on this collision. With a different UID, a STORE that went astray would
    // hit nothing and go unnoticed.
    ASSERT_EQ(second, first);  // the same UID, another message
    const auto after = dovecot_->uidValidity("alice", folder);
    ASSERT_TRUE(after);
    ASSERT_NE(*after, *before);

    struct Case {
        const char* name;
        bool newSession;  // else the one that selected the folder before it was rebuilt
        std::uint32_t validity;
        bool stores;
    };
    // The first case must run first, while `session` still holds the selection made before the
    // rebuild; it has to reach the new folder all the same. The old validity must be refused even
    // on a session that sees the folder for the first time. A validity of 0 asks for no check.
    const Case cases[] = {
        { "the folder's, on the old selection", false, *after, true },
        { "the old validity", true, *before, false },
        { "any", true, 0, true },
    };
    ImapSession fresh(settingsFor("alice"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImapSession& on = c.newSession ? fresh : session;
        // Flags are cleared before each case, so a \Seen left by an earlier one cannot pass for
        // this case's result.
        ASSERT_TRUE(dovecot_->replaceFlags("alice", folder, *second, ""));
        auto result = call<void>([&](auto done) {
            on.storeFlags(
                path, *second, c.validity, StoreFlagsKind::Add, MessageFlagSeen, std::move(done));
        });
        EXPECT_EQ(result.ok(), c.stores) << (result.ok() ? "" : result.error().message);
        if (!c.stores)
            EXPECT_EQ(result.error().code, static_cast<int>(ErrorCode::Store));
        // The refused case must leave the message without flags: an error alone would not show
        // that nothing was written.
        EXPECT_EQ(dovecot_->flags("alice", folder, *second),
            c.stores ? std::vector<std::string> { "\\Seen" } : std::vector<std::string> {});
    }
}

// A body fetched for a UID of one UIDVALIDITY is never another message's: the folder rebuilt on
// the server names another message by that UID, and the fetch answers that the message is gone
// (whole or rendered, on the session that selected the folder before, or on a new one).
TEST_F(DovecotSessionTest, AFetchForAnotherValidityReadsNoOtherMessage)
{
    const std::string folder = freshFolder("FetchValidity");
    const std::string path = encodeModifiedUtf7(folder);
    const auto first = dovecot_->saveMessage("alice", folder, message("first", "first body"));
    ASSERT_TRUE(first);
    ImapSession session(settingsFor("alice"));
    const auto listed = onlyMessage(session, path);
    ASSERT_TRUE(listed);
    // A copy of the first message as listed, structure included. It stands for what a mail list
    // still holds after the folder has changed on the server.
    const ImapMessage old = *listed;
    const std::uint32_t before = old.uidValidity;

    // The same UID, another message.
    const auto after = rebuiltWith(folder, message("second", "second body"), *first, before);
    ASSERT_TRUE(after);

    // The two routes carry the validity differently: fetchMessageByUid takes it as an argument,
    // while htmlBodyRendering reads it from the ImapMessage it is given.
    enum class How { Whole, Rendered };
    struct Case {
        const char* name;
        How how;
        bool newSession;  // else the one that selected the folder before it was rebuilt
        std::uint32_t validity;
        bool reads;  // the second message; else NoSuchMessage
    };
    // Both routes are tried with the old validity on both sessions, then with the current one, and
    // once with 0 for no check. The refusals on `session` come before its successful read, so they
    // meet the selection made before the rebuild.
    const Case cases[] = {
        { "whole, the old validity", How::Whole, false, before, false },
        { "whole, the old validity, a new session", How::Whole, true, before, false },
        { "rendered, the old validity", How::Rendered, false, before, false },
        { "rendered, the old validity, a new session", How::Rendered, true, before, false },
        { "whole, the folder's", How::Whole, false, *after, true },
        { "rendered, the folder's", How::Rendered, true, *after, true },
        { "whole, any", How::Whole, true, 0, true },
    };
    ImapSession fresh(settingsFor("alice"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImapSession& on = c.newSession ? fresh : session;
        // Only the validity is changed; the UID and structure stay those of the first message. The
        // structure still fits the second, since message() builds both as a single plain text
        // body, so the rendering can succeed under the new validity.
        ImapMessage asListed = old;
        asListed.uidValidity = c.validity;
        auto result = call<std::string>([&](auto done) {
            if (c.how == How::Whole)
                on.fetchMessageByUid(path, *first, c.validity, false, std::move(done));
            else
                on.htmlBodyRendering(path, asListed, std::move(done));
        });
        if (c.reads) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            // The two bodies differ in their first word, so finding "second body" shows which
            // message was read.
            EXPECT_NE(result.value().find("second body"), std::string::npos) << result.value();
        } else if (result.ok()) {
            // A success under the old validity is the failure this test looks for, so the text
            // that was read is put into the report.
            ADD_FAILURE() << "read " << result.value();
        } else {
            EXPECT_EQ(result.error().code, static_cast<int>(ErrorCode::NoSuchMessage))
                << result.error().message;
        }
    }
}

// A part downloaded for a UID of one UIDVALIDITY is never another message's: after the folder
// was rebuilt on the server the download with the old validity fetches nothing (no chunk, no
// progress) and answers that the message is gone, on the session that had the folder selected
// before or on a new one; under the folder's validity, or any, it reads the new message's part.
TEST_F(DovecotSessionTest, AnAttachmentForAnotherValidityReadsNoOtherMessage)
{
    // Builds a message whose section 1 is the subject as text and whose section 2 is the given
    // base64 as an attachment. Both messages thus have the same shape, and only the content tells
    // them apart.
    auto withFile = [](const std::string& subject, const std::string& base64) {
        return "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: " + subject
            + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n"
              "--xx\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
            + subject
            + "\r\n--xx\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
              "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n"
            + base64 + "\r\n--xx--\r\n";
    };
    const std::string folder = freshFolder("PartValidity");
    const std::string path = encodeModifiedUtf7(folder);
    // "Rmlyc3Q=" decodes to "First"; the replacement below carries "U2Vjb25k", which is "Second".
    const auto first = dovecot_->saveMessage("alice", folder, withFile("first", "Rmlyc3Q="));
    ASSERT_TRUE(first);
    ImapSession session(settingsFor("alice"));
    const auto listed = onlyMessage(session, path);
    ASSERT_TRUE(listed);
    const std::uint32_t before = listed->uidValidity;
    // Proves that the download works under the folder's own validity before the rebuild, so that a
    // later refusal can be put down to the validity alone.
    auto own = call<std::string>([&](auto done) {
        session.fetchMessageAttachment(
            path, *first, before, "2", Encoding::Base64, {}, std::move(done));
    });
    ASSERT_TRUE(own.ok()) << own.error().message;
    EXPECT_EQ(own.value(), "First");

    // The same UID, another message.
    const auto after = rebuiltWith(folder, withFile("second", "U2Vjb25k"), *first, before);
    ASSERT_TRUE(after);

    struct Case {
        const char* name;
        bool newSession;  // else the one that selected the folder before it was rebuilt
        std::uint32_t validity;
        bool reads;  // the second message's part; else NoSuchMessage
    };
    // The old validity is tried on both sessions before either has read anything from the rebuilt
    // folder.
    const Case cases[] = {
        { "the old validity", false, before, false },
        { "the old validity, a new session", true, before, false },
        { "the folder's", false, *after, true },
        { "the folder's, a new session", true, *after, true },
        { "any", true, 0, true },
    };
    ImapSession fresh(settingsFor("alice"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImapSession& on = c.newSession ? fresh : session;
        // Counts progress calls for this case alone. Six bytes fit in one chunk, so a read reports
        // once, and a refusal must report nothing.
        int chunks = 0;
        auto result = call<std::string>([&](auto done) {
            on.fetchMessageAttachment(
                path, *first, c.validity, "2", Encoding::Base64,
                [&](std::uint64_t, std::uint64_t) { ++chunks; }, std::move(done));
        });
        if (c.reads) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result.value(), "Second");
            EXPECT_EQ(chunks, 1);
        } else if (result.ok()) {
            ADD_FAILURE() << "read " << result.value();
        } else {
            EXPECT_EQ(result.error().code, static_cast<int>(ErrorCode::NoSuchMessage))
                << result.error().message;
            // Zero calls shows that the refusal came before any data was fetched, not after a
            // download that was then thrown away.
            EXPECT_EQ(chunks, 0);
        }
    }
}

// Deletes one message the way a client does, by copying it to the trash, marking it and expunging
// its UID, while another message in the folder also carries \Deleted. That other message must
// survive whether or not the server can expunge by UID.
TEST_F(DovecotSessionTest, DeletingRemovesExactlyOneMessageOnBothInstances)
{
    // UIDPLUS adds UID EXPUNGE, which names its messages. Plain EXPUNGE removes all messages
    // marked \Deleted in the folder, so without the extension the session has to hold back here.
    for (const auto variant :
        { DovecotServer::Variant::Full, DovecotServer::Variant::NoUidPlusMove }) {
        const bool uidplus = variant == DovecotServer::Variant::Full;
        SCOPED_TRACE(uidplus ? "UIDPLUS" : "no UIDPLUS");
        DovecotServer* server = DovecotServer::shared(variant);
        ASSERT_NE(server, nullptr) << DovecotServer::sharedFailure(variant);
        const std::string folder = freshFolder("Delete", server);
        // A failed save is kept as 0, so the list still has three entries and the indexes below
        // stay valid.
        std::vector<std::uint32_t> uids;
        for (int i = 1; i <= 3; ++i)
            uids.push_back(server->saveMessage("alice", folder, message("del" + std::to_string(i)))
                               .value_or(0));
        // Another client marked the second without expunging.
        ASSERT_TRUE(server->addFlags("alice", folder, uids[1], "\\Deleted"));
        const std::string path = encodeModifiedUtf7(folder);
        // The trash folder is not fresh and may hold mail from before, so the test compares its
        // size with this count instead of expecting one message.
        const auto trashBefore
            = server->uids("alice", "已删除").value_or(std::vector<std::uint32_t> {});

        ImapSession session(settingsFor("alice", server));
        // The copy comes first and the test stops if it fails; marking and expunging first would
        // leave nothing to copy.
        auto copied = call<void>([&](auto done) {
            session.copyMessage(path, uids[2], encodeModifiedUtf7("已删除"), std::move(done));
        });
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        auto flagged = call<void>([&](auto done) {
            session.storeFlags(
                path, uids[2], StoreFlagsKind::Add, MessageFlagDeleted, std::move(done));
        });
        ASSERT_TRUE(flagged.ok()) << flagged.error().message;
        // Must answer success on both servers, although without UIDPLUS the message is left in
        // place.
        auto expunged
            = call<void>([&](auto done) { session.expungeUid(path, uids[2], std::move(done)); });
        ASSERT_TRUE(expunged.ok()) << expunged.error().message;

        const auto left = server->uids("alice", folder);
        ASSERT_TRUE(left);
        // With UIDPLUS the third goes; without, it stays flagged since the second is \Deleted too.
        const std::vector<std::uint32_t> expected = uidplus
            ? std::vector<std::uint32_t> { uids[0], uids[1] }
            : std::vector<std::uint32_t> { uids[0], uids[1], uids[2] };
        EXPECT_EQ(*left, expected);
        // The "?" default makes a failed lookup differ from the empty list expected here; an empty
        // default would let it pass.
        EXPECT_EQ(
            server->flags("alice", folder, uids[0]).value_or(std::vector<std::string> { "?" }),
            std::vector<std::string> {});
        EXPECT_EQ(server->flags("alice", folder, uids[1]).value_or(std::vector<std::string> {}),
            std::vector<std::string> { "\\Deleted" });
        EXPECT_EQ(server->uids("alice", "已删除").value_or(std::vector<std::uint32_t> {}).size(),
            trashBefore.size() + 1);
    }
}

TEST_F(DovecotSessionTest, AppendKeepsItsFlagsAndTellsTheUid)
{
    const std::string folder = freshFolder("Append");
    ImapSession session(settingsFor("alice"));
    // The answer is the UID the new message got, which is checked against the server's own list
    // below.
    auto appended = call<std::uint32_t>([&](auto done) {
        session.appendMessage(encodeModifiedUtf7(folder), message("appended"),
            MessageFlagDraft | MessageFlagSeen, std::move(done));
    });
    ASSERT_TRUE(appended.ok()) << appended.error().message;
    const auto uids = dovecot_->uids("alice", folder);
    ASSERT_TRUE(uids && uids->size() == 1);
    EXPECT_EQ(appended.value(), uids->front());
    // Compared without sorting, so the order in which the server lists the two flags counts.
    EXPECT_EQ(dovecot_->flags("alice", folder, uids->front()).value_or(std::vector<std::string> {}),
        (std::vector<std::string> { "\\Draft", "\\Seen" }));
    // Maildir keeps bare line ends.
    std::string stored = message("appended");
    // Erases the CR and leaves the LF, and the next search starts at that LF: "a\r\nb" becomes
    // "a\nb" with the position on the LF. The result is what the file on the server should hold.
    for (std::size_t pos = 0; (pos = stored.find("\r\n", pos)) != std::string::npos;)
        stored.erase(pos, 1);
    EXPECT_EQ(dovecot_->messageData("alice", folder, uids->front()).value_or(""), stored);
}

TEST_F(DovecotSessionTest, AMessageThatArrivedAfterTheSelectIsFetchedByItsUid)
{
    // The session's folder stays selected between calls; a message saved meanwhile by another
    // connection is still read on the first request for its UID.
    const std::string folder = freshFolder("Arrivals");
    const std::string path = encodeModifiedUtf7(folder);
    const auto first = dovecot_->saveMessage("alice", folder, message("first"));
    ASSERT_TRUE(first);
    ImapSession session(settingsFor("alice"));
    // Fetching the first message is what selects the folder, before the second one exists.
    auto before = call<std::string>(
        [&](auto done) { session.fetchMessageByUid(path, *first, false, std::move(done)); });
    ASSERT_TRUE(before.ok()) << before.error().message;

    const auto second = dovecot_->saveMessage("alice", folder, message("second"));
    ASSERT_TRUE(second);
    auto after = call<std::string>(
        [&](auto done) { session.fetchMessageByUid(path, *second, false, std::move(done)); });
    ASSERT_TRUE(after.ok()) << after.error().message;
    // The word stands in the subject, and so in the Message-ID, which is enough because the whole
    // message was fetched.
    EXPECT_NE(after.value().find("second"), std::string::npos);

    // A UID that never existed still fails, after one look.
    auto missing = call<std::string>(
        [&](auto done) { session.fetchMessageByUid(path, *second + 100, false, std::move(done)); });
    // Only the failure is checked here; the next test checks the error code for such a UID.
    EXPECT_FALSE(missing.ok());
}

// A message the server no longer has (removed by another client, also while this session has
// its folder selected, when Dovecot answers its parts with NIL, or a UID it never gave) is told
// apart from a part that a message lacks: the one will not come back, the other is the
// message's own fault. Neither reads as an empty body.
TEST_F(DovecotSessionTest, AMessageTheServerNoLongerHasIsToldApartFromAMissingPart)
{
    // Section 1 is an HTML body, which gives the rendering something to fetch, and section 2 is an
    // attachment whose "QUJD" decodes to "ABC".
    auto withFile = [](const std::string& subject) {
        return "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: " + subject
            + "\r\nMessage-ID: <" + subject
            + "@orbalt.test>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n--xx\r\n"
              "Content-Type: text/html; charset=utf-8\r\n\r\n<p>"
            + subject
            + "</p>\r\n--xx\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
              "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--xx--\r\n";
    };
    const std::string folder = freshFolder("Gone");
    const std::string path = encodeModifiedUtf7(folder);
    // Saved in this order, "gone" is the second message and so listed.value()[1]; the UID check
    // below confirms it.
    const auto kept = dovecot_->saveMessage("alice", folder, withFile("kept"));
    const auto gone = dovecot_->saveMessage("alice", folder, withFile("gone"));
    ASSERT_TRUE(kept && gone);

    ImapSession session(settingsFor("alice"));
    // Listed with their structure as the mail list lists them: the folder is selected now.
    auto listed = call<std::vector<ImapMessage>>([&](auto done) {
        session.fetchMessagesByNumber(
            path, RequestUid | RequestStructure, 1, UINT64_MAX, std::move(done));
    });
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    ASSERT_EQ(listed.value().size(), 2u);
    const ImapMessage goneMessage = listed.value()[1];
    ASSERT_EQ(goneMessage.uid, *gone);
    // Removed through the server helper, so the session still has the folder selected and holds a
    // listing with this message in it.
    ASSERT_TRUE(dovecot_->expunge("alice", folder, *gone));

    const int noSuchMessage = static_cast<int>(ErrorCode::NoSuchMessage);
    const int fetchRefused = static_cast<int>(ErrorCode::Fetch);
    // Fetches one section without naming a validity and without a progress callback. The session
    // is a parameter, so it can be used with either one.
    auto attachment = [&](ImapSession& s, std::uint32_t uid, const std::string& part) {
        return call<std::string>([&](auto done) {
            s.fetchMessageAttachment(path, uid, part, Encoding::Base64, {}, std::move(done));
        });
    };
    // Does not connect to this folder until its own case, so it first sees the folder with the
    // message already removed.
    ImapSession fresh(settingsFor("alice"));
    // The fetch is kept as a function so that it runs inside the loop, under the case's trace, and
    // not while the table is built.
    struct Case {
        const char* name;
        std::function<foundation::Result<std::string>()> fetch;
        int code;
    };
    // The first five must say that the message is gone, by whatever route it is asked for. The
    // last asks for section "9" of a message that is still there and has two parts, and must give
    // the other code.
    const std::vector<Case> cases = {
        { "the removed message, whole",
            [&] {
                return call<std::string>([&](auto done) {
                    session.fetchMessageByUid(path, *gone, true, std::move(done));
                });
            },
            noSuchMessage },
        { "the removed message, rendered",
            [&] {
                return call<std::string>([&](auto done) {
                    session.htmlBodyRendering(path, goneMessage, std::move(done));
                });
            },
            noSuchMessage },
        { "the removed message's attachment", [&] { return attachment(session, *gone, "2"); },
            noSuchMessage },
        { "the removed message, on a session that never saw it",
            [&] {
                return call<std::string>([&](auto done) {
                    fresh.fetchMessageByUid(path, *gone, false, std::move(done));
                });
            },
            noSuchMessage },
        { "a UID never given",
            [&] {
                return call<std::string>([&](auto done) {
                    session.fetchMessageByUid(path, *gone + 100, false, std::move(done));
                });
            },
            noSuchMessage },
        { "a part the message lacks", [&] { return attachment(session, *kept, "9"); },
            fetchRefused },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = c.fetch();
        // Fatal, because error() may be read only when the result is a failure.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain, kErrorDomain);
        EXPECT_EQ(result.error().code, c.code) << result.error().message;
    }
    // The message still there reads as before.
    auto still = attachment(session, *kept, "2");
    ASSERT_TRUE(still.ok()) << still.error().message;
    // A correct read after the refusals shows that they left the session usable.
    EXPECT_EQ(still.value(), "ABC");
}

TEST_F(DovecotSessionTest, IdleEndsWhenAMessageArrives)
{
    const std::string folder = freshFolder("Idle");
    const std::string path = encodeModifiedUtf7(folder);
    ImapSession session(settingsFor("alice"));
    // Selected first, so the message below is news to the idle.
    auto info = call<ImapFolderInfo>([&](auto done) { session.folderInfo(path, std::move(done)); });
    ASSERT_TRUE(info.ok());
    // Optional so that waitFor can watch it; the bool's value is not looked at.
    std::optional<bool> ended;
    // UIDNEXT minus one is the highest UID that can have been given out so far, so mail above it
    // counts as new. With a UIDNEXT of 1 this passes 0.
    session.idle(path, info.value().uidNext - 1, [&] { ended = true; });
    // Half a second with nothing happening must not end the idle; otherwise the wait below would
    // pass without the new message having caused it.
    foundation::RunLoop::main().runUntil([&] { return ended.has_value(); }, 0.5);
    EXPECT_FALSE(ended.has_value());
    ASSERT_TRUE(dovecot_->saveMessage("alice", folder, message("wake")));
    ASSERT_TRUE(waitFor(ended, 20));
    // The same session must answer ordinary requests again once the idle has ended, and with the
    // new count.
    auto after
        = call<ImapFolderInfo>([&](auto done) { session.folderInfo(path, std::move(done)); });
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value().messageCount, 1);
}

TEST_F(DovecotSessionTest, WrongPasswordIsCodeFive)
{
    SessionSettings settings = settingsFor("alice");
    settings.password = "not-the-password";
    ImapSession session(settings);
    auto checked = call<void>([&](auto done) { session.checkAccount(std::move(done)); });
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().code, 5);

    // The same settings are turned into a STARTTLS login with the right password. Kind and port
    // have to change together, since the server listens for the two kinds on different ports.
    settings.kind = ConnectionKind::StartTls;
    settings.port = dovecot_->starttlsPort();
    settings.password = dovecot_->password("alice");
    ImapSession startTls(settings);
    auto good = call<void>([&](auto done) { startTls.checkAccount(std::move(done)); });
    EXPECT_TRUE(good.ok()) << good.error().message;
}

// Adds an SMTP server started anew for each test and tied to the shared Dovecot, which receives
// what the SMTP side accepts. Because the server is new, its recorded transactions and connections
// belong to the running test.
class SmtpStandInTest : public DovecotSessionTest {
protected:
    void SetUp() override
    {
        DovecotSessionTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so control arrives
        // here even without a server; the dereference below needs this check.
        if (!dovecot_)
            return;
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
    }

    // Only the port differs from the IMAP settings. User, password and CA file stay Dovecot's, so
    // the SMTP server has to accept the same login and present a certificate that this CA file
    // vouches for.
    SessionSettings smtpSettings(const std::string& user) const
    {
        SessionSettings settings = settingsFor(user);
        settings.port = smtp_->tlsPort();
        return settings;
    }

    std::unique_ptr<smtpserver::SmtpServer> smtp_;
};

TEST_F(SmtpStandInTest, BccIsInTheEnvelopeButNotInTheData)
{
    // INBOX is shared with other tests, so delivery is checked as growth by one against this
    // count.
    const std::size_t inboxBefore
        = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {}).size();
    SmtpSession session(smtpSettings("bob"));
    // The sender's name and the subject are already encoded words, and the message carries a Bcc
    // header that the session has to strip.
    const std::string data = "From: =?UTF-8?B?5bCP5piO?= <bob@orbalt.test>\r\n"
                             "To: Alice <alice@orbalt.test>\r\nCc: carol@orbalt.test\r\n"
                             "Bcc: dave@orbalt.test\r\nSubject: =?UTF-8?B?5L2g5aW9?=\r\n"
                             "Message-ID: <bcc-1@orbalt.test>\r\n\r\nhello\r\n";
    auto sent = call<void>([&](auto done) { session.sendMessage(data, nullptr, std::move(done)); });
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    const auto transactions = smtp_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    const auto& t = transactions[0];
    EXPECT_TRUE(t.tls);
    EXPECT_EQ(t.authIdentity, "bob@orbalt.test");
    EXPECT_EQ(t.mailFrom, "bob@orbalt.test");
    // Recipients are expected in the order To, Cc, Bcc and as bare addresses, without the display
    // name "Alice".
    EXPECT_EQ(t.recipients,
        (std::vector<std::string> {
            "alice@orbalt.test", "carol@orbalt.test", "dave@orbalt.test" }));
    EXPECT_EQ(t.reply, 250);
    EXPECT_EQ(t.data.find("Bcc"), std::string::npos);
    // The address is searched for as well as the header name, so a line left behind after removing
    // just "Bcc" would be caught.
    EXPECT_EQ(t.data.find("dave@"), std::string::npos);
    EXPECT_NE(t.data.find("Subject: =?UTF-8?B?5L2g5aW9?="), std::string::npos);
    // Shows that the accepted message really reached the mailbox in Dovecot, not just the SMTP
    // server's record.
    EXPECT_EQ(dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {}).size(),
        inboxBefore + 1);
}

TEST_F(SmtpStandInTest, RefusalsMapToTheirCodes)
{
    // `script` arms the server for one refusal. An empty password means that the correct one from
    // the settings is kept.
    struct Case {
        const char* name;
        std::function<void(smtpserver::SmtpServer&)> script;
        std::string password;
        int code;
    };
    // A refused recipient and a refused sender share code 28, while a failure at the MAIL FROM
    // step gives 30. A wrong password gives 5, the same code the IMAP session reports for it.
    const Case cases[] = {
        { "RecipientRefused", [](auto& s) { s.refuseRecipient("alice@orbalt.test"); }, "", 28 },
        { "SenderNotAllowed", [](auto& s) { s.refuseSender("bob@orbalt.test"); }, "", 28 },
        { "ServiceClosing", [](auto& s) { s.failAt(smtpserver::Step::MailFrom); }, "", 30 },
        { "WrongPassword", [](auto&) {}, "not-the-password", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is reused across the cases, so the last script is cleared first; a recipient
        // refused in the first case would otherwise still be refused in the next.
        smtp_->clearScript();
        c.script(*smtp_);
        SessionSettings settings = smtpSettings("bob");
        if (!c.password.empty())
            settings.password = c.password;
        SmtpSession session(settings);
        auto sent = call<void>([&](auto done) {
            session.sendMessage("From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\n\r\nx\r\n",
                nullptr, std::move(done));
        });
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().code, c.code) << sent.error().message;
    }
}

TEST_F(SmtpStandInTest, Xoauth2AndStartTls)
{
    // The token is registered with the server for this user; the session must present the same
    // string.
    smtp_->setOAuthToken("bob@orbalt.test", "tok-0123456789");
    SessionSettings settings = smtpSettings("bob");
    // With the password gone, the login can succeed only through the token.
    settings.password.clear();
    settings.oauth2Token = "tok-0123456789";
    settings.kind = ConnectionKind::StartTls;
    settings.port = smtp_->starttlsPort();
    SmtpSession session(settings);
    auto sent = call<void>([&](auto done) {
        session.sendMessage("From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\n\r\nx\r\n", nullptr,
            std::move(done));
    });
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    // The last entry is the connection that sent the message. It shows that TLS was started by
    // command and which mechanism was used, neither of which a successful send would prove by
    // itself.
    const auto connections = smtp_->connections();
    ASSERT_FALSE(connections.empty());
    EXPECT_TRUE(connections.back().startedTls);
    EXPECT_EQ(connections.back().authMechanism, "XOAUTH2");
    EXPECT_EQ(connections.back().authIdentity, "bob@orbalt.test");
}

}  // namespace
}  // namespace mail
