// Faults between the sessions and real servers, through the fault proxy: a link cut inside a
// 10 MB part (the fetch goes on from its last whole chunk), cuts inside APPEND and DATA (one
// failure, no duplicate after the user repeats), and a black hole (30 s on the virtual clock,
// then the next operation connects again).
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MailSessionThreads.h"
#include "tests/support/TestClock.h"
#include "testservers/proxy/FaultProxy.h"
#include "testservers/smtp/SmtpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

using testsupport::DovecotServer;

// The same seed gives the same bytes on each run, so a failure can be repeated. The state wraps
// modulo 2^32, and the top byte is used because the lowest one of such a generator repeats after
// at most 256 steps.
std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Lines of 76 characters, MIME's limit, each closed by CRLF, the shorter last one too. The
// boundary that follows in messageWithAttachment therefore starts a line of its own.
std::string wrappedBase64(const std::string& bytes)
{
    const std::string encoded = foundation::Base64::encode(bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.substr(i, 76) + "\r\n";
    return wrapped;
}

// The payload is the second part, which the fetch below asks for as "2". Base64 has no hyphen, so
// no payload can contain the boundary.
std::string messageWithAttachment(const std::string& subject, const std::string& payload)
{
    return "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: " + subject
        + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n"
          "--xx\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsee the file\r\n"
          "--xx\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + wrappedBase64(payload) + "--xx--\r\n";
}

// Each test puts its own proxy between a session and a server. The proxy is declared before the
// session and so outlives it.
class DovecotFaultTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the test body creates a session, so that its time-outs run on the clock the
        // test moves.
        foundation::Clock::setShared(clock_);
        dovecot_ = DovecotServer::shared();
        // A fatal failure here skips the test body, so the tests use dovecot_ without checking it;
        // TearDown still runs.
        ASSERT_NE(dovecot_, nullptr) << DovecotServer::sharedFailure();
    }
    void TearDown() override
    {
        // The sessions are locals of the test body and already destroyed. This comes before the
        // clock is taken away, which a thread still running might be using.
        EXPECT_TRUE(testsupport::mailSessionThreadsEnded()) << "a mail session thread still runs";
        foundation::Clock::setShared(nullptr);
    }

    std::unique_ptr<faultproxy::FaultProxy> proxyTo(std::uint16_t port)
    {
        auto proxy = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", port);
        // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(proxy->start());
        return proxy;
    }

    // Only the port is the proxy's; the account and the CA file are the server's. The SMTP test
    // can use these settings too, as its server reads Dovecot's password file and certificate.
    SessionSettings settingsThrough(const faultproxy::FaultProxy& proxy, const std::string& user)
    {
        SessionSettings settings;
        settings.host = "127.0.0.1";
        settings.port = proxy.port();
        settings.username = DovecotServer::address(user);
        settings.password = dovecot_->password(user);
        settings.caFile = dovecot_->caFile();
        return settings;
    }

    // The server is shared by the tests, so the number keeps their folders apart and each count of
    // stored messages starts from zero.
    std::string freshFolder(const std::string& name)
    {
        static std::atomic<int> counter { 0 };
        const std::string folder = name + "-" + std::to_string(++counter);
        EXPECT_TRUE(dovecot_->createFolder("alice", folder));
        return folder;
    }

    // Runs the main loop until a callback has filled value. False means the time ran out with
    // value still empty, so callers assert on the result before they dereference it.
    template <class T> static bool waitFor(const std::optional<T>& value, double seconds = 60)
    {
        const bool done
            = foundation::RunLoop::main().runUntil([&] { return value.has_value(); }, seconds);
        foundation::RunLoop::main().drain();
        return done;
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    DovecotServer* dovecot_ = nullptr;
};

