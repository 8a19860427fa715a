/*
 * Checks a real Dovecot from two sides: the helpers of DovecotServer change and read mailboxes,
 * while RawMailClient talks IMAP and LMTP to the same server to confirm what a client sees. An
 * IMAP session goes through openImap(), which leaves TLS on, then login(), then commands whose
 * answers listLines() and capabilityLine() pick apart. The DovecotServerTest and DovecotLoginTest
 * cases share one running server per variant, so mail, folders and passwords outlast a test; they
 * compare with a state read beforehand, or put things back. The DovecotServerLifeTest cases stop,
 * kill or move a server and therefore each build their own.
 */
#include "tests/support/DovecotServer.h"

#include "tests/support/LoopbackSocket.h"
#include "tests/support/RawMailClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

using Variant = DovecotServer::Variant;

// Hands out the shared server of a variant by reference, so callers need no null check. The price
// is that a server that did not start ends the whole test program here, not just the calling test.
DovecotServer& server(Variant variant = Variant::Full)
{
    DovecotServer* shared = DovecotServer::shared(variant);
    if (!shared) {
        // Recorded before the abort, since nothing after it would run to say why the server is
        // missing.
        ADD_FAILURE() << "the test Dovecot did not start: "
                      << DovecotServer::sharedFailure(variant);
        std::abort();
    }
    return *shared;
}

// The two ways to TLS: from the first byte on, or by an upgrade of a connection begun in the
// clear.
enum class Port { Imaps, StartTls };

// Opens an IMAP connection of the given kind and reads the greeting; TLS is on when it returns.
bool openImap(RawMailClient& client, const DovecotServer& dovecot, Port port)
{
    // Here the greeting already comes inside TLS, so the handshake has to be done before the first
    // read.
    if (port == Port::Imaps) {
        if (!client.connectTls(dovecot.imapsPort()))
            return false;
        const auto greeting = client.readLine();
        // rfind with position 0 can match only at the start, so this is a "starts with" test that
        // does not search the rest of the line.
        return greeting && greeting->rfind("* OK", 0) == 0;
    }
    if (!client.connect(dovecot.starttlsPort()))
        return false;
    // On this port the greeting comes in the clear and must be read before STARTTLS is sent, or it
    // would be taken for part of that command's answer. The server sends no second greeting after
    // the handshake, so nothing is read after startTls().
    const auto greeting = client.readLine();
    if (!greeting || greeting->rfind("* OK", 0) != 0)
        return false;
    const auto answer = client.imapCommand("s1", "STARTTLS");
    // The tagged line closes an IMAP answer, hence back(). The handshake starts only after "s1
    // OK"; after a NO or BAD the server would still be speaking plain text.
    return answer && answer->back().rfind("s1 OK", 0) == 0 && client.startTls();
}

// Puts the user's address and the password into quoted strings without escaping, so neither may
// hold a double quote or a backslash. The answer is false for a refused login as well as for a
// command that got no answer.
bool login(RawMailClient& client, const std::string& user, const std::string& password)
{
    const auto answer = client.imapCommand(
        "l1", "LOGIN \"" + DovecotServer::address(user) + "\" \"" + password + "\"");
    return answer && answer->back().rfind("l1 OK", 0) == 0;
}

// LIST "" "*" as "name" or "name \\Noselect" per folder (other attributes, such as
// \\UnMarked, change with what the tests before did).
std::set<std::string> listLines(RawMailClient& client)
{
    // A set, because the order in which folders are listed does not matter to the tests. It stays
    // empty when the command gets no answer.
    std::set<std::string> found;
    const auto answer = client.imapCommand("t2", "LIST \"\" \"*\"");
    if (!answer)
        return found;
    for (const std::string& line : *answer) {
        if (line.rfind("* LIST (", 0) != 0)
            continue;
        // For * LIST (\HasNoChildren) "/" INBOX the bracket closes at 22, the separator is found
        // at 24, and the name starts 4 characters further on, at 28. Searching from the bracket
        // keeps the attributes out of it. A name that the server sent in quotes keeps them.
        const std::size_t close = line.find(')');
        const std::size_t nameAt = line.find("\"/\" ", close);
        if (close == std::string::npos || nameAt == std::string::npos)
            continue;
        const bool noselect = line.substr(0, close).find("\\Noselect") != std::string::npos;
        found.insert(line.substr(nameAt + 4) + (noselect ? " \\Noselect" : ""));
    }
    return found;
}

