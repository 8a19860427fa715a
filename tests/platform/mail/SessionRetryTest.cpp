// What a dropped link costs: reads run once more on a fresh connection (a part continues from
// its last whole chunk), writes never run twice, and the next operation connects again. A
// folder the server refuses to select is read on a fresh login.
// Exactly-one deletion without UIDPLUS.
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/ScriptedSessionTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

using mailtest::certPath;
using mailtest::literal;
using mailtest::ScriptedMailServer;
using mailtest::settingsFor;

// Counts matches that do not overlap, as each search starts behind the previous match. The needle
// must not be empty: the position would then never move on and the loop would not end.
std::size_t count(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++n;
    return n;
}

// Adds nothing to its base and only gives these tests a suite name of their own. They judge the
// session mostly by two server counters: connections(), which shows every reconnect, and how often
// a command occurs in received(), which shows every repeat.
class SessionRetryTest : public mailtest::ScriptedSessionTest {
protected:
};

// Reading twice does no harm, so the session repeats the fetch by itself and the caller sees one
// successful answer.
TEST_F(SessionRetryTest, FetchCutByTheLinkRunsOnceMoreOnAFreshConnection)
{
    auto config = mailtest::serverConfig();
    for (int i = 1; i <= 10; ++i)
        config.fetchResponse += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(100 + i)
            + " FLAGS (\\Seen) RFC822.SIZE " + std::to_string(1000 + i) + ")\r\n";
    // Half the size falls among the rows, so the session already holds some messages when the link
    // drops. The second run must replace them: a list that kept them would have more than ten
    // entries.
    config.cutFetchAfterBytes = config.fetchResponse.size() / 2;
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));

    std::optional<foundation::Result<std::vector<ImapMessage>>> result;
    // Counted apart from the result, since a second callback would merely overwrite the first and
    // go unnoticed.
    int completions = 0;
    session.fetchMessagesByNumber(
        "INBOX", 1045, 1, UINT64_MAX, [&](foundation::Result<std::vector<ImapMessage>> r) {
            ++completions;
            result = std::move(r);
        });
    ASSERT_TRUE(waitFor(result));
    ASSERT_TRUE(result->ok()) << result->error().message;
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(server.connections(), 2);
    ASSERT_EQ(result->value().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(result->value()[i].sequenceNumber, i + 1);
        EXPECT_EQ(result->value()[i].uid, 101 + i);
        EXPECT_EQ(result->value()[i].size, 1001 + i);
        EXPECT_EQ(result->value()[i].flags, MessageFlagSeen);
        EXPECT_EQ(result->value()[i].uidValidity, 7u);
    }
    // The open upper end UINT64_MAX is sent as "*". BODY.PEEK matters too: a plain BODY fetch
    // would make the server mark every listed message as seen.
    EXPECT_NE(server.received().find("FETCH 1:* (UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER] "
                                     "RFC822.SIZE)"),
        std::string::npos);
}