TEST_F(DovecotFaultTest, CutInsideABigPartContinuesFromItsLastChunk)
{
    const std::string payload = randomBytes(10 * 1024 * 1024, 99);
    const std::string folder = freshFolder("BigPart");
    // Stored through the server's own helper before the proxy exists, so none of the proxy's
    // counts include it.
    const auto uid = dovecot_->saveMessage("alice", folder, messageWithAttachment("big", payload));
    ASSERT_TRUE(uid);
    auto proxy = proxyTo(dovecot_->imapsPort());
    ImapSession session(settingsThrough(*proxy, "alice"));

    // The connection is cut once 5 MB of the answer came: inside the part, however fast the
    // bytes go or the test looks.
    proxy->cutAfterBytes(faultproxy::Direction::ToClient, 5 * 1024 * 1024);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    std::optional<foundation::Result<std::string>> result;
    // The session takes the folder's path in modified UTF-7, while the server helpers take the
    // plain name. The result is the decoded part, comparable with payload directly.
    session.fetchMessageAttachment(
        encodeModifiedUtf7(folder), *uid, "2", Encoding::Base64,
        [&](std::uint64_t current, std::uint64_t maximum) {
            progress.emplace_back(current, maximum);
        },
        [&](foundation::Result<std::string> r) { result = std::move(r); });
    ASSERT_TRUE(waitFor(result));
    // Without this the test would also pass on a run in which the link was never cut.
    EXPECT_EQ(proxy->byteCutsDone(), 1u);
    ASSERT_TRUE(result->ok()) << result->error().message;
    // Not EXPECT_EQ, which would print both 10 MB strings on a failure.
    EXPECT_TRUE(result->value() == payload);
    // The first connection and a single one after the cut.
    EXPECT_EQ(proxy->acceptedCount(), 2u);
    const std::uint64_t encodedSize = wrappedBase64(payload).size();
    // The 10 MiB payload is 14,348,938 bytes in Base64 with its line ends, so the traffic must
    // stay under 21,523,407.
    EXPECT_LT(proxy->bytesForwarded(), encodedSize * 3 / 2);
    RecordProperty("proxiedBytesPerEncodedByte",
        std::to_string(
            static_cast<double>(proxy->bytesForwarded()) / static_cast<double>(encodedSize)));
    // back() on an empty vector is undefined, hence the assertion. Only the last report is
    // checked: it must show the whole size reached.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(DovecotFaultTest, CutInsideAppendFailsOnceAndARepeatStoresOneCopy)
{
    const std::string folder = freshFolder("CutAppend");
    const std::string path = encodeModifiedUtf7(folder);
    const std::string data = messageWithAttachment("append", randomBytes(2 * 1024 * 1024, 5));
    auto proxy = proxyTo(dovecot_->imapsPort());
    ImapSession session(settingsThrough(*proxy, "alice"));
    std::optional<foundation::Result<void>> checked;
    // Logs in first, so that the bytes counted from before onwards belong to the APPEND and not to
    // the connection's start.
    session.checkAccount([&](foundation::Result<void> r) { checked = r; });
    ASSERT_TRUE(waitFor(checked) && checked->ok());

    // Slows the link so that the cut lands inside the message: it is about 2.9 MB long, and the
    // wait below ends just past 1 MiB.
    proxy->setChunkBytes(64 * 1024);
    proxy->setDelay(0.005);
    const std::uint64_t before = proxy->bytesForwarded();
    std::optional<foundation::Result<std::uint32_t>> first;
    session.appendMessage(path, data, 0, [&](foundation::Result<std::uint32_t> r) { first = r; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return proxy->bytesForwarded() > before + 1024 * 1024; }, 60));
    proxy->cutAll();
    ASSERT_TRUE(waitFor(first));
    ASSERT_FALSE(first->ok());
    EXPECT_EQ(first->error().code, 1);
    // A folder that cannot be listed counts as one message here and fails the check, instead of
    // passing for an empty one.
    EXPECT_EQ(
        dovecot_->uids("alice", folder).value_or(std::vector<std::uint32_t> { 0 }).size(), 0u);

    proxy->setDelay(0);
    std::optional<foundation::Result<std::uint32_t>> again;
    // The same session is used again after its link was cut, so it has to connect anew by itself.
    session.appendMessage(path, data, 0, [&](foundation::Result<std::uint32_t> r) { again = r; });
    ASSERT_TRUE(waitFor(again));
    ASSERT_TRUE(again->ok()) << again->error().message;
    // Here the fallback is an empty list, so a failed listing again cannot pass.
    EXPECT_EQ(dovecot_->uids("alice", folder).value_or(std::vector<std::uint32_t> {}).size(), 1u);
}