// Returns the untagged capability line with a space added, so that the last word also has one on
// both sides. Callers can then look for " MOVE " as a whole word, wherever it stands. The result
// is empty when there is no such line.
std::string capabilityLine(RawMailClient& client)
{
    const auto answer = client.imapCommand("c1", "CAPABILITY");
    if (!answer)
        return {};
    for (const std::string& line : *answer)
        if (line.rfind("* CAPABILITY ", 0) == 0)
            return line + " ";
    return {};
}

// Polls doveadm until `count` is reached (the server notices a closed connection a moment
// later), then returns the settled value.
int connectionsSettled(const DovecotServer& dovecot, const std::string& user, int count)
{
    // At most 100 pauses of 50 ms, so about 5 s plus the time of the queries. When the count is
    // not reached, the caller gets the number found at the end and its check shows that.
    for (int i = 0; i < 100 && dovecot.connectionCount(user) != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return dovecot.connectionCount(user);
}

// One user with the folders expected for them, in the form listLines() builds: quotes kept, and "
// \Noselect" added where it applies.
struct FolderCase {
    const char* user;
    std::set<std::string> lines;  // LIST "" "*" as Dovecot answers it
};

// Each parameter pairs a port with a user, so the same login and listing is run for every
// combination.
class DovecotLoginTest : public testing::TestWithParam<std::tuple<Port, FolderCase>> { };

TEST_P(DovecotLoginTest, LogsInOverTlsAndListsTheUsersFolders)
{
    const auto& [port, folders] = GetParam();
    DovecotServer& dovecot = server();
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(openImap(client, dovecot, port)) << client.tlsError();
    ASSERT_TRUE(login(client, folders.user, DovecotServer::kPassword));
    EXPECT_EQ(listLines(client), folders.lines);
}

// Names as they travel over IMAP, in modified UTF-7: 已发送 is 5DF2 53D1 9001, six bytes that give
// XfJT0ZAB in base64, set between & and -. Other tests compare with this list too, so a test that
// leaves a folder behind in alice's mailbox on the shared server breaks them; those that create
// folders use carol or dave.
const FolderCase kAlice { "alice",
    {
        "INBOX",
        "&XfJT0ZAB-",  // 已发送
        "&g0l6P3ux-",  // 草稿箱
        "&XfJSIJZk-",  // 已删除
        "Junk",
        "Projects \\Noselect",
        "Projects/2026",
    } };
// Names with a space come back in quotes, which are part of the text compared. Archive is only the
// parent of Archive/2025 and cannot be selected itself.
const FolderCase kBob { "bob",
    {
        "INBOX",
        "\"Sent Messages\"",
        "Drafts",
        "\"Deleted Messages\"",
        "Archive \\Noselect",
        "Archive/2025",
    } };

// Two ports by two users give four tests, named like Imaps_alice and StartTls_bob. GoogleTest
// wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PortsAndUsers, DovecotLoginTest,
    testing::Combine(testing::Values(Port::Imaps, Port::StartTls), testing::Values(kAlice, kBob)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Port::Imaps ? "Imaps_" : "StartTls_")
            + std::get<1>(info.param).user;
    });