TEST_F(SessionRetryTest, PartCutByTheLinkContinuesFromItsLastWholeChunk)
{
    auto config = mailtest::serverConfig();
    // 3158073 bytes: six whole chunks of 512 KB and a tail of 12345, so the last, short chunk is
    // tested as well.
    std::string data(3 * 1024 * 1024 + 12345, '\0');
    // A fixed seed gives the same data on every run. The bytes run from '!' to 'z' without a
    // simple repeating pattern, so a chunk that is lost, doubled or put in the wrong place makes
    // the comparison fail.
    std::uint32_t seed = 12345;
    for (char& c : data) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>('!' + (seed >> 16) % 90);
    }
    config.partData = data;
    // The part is declared as 7bit, so the bytes delivered are the bytes sent, with no decoding in
    // between. The declared size must be that of data, as it is also the maximum that progress
    // reports.
    config.structureResponse
        = "* 1 FETCH (UID 3 BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL "
          "\"7bit\" 5 1)(\"application\" \"octet-stream\" (\"name\" \"big.bin\") NIL NIL \"7bit\" "
        + std::to_string(data.size()) + ") \"mixed\"))\r\n";
    // Inside the third chunk of 512 KB.
    config.cutFetchAfterBytes = config.structureResponse.size() + 2 * 512 * 1024 + 300000;
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    std::optional<foundation::Result<std::string>> result;
    session.fetchMessageAttachment(
        "INBOX", 3, "2", Encoding::SevenBit,
        [&](std::uint64_t current, std::uint64_t maximum) {
            progress.emplace_back(current, maximum);
        },
        [&](foundation::Result<std::string> r) { result = std::move(r); });
    ASSERT_TRUE(waitFor(result));
    ASSERT_TRUE(result->ok()) << result->error().message;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings of 3 MB on a
    // failure.
    EXPECT_TRUE(result->value() == data);
    EXPECT_EQ(server.connections(), 2);
    // One cut costs at most the chunk it was in.
    EXPECT_LT(server.fetchBytesSent(), data.size() * 3 / 2);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, data.size());
    EXPECT_EQ(progress.back().second, data.size());
    // Progress must grow at each step across the reconnect too: starting over and reporting the
    // first chunks again would make it fall back.
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(SessionRetryTest, AFolderTheServerRefusesToSelectIsReadOnAFreshLogin)
{
    // The folder was removed and made again under the first login, which the server then
    // refuses it to for as long as that login lasts; a new login selects it.
    struct Case {
        // The answer to SELECT. NO leaves the connection open while BYE announces its end, and
        // both must lead to a new login.
        const char* refusal;
        bool urgent;
    };
    const Case cases[] = {
        { "NO Mailbox was deleted under us", false },
        { "NO Mailbox was deleted under us", true },
        { "BYE Mailbox was deleted under us", false },
        { "NO [NONEXISTENT] Mailbox doesn't exist: INBOX", true },
    };
    const std::string message = "From: a@orbalt.test\r\nSubject: new\r\n\r\nhello\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refusal) + (c.urgent ? ", urgent" : ""));
        auto config = mailtest::serverConfig();
        config.selectRefusal = c.refusal;
        // The empty section name stands for the whole message, so the fetch has to return exactly
        // this text.
        config.sections[""] = message;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        // The second fetch runs on the same session and shows that the new login is kept: it adds
        // neither a connection nor a SELECT.
        for (int fetch = 0; fetch < 2; ++fetch) {
            SCOPED_TRACE(fetch);
            std::optional<foundation::Result<std::string>> result;
            int completions = 0;
            session.fetchMessageByUid(
                "INBOX", 1, 7, c.urgent, [&](foundation::Result<std::string> r) {
                    ++completions;
                    result = std::move(r);
                });
            ASSERT_TRUE(waitFor(result));
            ASSERT_TRUE(result->ok()) << result->error().message;
            EXPECT_EQ(result->value(), message);
            EXPECT_EQ(completions, 1);
            // The refused login once, then the new one for this fetch and the next.
            EXPECT_EQ(server.connections(), 2);
            // One SELECT was refused and one accepted; the folder then stays selected for the next
            // fetch.
            EXPECT_EQ(count(server.received(), " SELECT INBOX\r\n"), 2u);
        }
    }
}

