// Hostile and dead servers: response nesting, a server that stops answering (the time-out on
// the virtual clock), destruction while a command is blocked, and the connection log, which
// must never carry a credential in any encoding.
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TlsSession.h"
#include "platform/mail/internal/SessionThread.h"
#include "tests/platform/mail/ScriptedSessionTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mail {
namespace {

using mailtest::certPath;
using mailtest::literal;
using mailtest::ScriptedMailServer;
using mailtest::serverConfig;
using mailtest::settingsFor;

class SessionFaultTest : public mailtest::ScriptedSessionTest {
protected:
    // INBOX's first three messages fetched from a scripted server set up by `config`; nothing
    // when no answer came.
    static std::optional<foundation::Result<std::vector<ImapMessage>>> fetchFrom(
        const ScriptedMailServer::Config& config)
    {
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<std::vector<ImapMessage>>> result;
        session.fetchMessagesByNumber("INBOX", 1045, 1, 3,
            [&](foundation::Result<std::vector<ImapMessage>> r) { result = std::move(r); });
        (void)waitFor(result);
        return result;
    }
};

struct NestingCase {
    const char* name;
    std::string fetchResponse;
    int expectedCode;  // 0: parsed
};

TEST_F(SessionFaultTest, ResponseNestingAndLiteralSizeAreBounded)
{
    const std::string header = "Subject: " + std::string(5000, '(') + "\r\n\r\n";
    const NestingCase cases[] = {
        { "DeepParentheses", "* 1 FETCH (UID 1 BODYSTRUCTURE " + std::string(100000, '(') + "\r\n",
            3 },
        { "JustPastTheBound", "* 1 FETCH (UID 1 BODYSTRUCTURE " + std::string(100, '(') + "\r\n",
            3 },
        { "LiteralLargerThanAnyMessage", "* 1 FETCH (UID 1 BODY[HEADER] {4294967295}\r\nx\r\n", 3 },
        { "ParenthesesInsideALiteral",
            "* 1 FETCH (UID 1 FLAGS (\\Seen) RFC822.SIZE 12 BODY[HEADER] " + literal(header)
                + ")\r\n",
            0 },
        { "ParenthesesInsideAQuotedString",
            "* 1 FETCH (UID 1 RFC822.SIZE 12 BODYSTRUCTURE (\"text\" \"plain\" (\"charset\" \""
                + std::string(3000, '(') + "\") NIL NIL \"7bit\" 5 1))\r\n",
            0 },
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
        config.fetchResponse = c.fetchResponse;
        auto result = fetchFrom(config);
        ASSERT_TRUE(result);
        if (c.expectedCode != 0) {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error().code, c.expectedCode) << result->error().message;
            continue;
        }
        ASSERT_TRUE(result->ok()) << result->error().message;
        ASSERT_EQ(result->value().size(), 1u);
        const ImapMessage& m = result->value()[0];
        EXPECT_EQ(m.uid, 1u);
        EXPECT_EQ(m.size, 12u);
        EXPECT_EQ(m.uidValidity, 7u);
    }
}