TEST(DovecotServerTest, StartTlsPortOffersStartTlsOnlyInTheClear)
{
    // Dovecot counts a connection from its own address as secured, so on loopback it would
    // take a LOGIN in the clear too; keeping credentials inside TLS is the client's part.
    DovecotServer& dovecot = server();
    // Goes through the upgrade step by step instead of calling openImap(), because the
    // capabilities have to be read before TLS as well as after it.
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(client.connect(dovecot.starttlsPort()));
    ASSERT_TRUE(client.readLine());
    EXPECT_NE(capabilityLine(client).find(" STARTTLS "), std::string::npos);
    const auto answer = client.imapCommand("s1", "STARTTLS");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->back().rfind("s1 OK", 0), 0u) << answer->back();
    ASSERT_TRUE(client.startTls()) << client.tlsError();
    const std::string capabilities = capabilityLine(client);
    EXPECT_EQ(capabilities.find(" STARTTLS "), std::string::npos) << capabilities;
    // Also shows that a capability line was read at all: the check for a missing STARTTLS would
    // pass on an empty string too.
    EXPECT_NE(capabilities.find(" AUTH=PLAIN "), std::string::npos) << capabilities;
    EXPECT_TRUE(login(client, "alice", DovecotServer::kPassword));
}

TEST(DovecotServerTest, WrongAndChangedPasswordsAreRefused)
{
    DovecotServer& dovecot = server();
    {
        RawMailClient client(dovecot.caFile());
        ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
        EXPECT_FALSE(login(client, "carol", "not-the-password"));
    }
    // From here on the old password must fail and the new one work. Each try in the loop gets a
    // connection of its own, so the refused login cannot affect the accepted one.
    ASSERT_TRUE(dovecot.setPassword("carol", "changed-Pa55"));
    for (const auto& [password, accepted] : std::vector<std::pair<std::string, bool>> {
             { DovecotServer::kPassword, false }, { "changed-Pa55", true } }) {
        SCOPED_TRACE(password);
        RawMailClient client(dovecot.caFile());
        ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
        EXPECT_EQ(login(client, "carol", password), accepted);
    }
    // The server is shared, so the usual password is put back for whatever logs in as carol next.
    ASSERT_TRUE(dovecot.setPassword("carol", DovecotServer::kPassword));
    EXPECT_EQ(dovecot.password("carol"), DovecotServer::kPassword);
}

TEST(DovecotServerTest, VariantsDifferOnlyInUidPlusAndMove)
{
    for (Variant variant : { Variant::Full, Variant::NoUidPlusMove }) {
        SCOPED_TRACE(variant == Variant::Full ? "full" : "without UIDPLUS and MOVE");
        DovecotServer& dovecot = server(variant);
        RawMailClient client(dovecot.caFile());
        ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
        ASSERT_TRUE(login(client, "alice", DovecotServer::kPassword));
        const std::string capabilities = capabilityLine(client);
        const bool full = variant == Variant::Full;
        // Compares two booleans: the word must be there on the full variant and must be missing on
        // the other, so one line checks both directions.
        EXPECT_EQ(capabilities.find(" UIDPLUS ") != std::string::npos, full) << capabilities;
        EXPECT_EQ(capabilities.find(" MOVE ") != std::string::npos, full) << capabilities;
        for (const char* kept : { " IDLE ", " NAMESPACE ", " IMAP4rev1 ", " LITERAL+ " })
            EXPECT_NE(capabilities.find(kept), std::string::npos) << kept;
        // Same folders on both.
        EXPECT_EQ(listLines(client), kAlice.lines);
    }
}