TEST_F(SessionRetryTest, AFolderRefusedOnEveryLoginCostsOneFreshLoginPerReadAndNonePerWrite)
{
    // A server that refuses the folder to every login: each read meets the refusal, logs in
    // afresh once and fails; a write fails at once, its command never sent. Nothing loops: the
    // logins counted after each completion are all there are.
    struct Step {
        const char* name;
        std::function<void(ImapSession&, Completion<void>)> start;
        int logins;  // this step's
        const char* neverSent;
    };
    // Wraps a completion that takes no value so that it accepts a result of any type, passing on
    // only success or the error. Steps with different results can then share one signature.
    const auto asVoid = [](Completion<void> done) {
        return [done](auto r) {
            done(r ? foundation::Result<void>() : foundation::Result<void>(r.error()));
        };
    };
    // The steps run in this order on one session. Reads cost two logins and writes one, so the
    // running total goes 2, 4, 6, 7, 8, 9.
    const Step steps[] = {
        { "folder info",
            [&](ImapSession& s, Completion<void> done) {
                s.folderInfo("INBOX", asVoid(std::move(done)));
            },
            2, "" },
        { "message",
            [&](ImapSession& s, Completion<void> done) {
                s.fetchMessageByUid("INBOX", 1, 7, false, asVoid(std::move(done)));
            },
            2, " UID FETCH " },
        { "part",
            [&](ImapSession& s, Completion<void> done) {
                s.fetchMessageAttachment(
                    "INBOX", 1, "2", Encoding::Base64, nullptr, asVoid(std::move(done)));
            },
            2, " UID FETCH " },
        { "flag store",
            [](ImapSession& s, Completion<void> done) {
                s.storeFlags("INBOX", 1, StoreFlagsKind::Add, MessageFlagSeen, std::move(done));
            },
            1, " UID STORE " },
        { "copy",
            [](ImapSession& s, Completion<void> done) {
                s.copyMessage("INBOX", 1, "Trash", std::move(done));
            },
            1, " UID COPY " },
        { "expunge",
            [](ImapSession& s, Completion<void> done) {
                s.expungeUid("INBOX", 1, std::move(done));
            },
            1, " UID EXPUNGE " },
    };
    for (const char* refusal : { "NO Mailbox was deleted under us", "BYE Mailbox is gone" }) {
        SCOPED_TRACE(refusal);
        auto config = mailtest::serverConfig();
        config.selectRefusal = refusal;
        config.selectRefusedOnEveryLogin = true;
        // The message is there to be read, so a read can only fail because of the refused SELECT.
        config.sections[""] = "From: a@orbalt.test\r\n\r\nx\r\n";
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        int logins = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::optional<foundation::Result<void>> result;
            int completions = 0;
            step.start(session, [&](foundation::Result<void> r) {
                ++completions;
                result = std::move(r);
            });
            ASSERT_TRUE(waitFor(result));
            EXPECT_FALSE(result->ok());
            EXPECT_EQ(completions, 1);
            logins += step.logins;
            // Compared with the sum over all steps so far, so a connection opened by an earlier
            // step after its completion would be noticed here too.
            EXPECT_EQ(server.connections(), logins);
            // Each login tries SELECT once; a second try on the same login would make this count
            // larger.
            EXPECT_EQ(static_cast<int>(count(server.received(), " SELECT INBOX\r\n")), logins);
            // Folder info has no later command to look for and leaves this empty, and count must
            // not be called with an empty needle.
            if (*step.neverSent)
                EXPECT_EQ(count(server.received(), step.neverSent), 0u);
        }
    }
}

TEST_F(SessionRetryTest, AServerThatSaysByeToEveryLoginIsNotCalledInALoop)
{
    // The server turns every connection away at its greeting: each read fails once, after one
    // connection, and nothing connects between reads.
    auto config = mailtest::serverConfig();
    // The BYE takes the place of the usual greeting, so the session is turned away before it can
    // log in.
    config.imapGreeting = "* BYE no logins today\r\n";
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    for (int read = 1; read <= 3; ++read) {
        SCOPED_TRACE(read);
        std::optional<foundation::Result<ImapFolderInfo>> info;
        int completions = 0;
        session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) {
            ++completions;
            info = std::move(r);
        });
        ASSERT_TRUE(waitFor(info));
        EXPECT_FALSE(info->ok());
        EXPECT_EQ(completions, 1);
        // One login a read: a refused login is not a dropped link to try again.
        EXPECT_EQ(server.connections(), read);
        // No read gets past the greeting, so no folder is ever selected.
        EXPECT_EQ(count(server.received(), " SELECT "), 0u);
    }
}