TEST_F(DovecotFaultTest, CutInsideDataFailsOnceAndARepeatDeliversOnce)
{
    smtpserver::Options options;
    options.certFile = dovecot_->certDir() + "/server.pem";
    options.keyFile = dovecot_->certDir() + "/server.key";
    options.passwdFile = dovecot_->passwdFile();
    smtpserver::SmtpServer smtp(options);
    std::string error;
    ASSERT_TRUE(smtp.start(&error)) << error;
    auto proxy = proxyTo(smtp.tlsPort());
    SmtpSession session(settingsThrough(*proxy, "bob"));

    const std::string data = messageWithAttachment("data", randomBytes(2 * 1024 * 1024, 6));
    proxy->setChunkBytes(64 * 1024);
    proxy->setDelay(0.005);
    std::optional<foundation::Result<void>> first;
    session.sendMessage(data, nullptr, [&](foundation::Result<void> r) { first = r; });
    // Counted from zero, connection start included; the message is about 2.9 MB, so the cut still
    // falls inside it.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return proxy->bytesForwarded() > 1024 * 1024; }, 60));
    proxy->cutAll();
    ASSERT_TRUE(waitFor(first));
    ASSERT_FALSE(first->ok());
    EXPECT_EQ(first->error().code, 1);

    proxy->setDelay(0);
    std::optional<foundation::Result<void>> again;
    session.sendMessage(data, nullptr, [&](foundation::Result<void> r) { again = r; });
    ASSERT_TRUE(waitFor(again));
    ASSERT_TRUE(again->ok()) << again->error().message;
    int accepted = 0;
    // 250 is SMTP's reply for success. Counting accepted transactions, not all of them, leaves
    // room for a record of the one that was cut.
    for (const auto& t : smtp.transactions())
        accepted += t.reply == 250 ? 1 : 0;
    EXPECT_EQ(accepted, 1);
}

TEST_F(DovecotFaultTest, BlackHoleTimesOutAtThirtySecondsAndTheNextOperationReconnects)
{
    auto proxy = proxyTo(dovecot_->imapsPort());
    ImapSession session(settingsThrough(*proxy, "alice"));
    std::optional<foundation::Result<void>> checked;
    // Connects and logs in while the link still works, so the time-out measured below is that of a
    // command on an open connection.
    session.checkAccount([&](foundation::Result<void> r) { checked = r; });
    ASSERT_TRUE(waitFor(checked) && checked->ok());

    proxy->setMode(faultproxy::Mode::BlackHole);
    std::optional<foundation::Result<ImapFolderInfo>> info;
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { info = r; });
    // The command is under way (its time-out armed) well within this real half second.
    foundation::RunLoop::main().runUntil([&] { return info.has_value(); }, 0.5);
    ASSERT_FALSE(info.has_value());
    // The real waits do not move this clock: 29.5 s must not be enough, and the 0.6 s added below
    // makes 30.1, just past the limit.
    clock_->runFor(29.5);
    // Real time for the session's thread to report a time-out that came too early.
    foundation::RunLoop::main().runUntil([&] { return info.has_value(); }, 0.3);
    EXPECT_FALSE(info.has_value());
    clock_->runFor(0.6);
    ASSERT_TRUE(waitFor(info, 10));
    ASSERT_FALSE(info->ok());
    // The same code as for a cut link in the tests above, so the code alone does not tell the two
    // apart.
    EXPECT_EQ(info->error().code, 1);

    proxy->setMode(faultproxy::Mode::Pass);
    std::optional<foundation::Result<ImapFolderInfo>> next;
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { next = r; });
    ASSERT_TRUE(waitFor(next));
    ASSERT_TRUE(next->ok()) << next->error().message;
    // The silent connection was given up: the second operation came in on a new one, though the
    // proxy passes bytes again.
    EXPECT_EQ(proxy->acceptedCount(), 2u);
}

}  // namespace
}  // namespace mail