TEST(DovecotServerTest, SavedMessageKeepsItsBytesAndFlagsBothWays)
{
    DovecotServer& dovecot = server();
    const std::string folder = "已发送";
    const std::string message
        = "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: saved\r\n\r\nbody line\r\n";
    // The folder may hold mail already, so the test remembers its UIDs and later expects one more,
    // instead of a fixed number.
    const auto before = dovecot.uids("alice", folder);
    ASSERT_TRUE(before);
    const auto uid = dovecot.saveMessage("alice", folder, message);
    ASSERT_TRUE(uid);
    const auto after = dovecot.uids("alice", folder);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), before->size() + 1);
    // A new message gets a higher UID than those before it in the folder, so it comes last.
    EXPECT_EQ(after->back(), *uid);
    // Maildir keeps LF line ends.
    EXPECT_EQ(dovecot.messageData("alice", folder, *uid),
        "From: bob@orbalt.test\nTo: alice@orbalt.test\nSubject: saved\n\nbody line\n");
    // An empty list means that the message is there without flags. A message that is not there
    // gives no value at all, as the last check of this test expects.
    EXPECT_EQ(dovecot.flags("alice", folder, *uid), std::vector<std::string> {});

    ASSERT_TRUE(dovecot.addFlags("alice", folder, *uid, "\\Seen $Forwarded"));
    // The lists are compared in order, and the expected ones are in byte order: $ (0x24) comes
    // before the backslash (0x5C), and \Flagged before \Seen.
    EXPECT_EQ(dovecot.flags("alice", folder, *uid),
        (std::vector<std::string> { "$Forwarded", "\\Seen" }));

    // What doveadm set, IMAP sees; what IMAP stores, doveadm sees.
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
    ASSERT_TRUE(login(client, "alice", DovecotServer::kPassword));
    // The same folder as in the helper calls, under its IMAP name. UID FETCH and UID STORE work
    // only on a selected folder.
    ASSERT_TRUE(client.imapCommand("t3", "SELECT &XfJT0ZAB-"));
    const auto fetched = client.imapCommand("t4", "UID FETCH " + std::to_string(*uid) + " FLAGS");
    ASSERT_TRUE(fetched);
    // At least the FETCH line and the closing tagged line; with the tagged line alone, front()
    // would not be the one with the flags.
    ASSERT_GE(fetched->size(), 2u);
    EXPECT_NE(fetched->front().find("$Forwarded"), std::string::npos) << fetched->front();
    EXPECT_NE(fetched->front().find("\\Seen"), std::string::npos) << fetched->front();
    const auto stored
        = client.imapCommand("t5", "UID STORE " + std::to_string(*uid) + " +FLAGS (\\Flagged)");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->back().rfind("t5 OK", 0), 0u) << stored->back();
    EXPECT_EQ(dovecot.flags("alice", folder, *uid),
        (std::vector<std::string> { "$Forwarded", "\\Flagged", "\\Seen" }));

    // Replacing drops the three flags set so far, the keyword $Forwarded included, and leaves just
    // the one given.
    ASSERT_TRUE(dovecot.replaceFlags("alice", folder, *uid, "\\Answered"));
    EXPECT_EQ(dovecot.flags("alice", folder, *uid), std::vector<std::string> { "\\Answered" });
    ASSERT_TRUE(dovecot.removeFlags("alice", folder, *uid, "\\Answered"));
    EXPECT_EQ(dovecot.flags("alice", folder, *uid), std::vector<std::string> {});

    ASSERT_TRUE(dovecot.expunge("alice", folder, *uid));
    // The whole list is compared, so this fails if the expunge took another message along or left
    // this one.
    EXPECT_EQ(dovecot.uids("alice", folder), before);
    EXPECT_FALSE(dovecot.flags("alice", folder, *uid));
}

TEST(DovecotServerTest, SavedMessagesComeInTheirOrderWithTheirBytes)
{
    DovecotServer& dovecot = server();
    // A plain name goes over IMAP, a UTF-8 one through doveadm.
    for (const std::string folder : { "Batch", "批量" }) {
        SCOPED_TRACE(folder);
        (void)dovecot.deleteFolder("carol", folder);
        // The delete above may fail, as the folder need not exist. Starting from a new folder is
        // what makes the count of exactly three below hold.
        ASSERT_TRUE(dovecot.createFolder("carol", folder));
        // The second body is a line reading {3}, which looks like the announcement of an IMAP
        // literal. It must be stored as plain text and must not upset the message after it.
        const std::vector<std::string> messages = { "Subject: one\r\n\r\nfirst\r\n",
            "Subject: two\r\n\r\n{3}\r\n\r\n", "Subject: three\r\n\r\nthird\r\n" };
        ASSERT_TRUE(dovecot.saveMessages("carol", folder, messages));
        const auto uids = dovecot.uids("carol", folder);
        ASSERT_TRUE(uids);
        // Has to be an ASSERT, because the lines below index the list up to 2.
        ASSERT_EQ(uids->size(), 3u);
        EXPECT_EQ(dovecot.messageData("carol", folder, (*uids)[0]), "Subject: one\n\nfirst\n");
        EXPECT_EQ(dovecot.messageData("carol", folder, (*uids)[1]), "Subject: two\n\n{3}\n\n");
        EXPECT_EQ(dovecot.messageData("carol", folder, (*uids)[2]), "Subject: three\n\nthird\n");
        EXPECT_TRUE(dovecot.deleteFolder("carol", folder));
    }
    // Saving must not create the missing folder and then succeed.
    EXPECT_FALSE(dovecot.saveMessages("carol", "No Such Folder", { "Subject: x\r\n\r\nx\r\n" }));
}