// When the link drops after a write was sent, the client cannot know whether the server carried it
// out. A repeat could append or copy a message twice, so the error goes to the caller.
TEST_F(SessionRetryTest, WritesCutByTheLinkFailOnceAndAreNotRepeated)
{
    struct Case {
        // Used twice: as the command at which the server cuts the link, and as the text counted in
        // what it received.
        const char* command;
        std::function<void(ImapSession&, Completion<void>)> start;
    };
    const Case cases[] = {
        { "UID STORE",
            [](ImapSession& s, Completion<void> done) {
                s.storeFlags("INBOX", 3, StoreFlagsKind::Add, MessageFlagSeen, std::move(done));
            } },
        { "UID COPY",
            [](ImapSession& s, Completion<void> done) {
                s.copyMessage("INBOX", 3, "Trash", std::move(done));
            } },
        { "UID EXPUNGE",
            [](ImapSession& s, Completion<void> done) {
                s.expungeUid("INBOX", 3, std::move(done));
            } },
        { "APPEND",
            [](ImapSession& s, Completion<void> done) {
                // Append delivers a number where the other writes deliver nothing, so its result
                // is reduced to success or error to fit the shared signature.
                s.appendMessage("Drafts", "From: a@orbalt.test\r\n\r\nx\r\n", MessageFlagDraft,
                    [done](foundation::Result<std::uint32_t> r) {
                        done(r ? foundation::Result<void>() : foundation::Result<void>(r.error()));
                    });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto config = mailtest::serverConfig();
        config.cutOnCommand = c.command;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        c.start(session, [&](foundation::Result<void> r) { result = r; });
        ASSERT_TRUE(waitFor(result));
        ASSERT_FALSE(result->ok());
        // The same code that the SMTP test below expects for its cut, so callers can tell a lost
        // link in the same way for both protocols.
        EXPECT_EQ(result->error().code, 1) << result->error().message;
        EXPECT_EQ(count(server.received(), std::string(" ") + c.command + " "), 1u);
        // The failed write does not reconnect by itself; the second connection appears only with
        // the folderInfo below.
        EXPECT_EQ(server.connections(), 1);

        // The next operation connects again.
        std::optional<foundation::Result<ImapFolderInfo>> info;
        session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { info = r; });
        ASSERT_TRUE(waitFor(info));
        ASSERT_TRUE(info->ok()) << info->error().message;
        EXPECT_EQ(info->value().uidValidity, 7u);
        EXPECT_EQ(info->value().uidNext, 4u);
        EXPECT_EQ(info->value().messageCount, 3);
        EXPECT_EQ(server.connections(), 2);
        // Counted again after the reconnect, to show that the new connection did not send the old
        // write once more.
        EXPECT_EQ(count(server.received(), std::string(" ") + c.command + " "), 1u);
    }
}

// A plain EXPUNGE removes every message flagged as deleted, not just ours. Without UIDPLUS the
// session first asks which ones are flagged, and expunges only if the answer is exactly our UID.
TEST_F(SessionRetryTest, WithoutUidplusExpungeOnlyWhenOurMessageIsTheOnlyDeletedOne)
{
    struct Case {
        // The UIDs the server lists as deleted, while the test wants 3 removed. "3" is ours alone
        // and is expunged; "2 3" would take 2 along; with an empty list or "2" ours is not
        // flagged, so nothing is sent.
        const char* deleted;
        bool expunged;
    };
    const Case cases[] = { { "3", true }, { "2 3", false }, { "", false }, { "2", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        auto config = mailtest::serverConfig();
        config.uidplus = false;
        config.searchResult = c.deleted;
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<foundation::Result<void>> result;
        session.expungeUid("INBOX", 3, [&](foundation::Result<void> r) { result = r; });
        ASSERT_TRUE(waitFor(result));
        // Holding back the EXPUNGE is no error: the caller gets success in all four cases.
        ASSERT_TRUE(result->ok()) << result->error().message;
        const std::string received = server.received();
        EXPECT_NE(received.find("UID SEARCH DELETED"), std::string::npos);
        EXPECT_EQ(received.find("UID EXPUNGE"), std::string::npos);
        // The space before and the line break after match only the plain command; a UID EXPUNGE
        // has its number before the line break.
        EXPECT_EQ(received.find(" EXPUNGE\r\n") != std::string::npos, c.expunged);
    }
}

// The cut comes at DATA, when sender and recipient have already been given. Sending again on a new
// connection could deliver the mail twice, so the session reports the error and leaves the
// decision to the caller.
TEST_F(SessionRetryTest, SmtpCutAtDataFailsOnceWithoutResending)
{
    auto config = mailtest::serverConfig();
    config.protocol = ScriptedMailServer::Protocol::Smtp;
    config.cutOnCommand = "DATA";
    ScriptedMailServer server(config);
    SmtpSession session(settingsFor(server));
    std::optional<foundation::Result<void>> result;
    session.sendMessage("From: alice@orbalt.test\r\nTo: bob@orbalt.test\r\n\r\nhi\r\n", nullptr,
        [&](foundation::Result<void> r) { result = r; });
    ASSERT_TRUE(waitFor(result));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, 1) << result->error().message;
    // The condition is never true, so the loop simply runs for the given time. A late resend would
    // connect in this span and be caught by the two counts below.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(count(server.received(), "MAIL FROM:"), 1u);
}

}  // namespace
}  // namespace mail