TEST_F(SessionFaultTest, PermanentFlagsListThatReadsAsNoListEndsTheSessionNotTheProcess)
{
    struct Case {
        const char* selectLine;
        bool readable;
    };
    const Case cases[] = {
        { "* OK [PERMANENTFLAGS (\\Answered \\Seen $Forwarded \\*)] Flags permitted.\r\n", true },
        { "* OK [PERMANENTFLAGS ()] No permanent flags permitted\r\n", true },
        { "* OK [PERMANENTFLAGS ( Junk)] ok\r\n", true },
        { "* OK [PERMANENTFLAGS(\r\n", true },  // no list at all: libetpan reads no code
        { "* OK note [permanent flags (\r\n", true },
        // libetpan frees a list it never made when neither a flag nor ")" follows.
        { "* OK [PERMANENTFLAGS (\r\n", false },
        { "* OK [permanentflags  (\r\n", false },
        { "* OK [PERMANENTFLAGS (*)] ok\r\n", false },
        { "* OK [PERMANENTFLAGS (\\\r\n", false },
        { "* OK [PERMANENTFLAGS (\\\"a\")] ok\r\n", false },
        { "* NO [PERMANENTFLAGS ( {3}\r\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectLine);
        auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
        config.untagged["SELECT"] = c.selectLine;
        config.fetchResponse = "* 1 FETCH (UID 1 RFC822.SIZE 12)\r\n";
        auto result = fetchFrom(config);
        ASSERT_TRUE(result);
        if (!c.readable) {
            ASSERT_FALSE(result->ok());
            EXPECT_EQ(result->error().code, 3) << result->error().message;
            continue;
        }
        ASSERT_TRUE(result->ok()) << result->error().message;
        ASSERT_EQ(result->value().size(), 1u);
        EXPECT_EQ(result->value()[0].size, 12u);
    }
}

// A STORE made for a UID of one UIDVALIDITY goes only under a SELECT that names that one: a
// server that names another, or none (its UIDs then mean nothing lasting), is not sent it.
TEST_F(SessionFaultTest, AStoreBoundToAValidityGoesOnlyWhereTheSelectNamesIt)
{
    struct Case {
        const char* name;
        std::string selectNames;  // empty: no UIDVALIDITY in the SELECT's answer
        std::string laterLine;  // an untagged line after the SELECT's own
        std::uint32_t storeFor;  // 0: any
        bool sent;
    };
    const Case cases[] = {
        { "the same", "7", "", 7, true },
        { "another", "8", "", 7, false },
        { "none", "", "", 7, false },
        { "none, stored for any", "", "", 0, true },
        { "the largest", "4294967295", "", 4294967295u, true },
        { "named again, another", "7", "* OK [UIDVALIDITY 9] ok\r\n", 7, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
        config.selectUidValidity = c.selectNames;
        if (!c.laterLine.empty())
            config.untagged["SELECT"] = c.laterLine;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        session.storeFlags("INBOX", 3, c.storeFor, StoreFlagsKind::Add, MessageFlagSeen,
            [&](foundation::Result<void> r) { result = std::move(r); });
        ASSERT_TRUE(waitFor(result));
        EXPECT_EQ(result->ok(), c.sent) << (result->ok() ? "" : result->error().message);
        if (!c.sent && !result->ok())
            EXPECT_EQ(result->error().code, static_cast<int>(ErrorCode::Store));
        EXPECT_EQ(server.received().find("STORE") != std::string::npos, c.sent);
    }
}

TEST_F(SessionFaultTest, GreetingCarryingASelectOrSearchCodeEndsTheSessionNotTheProcess)
{
    struct Case {
        const char* greeting;
        bool readable;
    };
    const Case cases[] = {
        { "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n", true },
        { "* OK [ALERT] maintenance [at] noon\r\n", true },
        { "* OK [BADCHARSET] ready\r\n", true },
        // libetpan reads these lists in a greeting through a context it has not made.
        { "* OK [PERMANENTFLAGS ()] ready\r\n", false },
        { "* OK [permanentflags (\\Seen)] ready\r\n", false },
        { "* OK [BADCHARSET (UTF-8 GB2312)] ready\r\n", false },
        { "* PREAUTH [BADCHARSET (a)] ready\r\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting);
        auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
        config.imapGreeting = c.greeting;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        session.checkAccount([&](foundation::Result<void> r) { result = r; });
        ASSERT_TRUE(waitFor(result));
        if (c.readable) {
            EXPECT_TRUE(result->ok()) << result->error().message;
            continue;
        }
        ASSERT_FALSE(result->ok());
        EXPECT_NE(result->error().message.find("response code unreadable"), std::string::npos)
            << result->error().message;
    }
    // The same codes in a SELECT answer, after the greeting, are read as usual.
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.untagged["SELECT"] = "* OK [PERMANENTFLAGS ()] none\r\n* OK [BADCHARSET (a b)] x\r\n";
    config.fetchResponse = "* 1 FETCH (UID 1 RFC822.SIZE 12)\r\n";
    auto fetched = fetchFrom(config);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(fetched->ok()) << fetched->error().message;
    EXPECT_EQ(fetched->value().size(), 1u);
}

TEST_F(SessionFaultTest, CapabilityAnswerListingNothingIsSurvived)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.listCapabilities = false;
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::optional<foundation::Result<void>> result;
    session.checkAccount([&](foundation::Result<void> r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    EXPECT_TRUE(result->ok()) << result->error().message;
    // Without UIDPLUS offered, deletion takes the careful way.
    std::optional<foundation::Result<void>> expunged;
    session.expungeUid("INBOX", 3, [&](foundation::Result<void> r) { expunged = r; });
    ASSERT_TRUE(waitFor(expunged));
    EXPECT_NE(server.received().find("UID SEARCH DELETED"), std::string::npos);
}

TEST_F(SessionFaultTest, CapabilityAnswersNamingNothingAreSurvived)
{
    struct Case {
        const char* answer;  // the untagged lines before "OK done"
        bool uidplus;
    };
    const Case cases[] = {
        { "* CAPABILITY\r\n", false },
        { "* CAPABILITY IMAP4rev1 UIDPLUS\r\n", true },
        { "* CAPABILITY\r\n* CAPABILITY IMAP4rev1 UIDPLUS\r\n", true },
        { "* CAPABILITY IMAP4rev1 UIDPLUS\r\n* CAPABILITY\r\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
        config.untagged["CAPABILITY"] = c.answer;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        session.checkAccount([&](foundation::Result<void> r) { result = r; });
        ASSERT_TRUE(waitFor(result));
        EXPECT_TRUE(result->ok()) << result->error().message;
        // The list the server named last decides how a deletion is made.
        std::optional<foundation::Result<void>> expunged;
        session.expungeUid("INBOX", 3, [&](foundation::Result<void> r) { expunged = r; });
        ASSERT_TRUE(waitFor(expunged));
        EXPECT_EQ(server.received().find("UID SEARCH DELETED") == std::string::npos, c.uidplus);
    }
}

TEST_F(SessionFaultTest, SilentServerTimesOutAfterThirtySecondsOnTheClock)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.silentFrom = "SELECT";
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::optional<foundation::Result<ImapFolderInfo>> result;
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { result = r; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return server.received().find("SELECT") != std::string::npos; }, 20));

    clock_->runFor(29.5);
    foundation::RunLoop::main().runUntil([&] { return result.has_value(); }, 0.3);
    EXPECT_FALSE(result.has_value());

    clock_->runFor(0.6);
    ASSERT_TRUE(waitFor(result, 20));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, 1);
}

// A session's thread may still be unwinding when the next test has put in a clock of its own:
// on its way out it cancels its own deadline, not the new clock's timer of the same number.
TEST_F(SessionFaultTest, ASessionEndingUnderAnotherClockLeavesThatClocksDeadlinesAlone)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.silentFrom = "SELECT";
    ScriptedMailServer oldServer(config);
    auto old = std::make_unique<ImapSession>(settingsFor(oldServer));
    old->folderInfo("INBOX", [](foundation::Result<ImapFolderInfo>) {});
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return oldServer.received().find("SELECT") != std::string::npos; }, 20));

    auto next = std::make_shared<TestClock>();
    foundation::Clock::setShared(next);
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::optional<foundation::Result<ImapFolderInfo>> result;
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { result = r; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return server.received().find("SELECT") != std::string::npos; }, 20));

    const int threads = liveSessionThreads();
    old.reset();
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return liveSessionThreads() < threads; }, 20));
    next->runFor(30.1);
    ASSERT_TRUE(waitFor(result, 20));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, 1);
}