TEST(DovecotServerTest, HelpersFailOnWhatIsNotThere)
{
    DovecotServer& dovecot = server();
    // The optional itself must be empty. A folder that exists but holds no mail gives an empty
    // list instead, which would fail this check.
    EXPECT_FALSE(dovecot.uids("alice", "No Such Folder"));
    EXPECT_FALSE(dovecot.uidValidity("alice", "No Such Folder"));
    EXPECT_FALSE(dovecot.saveMessage("alice", "No Such Folder", "Subject: x\r\n\r\nx\r\n"));
    EXPECT_FALSE(dovecot.deleteFolder("alice", "No Such Folder"));
    // The folder exists here and only the UID does not, so the helpers must notice the missing
    // message and not report success for having changed nothing.
    EXPECT_FALSE(dovecot.flags("alice", "INBOX", 999999));
    EXPECT_FALSE(dovecot.addFlags("alice", "INBOX", 999999, "\\Seen"));
    EXPECT_FALSE(dovecot.expunge("alice", "INBOX", 999999));
    EXPECT_FALSE(dovecot.messageData("alice", "INBOX", 999999));
    EXPECT_FALSE(dovecot.setPassword("mallory", "x"));
}

// A test's cleanup: the folder goes with its messages, a folder that is not there is no error.
TEST(DovecotServerTest, RemovedFolderIsGoneWhetherOrNotItWasThere)
{
    DovecotServer& dovecot = server();
    for (const std::string folder : { "Leftover", "剩下的" }) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(dovecot.createFolder("carol", folder));
        ASSERT_TRUE(dovecot.saveMessage("carol", folder, "Subject: x\r\n\r\nx\r\n"));
        // removeFolder() answers with the text of an error, empty when all went well. Unlike
        // deleteFolder(), it also succeeds when the folder is already gone, which the second call
        // below checks.
        EXPECT_EQ(dovecot.removeFolder("carol", folder), "");
        const std::vector<std::string> left = dovecot.folders("carol");
        EXPECT_EQ(std::count(left.begin(), left.end(), folder), 0);
        // Proves that the listing worked: an empty list would pass the check above as well.
        EXPECT_NE(std::count(left.begin(), left.end(), "INBOX"), 0);
        EXPECT_EQ(dovecot.removeFolder("carol", folder), "");
    }
}

TEST(DovecotServerTest, RecreatedFolderIsEmptyWithANewUidValidity)
{
    DovecotServer& dovecot = server();
    const std::string folder = "Renumbered 文件夹";
    ASSERT_TRUE(dovecot.createFolder("dave", folder));
    ASSERT_TRUE(dovecot.saveMessage("dave", folder, "Subject: one\r\n\r\n1\r\n"));
    // Read before the folder is recreated, as the old value cannot be had afterwards.
    const auto before = dovecot.uidValidity("dave", folder);
    ASSERT_TRUE(before);

    ASSERT_TRUE(dovecot.recreateFolder("dave", folder));
    const auto after = dovecot.uidValidity("dave", folder);
    ASSERT_TRUE(after);
    // UIDs count only together with this value. Were it unchanged, a client could take a new
    // message for an old one with the same UID.
    EXPECT_NE(*after, *before);
    EXPECT_EQ(dovecot.uids("dave", folder), std::vector<std::uint32_t> {});

    // An IMAP client sees the new value at SELECT.
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
    ASSERT_TRUE(login(client, "dave", DovecotServer::kPassword));
    // 文件夹 is 6587 4EF6 5939, which gives ZYdO9lk5 between & and -. The space in the name calls for
    // the quotes.
    const auto selected = client.imapCommand("t6", "SELECT \"Renumbered &ZYdO9lk5-\"");
    ASSERT_TRUE(selected);
    const std::string expected = "[UIDVALIDITY " + std::to_string(*after) + "]";
    // The value comes in one of several untagged lines, whose place in the answer is not relied
    // on.
    EXPECT_TRUE(std::any_of(selected->begin(), selected->end(), [&](const std::string& line) {
        return line.find(expected) != std::string::npos;
    })) << selected->back();
    ASSERT_TRUE(dovecot.deleteFolder("dave", folder));
}

TEST(DovecotServerTest, WhoCountsOpenConnectionsPerUser)
{
    DovecotServer& dovecot = server();
    // Connections that earlier tests made as bob may still be winding down on the shared server;
    // counted in, they would spoil the 2 expected below.
    ASSERT_EQ(connectionsSettled(dovecot, "bob", 0), 0);
    {
        // Both clients live only in this block. Its end drops them, and the count must then fall
        // back to 0.
        RawMailClient first(dovecot.caFile()), second(dovecot.caFile());
        ASSERT_TRUE(openImap(first, dovecot, Port::Imaps));
        ASSERT_TRUE(openImap(second, dovecot, Port::StartTls));
        ASSERT_TRUE(login(first, "bob", DovecotServer::kPassword));
        ASSERT_TRUE(login(second, "bob", DovecotServer::kPassword));
        EXPECT_EQ(connectionsSettled(dovecot, "bob", 2), 2);
        EXPECT_EQ(dovecot.connectionCount("carol"), 0);
    }
    EXPECT_EQ(connectionsSettled(dovecot, "bob", 0), 0);
}

TEST(DovecotServerTest, LmtpDeliversIntoTheInbox)
{
    DovecotServer& dovecot = server();
    const auto before = dovecot.uids("carol", "INBOX");
    ASSERT_TRUE(before);
    RawMailClient lmtp(dovecot.caFile());
    ASSERT_TRUE(lmtp.connect(dovecot.lmtpPort()));
    // The server speaks first. Left unread, its greeting would pass for the reply to LHLO, and
    // each later code would be checked against the wrong command.
    ASSERT_TRUE(lmtp.smtpReply());
    // The order is that of the protocol. LMTP answers the message once per accepted recipient, so
    // with the unknown one refused a single 250 follows the lone dot; a second accepted recipient
    // would need another reply read before QUIT.
    const std::vector<std::pair<std::string, std::string>> steps {
        { "LHLO test.orbalt.test", "250" },
        { "MAIL FROM:<bob@orbalt.test>", "250" },
        { "RCPT TO:<carol@orbalt.test>", "250" },
        { "RCPT TO:<nobody@orbalt.test>", "550" },
        { "DATA", "354" },
        { "Subject: over lmtp\r\n\r\nhello carol\r\n.", "250" },
        { "QUIT", "221" },
    };
    for (const auto& [line, code] : steps) {
        SCOPED_TRACE(line);
        const auto reply = lmtp.smtpCommand(line);
        ASSERT_TRUE(reply);
        // A reply can run over several lines, as the one to LHLO does; its last line carries the
        // code too.
        EXPECT_EQ(reply->back().substr(0, 3), code) << reply->back();
    }
    const auto after = dovecot.uids("carol", "INBOX");
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), before->size() + 1);
    const auto data = dovecot.messageData("carol", "INBOX", after->back());
    ASSERT_TRUE(data);
    // Delivery puts header lines of its own into the message, so the text is searched for and not
    // compared as a whole. The line ends are LF, as in the saved messages.
    EXPECT_NE(data->find("Subject: over lmtp\n"), std::string::npos);
    EXPECT_NE(data->find("\nhello carol\n"), std::string::npos);
}