TEST_F(SessionFaultTest, DestroyingASessionCancelsABlockedCommandWithoutItsCompletion)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.silentFrom = "SELECT";
    ScriptedMailServer server(config);
    int completions = 0;
    {
        ImapSession session(settingsFor(server));
        session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo>) { ++completions; });
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return server.received().find("SELECT") != std::string::npos; }, 20));
    }
    clock_->runFor(60);
    foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(completions, 0);
}

// At the end of the process every session's thread is stopped and waited for, the sessions
// still alive or not: a command blocked on a silent server is cut short (no completion runs),
// an idle session ends, and a session closed earlier whose thread is still unwinding is waited
// for. A thread that cannot end is reported within the bound instead of waited for.
TEST_F(SessionFaultTest, TheProcessEndStopsEverySessionThreadAndWaitsForIt)
{
    // Threads of the tests before have ended.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return liveSessionThreads() == 0; }, 20));
    auto silent = serverConfig(ScriptedMailServer::Protocol::Imap);
    silent.silentFrom = "SELECT";
    ScriptedMailServer silentServer(silent);
    ScriptedMailServer idleServer(serverConfig(ScriptedMailServer::Protocol::Imap));
    ImapSession blocked(settingsFor(silentServer));
    ImapSession idle(settingsFor(idleServer));
    std::optional<foundation::Result<void>> checked;
    idle.checkAccount([&](foundation::Result<void> r) { checked = r; });
    ASSERT_TRUE(waitFor(checked));
    ASSERT_TRUE(checked->ok());
    int completions = 0;
    blocked.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo>) { ++completions; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return silentServer.received().find("SELECT") != std::string::npos; }, 20));

    // A third, closed already, its thread held on its way out until the end below has begun.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    internal::SessionThreadTestApi::setBeforeRelease([&] {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    });
    {
        ImapSession closed(settingsFor(idleServer));
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding; }));
    }
    ASSERT_EQ(liveSessionThreads(), 3);
    // Held, it cannot end: the bound answers.
    EXPECT_FALSE(endSessionThreads(0.3));
    EXPECT_GE(liveSessionThreads(), 1);
    internal::SessionThreadTestApi::setBeforeRelease(nullptr);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(endSessionThreads(20));
    EXPECT_EQ(liveSessionThreads(), 0);
    // The blocked command's time-out passes on the clock: nothing of the stopped session runs.
    clock_->runFor(60);
    foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(completions, 0);
}