// Its own instance: these stop and kill the server under the shared one's tests.
TEST(DovecotServerLifeTest, KillDropsConnectionsAndRestartKeepsPortsAndMail)
{
    DovecotServer dovecot;
    ASSERT_TRUE(dovecot.setUp()) << dovecot.failure();
    // Kept to compare with after the kill and the restart: a client set up for these ports must
    // still find the server there.
    const auto ports
        = std::vector { dovecot.imapsPort(), dovecot.starttlsPort(), dovecot.lmtpPort() };
    const auto uid = dovecot.saveMessage("alice", "INBOX", "Subject: kept\r\n\r\nkept\r\n");
    ASSERT_TRUE(uid);

    // Logged in before the kill, so that there is an open connection whose end waitForClose() can
    // see.
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
    ASSERT_TRUE(login(client, "alice", DovecotServer::kPassword));
    dovecot.kill();
    EXPECT_FALSE(dovecot.isRunning());
    EXPECT_TRUE(client.waitForClose());
    // A cleanup that cannot reach the server says so instead of passing.
    EXPECT_NE(dovecot.removeFolder("alice", "Projects/2026"), "");
    for (std::uint16_t port : ports) {
        const int fd = connectToLoopback(port);
        EXPECT_LT(fd, 0) << port;
        if (fd >= 0)
            ::close(fd);
    }

    ASSERT_TRUE(dovecot.start()) << dovecot.failure();
    // The extra parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        (std::vector { dovecot.imapsPort(), dovecot.starttlsPort(), dovecot.lmtpPort() }), ports);
    RawMailClient again(dovecot.caFile());
    ASSERT_TRUE(openImap(again, dovecot, Port::StartTls));
    ASSERT_TRUE(login(again, "alice", DovecotServer::kPassword));
    EXPECT_EQ(listLines(again), kAlice.lines);
    // Exactly the one UID: the message outlived the kill, and was neither doubled nor renumbered.
    EXPECT_EQ(dovecot.uids("alice", "INBOX"), std::vector<std::uint32_t> { *uid });

    // This time the server is running when it is restarted, so the connection opened after the
    // kill has to drop in its turn.
    ASSERT_TRUE(dovecot.restart()) << dovecot.failure();
    EXPECT_TRUE(again.waitForClose());
    EXPECT_EQ(dovecot.imapsPort(), ports[0]);
    EXPECT_EQ(dovecot.uids("alice", "INBOX"), std::vector<std::uint32_t> { *uid });

    // Copied before tearDown(), so the check below does not depend on what directory() returns
    // afterwards.
    const std::string dir = dovecot.directory();
    dovecot.tearDown();
    EXPECT_FALSE(dovecot.isRunning());
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(DovecotServerLifeTest, FirstStartMovesToOtherPortsWhenOneIsTaken)
{
    DovecotServer dovecot;
    // Chooses the ports without listening on them yet, which leaves a gap in which the test can
    // take one.
    ASSERT_TRUE(dovecot.prepare()) << dovecot.failure();
    // Someone else listens on the port chosen for IMAP with TLS.
    const std::uint16_t taken = dovecot.imapsPort();
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(taken);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Must succeed, or the port would not be taken by this socket and the test would prove
    // nothing.
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(squatter, 4), 0);

    // The first start may pick new ports, as no client knows the old ones yet; later starts keep
    // theirs, as the test above checks.
    ASSERT_TRUE(dovecot.setUp()) << dovecot.failure();
    EXPECT_NE(dovecot.imapsPort(), taken);
    // A changed number is not enough: a login shows that the server really serves the port it now
    // reports.
    RawMailClient client(dovecot.caFile());
    ASSERT_TRUE(openImap(client, dovecot, Port::Imaps));
    EXPECT_TRUE(login(client, "bob", DovecotServer::kPassword));
    ::close(squatter);
}

}  // namespace
}  // namespace testsupport