// Where a closed session's thread stands while the process exits: held before it releases its
// connection (1), let go by the last exit handler (2), through with its TLS work (3).
struct ExitStage {
    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;
    bool tlsWorked = false;

    void set(int value)
    {
        {
            std::lock_guard lock(mutex);
            stage = value;
        }
        changed.notify_all();
    }
    bool waitFor(int value)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return stage >= value; });
    }
};

// A thread of a closed session may still be freeing its TLS connection when the program
// returns from main(); exit handlers and static destructors then run beside it. The thread is
// held until the last of them, so it works after all of them have run: TLS must still work
// for it, and its connection must go without a crash.
TEST_F(SessionFaultTest, SessionThreadStillEndingAsTheProcessExitsFindsTlsWorking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exitAroundAnEndingThread = [] {
        // Never destroyed: the exit handler and the thread use it after the statics are gone.
        static auto* exitStage = new ExitStage();
        // Registered before anything here starts OpenSSL: runs after every handler that
        // starting it may add.
        std::atexit([] {
            exitStage->set(2);
            if (!exitStage->waitFor(3))
                std::_Exit(3);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (liveSessionThreads() > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (liveSessionThreads() > 0)
                std::_Exit(4);
            if (!exitStage->tlsWorked)
                std::_Exit(5);
        });
        static auto* server
            = new ScriptedMailServer(serverConfig(ScriptedMailServer::Protocol::Imap));
        auto session = std::make_unique<ImapSession>(settingsFor(*server));
        std::optional<foundation::Result<void>> result;
        session->checkAccount([&](foundation::Result<void> r) { result = r; });
        if (!waitFor(result) || !result->ok())
            std::_Exit(2);
        internal::SessionThreadTestApi::setBeforeRelease([] {
            exitStage->set(1);
            exitStage->waitFor(2);
            // What a session opening a connection at that moment would do.
            const bool tls = foundation::TlsSession::create("127.0.0.1", certPath("ca.pem")).ok();
            {
                std::lock_guard lock(exitStage->mutex);
                exitStage->tlsWorked = tls;
            }
            exitStage->set(3);
        });
        session.reset();  // its thread keeps the open TLS connection until the hook returns
        if (!exitStage->waitFor(1))
            std::_Exit(6);
        std::exit(0);
    };
    EXPECT_EXIT(exitAroundAnEndingThread(), testing::ExitedWithCode(0), "");
}

// Every line the logger and the debug log saw; credentials must be in none of them.
class LogCapture {
public:
    LogCapture()
        : previous_(foundation::logLevel())
    {
        foundation::setLogLevel(foundation::LogLevel::Debug);
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view tag, std::string_view message) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::string(tag) + ": " + std::string(message));
            });
    }
    ~LogCapture()
    {
        foundation::setLogSink(nullptr);
        foundation::setLogLevel(previous_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    ConnectionLogger logger()
    {
        return [this](ConnectionLogType type, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back("session " + std::to_string(static_cast<int>(type)) + ": " + line);
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    foundation::LogLevel previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

void expectNoSecret(const std::vector<std::string>& lines, const std::vector<std::string>& secrets)
{
    for (const std::string& line : lines)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << "leaked in: " << line;
}

TEST_F(SessionFaultTest, LogNeverShowsPasswordTokenOrTheirBase64)
{
    const std::string password = "secret-pw";
    const std::string token = "ya29.token-0123456789";
    const std::string user = "alice@orbalt.test";
    const std::vector<std::string> secrets = {
        password,
        token,
        foundation::Base64::encode(password),
        foundation::Base64::encode(std::string("\0", 1) + user + std::string("\0", 1) + password),
        foundation::Base64::encode(
            user + std::string("\0", 1) + user + std::string("\0", 1) + password),
        foundation::Base64::encode("user=" + user
            + "\x01"
              "auth=Bearer "
            + token + "\x01\x01"),
    };
    struct Step {
        const char* name;
        ScriptedMailServer::Protocol protocol;
        bool useToken;
    };
    const Step steps[] = {
        { "ImapLogin", ScriptedMailServer::Protocol::Imap, false },
        { "ImapXoauth2", ScriptedMailServer::Protocol::Imap, true },
        { "SmtpAuth", ScriptedMailServer::Protocol::Smtp, false },
        { "SmtpXoauth2", ScriptedMailServer::Protocol::Smtp, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LogCapture capture;
        ScriptedMailServer server(serverConfig(step.protocol));
        SessionSettings settings = settingsFor(server);
        if (step.useToken)
            settings.oauth2Token = token;
        std::optional<foundation::Result<void>> result;
        if (step.protocol == ScriptedMailServer::Protocol::Imap) {
            ImapSession session(settings);
            session.setConnectionLogger(capture.logger());
            session.checkAccount([&](foundation::Result<void> r) { result = r; });
            ASSERT_TRUE(waitFor(result));
        } else {
            SmtpSession session(settings);
            session.setConnectionLogger(capture.logger());
            session.sendMessage("From: " + user + "\r\nTo: bob@orbalt.test\r\n\r\nhello\r\n",
                nullptr, [&](foundation::Result<void> r) { result = r; });
            ASSERT_TRUE(waitFor(result));
        }
        ASSERT_TRUE(result->ok()) << result->error().message;
        // The exchange happened and the credential reached the server...
        const std::string received = server.received();
        EXPECT_TRUE(received.find(step.useToken ? secrets[5] : password) != std::string::npos
            || received.find(secrets[3]) != std::string::npos
            || received.find(secrets[2]) != std::string::npos);
        // ...while the log shows the conversation around it, never the credential.
        const std::vector<std::string> lines = capture.lines();
        bool sawGreeting = false;
        for (const std::string& line : lines)
            sawGreeting = sawGreeting || line.find("scripted") != std::string::npos;
        EXPECT_TRUE(sawGreeting);
        expectNoSecret(lines, secrets);
    }
}

TEST_F(SessionFaultTest, SmtpRefusalsAndMissingAddresses)
{
    struct Case {
        const char* name;
        std::string mailReply;
        std::string rcptReply;
        std::string dataReply;
        std::string message;
        int expectedCode;
    };
    const std::string good = "From: alice@orbalt.test\r\nTo: bob@orbalt.test\r\n\r\nhi\r\n";
    const Case cases[] = {
        { "Accepted", "250 ok", "250 ok", "250 ok", good, 0 },
        { "RecipientRefused", "250 ok", "550 5.1.1 no such user", "250 ok", good, 28 },
        { "SenderNotAllowed", "550 5.7.1 not allowed", "250 ok", "250 ok", good, 28 },
        { "ServiceClosing", "421 4.3.2 closing", "250 ok", "250 ok", good, 30 },
        { "DataRefused", "250 ok", "250 ok", "554 5.6.0 rejected", good, 30 },
        { "NoFrom", "250 ok", "250 ok", "250 ok", "To: bob@orbalt.test\r\n\r\nhi\r\n", 37 },
        { "NoRecipient", "250 ok", "250 ok", "250 ok", "From: alice@orbalt.test\r\n\r\nhi\r\n",
            38 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = serverConfig(ScriptedMailServer::Protocol::Smtp);
        config.mailReply = c.mailReply;
        config.rcptReply = c.rcptReply;
        config.dataReply = c.dataReply;
        ScriptedMailServer server(config);
        SmtpSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        session.sendMessage(c.message, nullptr, [&](foundation::Result<void> r) { result = r; });
        ASSERT_TRUE(waitFor(result));
        if (c.expectedCode == 0) {
            EXPECT_TRUE(result->ok()) << result->error().message;
            EXPECT_EQ(server.lastData(), good);
            continue;
        }
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().code, c.expectedCode) << result->error().message;
        if (c.expectedCode == 37 || c.expectedCode == 38) {
            EXPECT_EQ(server.received(), "");  // refused before connecting
        }
    }
}

TEST_F(SessionFaultTest, SmtpEnvelopeHasBccButTheDataDoesNot)
{
    ScriptedMailServer server(serverConfig(ScriptedMailServer::Protocol::Smtp));
    SmtpSession session(settingsFor(server));
    std::optional<foundation::Result<void>> result;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    session.sendMessage(
        "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nCc: carol@orbalt.test\r\nBcc: "
        "dave@orbalt.test\r\nSubject: s\r\n\r\nbody\r\n",
        [&](std::uint64_t current, std::uint64_t maximum) {
            progress.emplace_back(current, maximum);
        },
        [&](foundation::Result<void> r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    ASSERT_TRUE(result->ok()) << result->error().message;
    const std::string received = server.received();
    for (const char* rcpt : { "RCPT TO:<alice@orbalt.test>", "RCPT TO:<carol@orbalt.test>",
             "RCPT TO:<dave@orbalt.test>" })
        EXPECT_NE(received.find(rcpt), std::string::npos) << rcpt;
    EXPECT_NE(received.find("MAIL FROM:<bob@orbalt.test>"), std::string::npos);
    EXPECT_EQ(server.lastData(),
        "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nCc: carol@orbalt.test\r\nSubject: "
        "s\r\n\r\nbody\r\n");
}

}  // namespace
}  // namespace mail
