// The engine's scenarios against Dovecot on loopback through the mail layer: accounts,
// reading, flags both ways, exactly-one deletion on both server variants, UIDVALIDITY resets
// and the life cycle.
#include "tests/app/UI/Mail_Nav/engine/MailEngineDovecotSupport.h"

#include "app/account/JTAccountNotifications.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/mail/ImapSession.h"
#include "testservers/proxy/FaultProxy.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using testsupport::DovecotServer;

// The engine calls name the account by this full address, while the `dovecot_` helpers take the
// bare user name "alice", so the two forms are not interchangeable below.
const std::string kAliceAddress = DovecotServer::address("alice");

// A missing optional counts as "flag not set", so a positive check needs both an answer from the
// server and the flag in it. The comparison is exact, so callers pass the IMAP spelling with its
// backslash, such as "\\Seen".
bool hasFlag(const std::optional<std::vector<std::string>>& flags, const std::string& flag)
{
    return flags && std::find(flags->begin(), flags->end(), flag) != flags->end();
}

// Account ---------------------------------------------------------------------------------

using DovecotAccountTest = DovecotEngineTest;

TEST_F(DovecotAccountTest, CheckStoresTheAccountWithTheSecretInTheKeychain)
{
    ASSERT_TRUE(signIn("alice"));
    // The whole list of notifications is compared, so a second post of the same name or any other
    // one during sign-in fails the test.
    EXPECT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountSuccess });
    auto list = JTMailAccountList::load("42", "12");
    ASSERT_TRUE(list);
    auto raw = foundation::FileManager::defaultManager().readText(list->filePath());
    ASSERT_TRUE(raw.ok());
    // The file is searched as raw text rather than parsed, so the password may not turn up under
    // any key of the account record.
    EXPECT_EQ(raw.value().find(dovecot_->password("alice")), std::string::npos);
    auto keychain = foundation::Keychain::shared();
    // The entry's account part is the two ids given to `JTMailAccountList::load` above, then the
    // address, joined by slashes. A missing secret becomes an empty string and fails the
    // comparison instead of dereferencing nothing.
    EXPECT_EQ(keychain->secret("orbalt.mail", "42/12/" + kAliceAddress).value_or(""),
        dovecot_->password("alice"));
    struct stat st { };
    ASSERT_EQ(::stat(keychain->path().c_str(), &st), 0);
    // The mask drops the file type bits of `st_mode` and keeps the nine permission bits: 0600 is
    // read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DovecotAccountTest, WrongPasswordIsCodeFiveAndStoresNothing)
{
    auto account = JTMailAccount::create(
        kAliceAddress, "wrong", "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
    // The return value says just that the check was started. The verdict on the password comes
    // later as a notification, which is why the next step waits.
    ASSERT_TRUE(engine_->loginAccount(*account));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    auto error = last(mailntf::kLoadAccountFail)
                     ->userInfo[mailntf::kUserInfoKey]
                     .objectAs<JTMailErrorBox>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value.code, 5);
    // Both stores are checked, since a rejected login must leave neither an account record nor a
    // secret that has no record.
    EXPECT_TRUE(engine_->getMailAccountArray().empty());
    EXPECT_TRUE(foundation::Keychain::shared()->accounts("orbalt.mail").empty());
}

TEST_F(DovecotAccountTest, FailedOpenKeepsTheRecord)
{
    ASSERT_TRUE(signIn("alice"));
    // Giving up the shared instance makes the next line obtain a new engine, which has to open
    // Alice from what is stored on disk and in the keychain rather than from a session left over
    // by `signIn`.
    JTMailCore2Manager::releaseShareInstance();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    // The password changed on the server: code 5, and the record stays.
    const std::string old = dovecot_->password("alice");
    ASSERT_TRUE(dovecot_->setPassword("alice", "changed-pw"));
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    // The old password goes back before the checks that could end the test, and the reopening at
    // the end depends on it: the keychain still holds this one.
    ASSERT_TRUE(dovecot_->setPassword("alice", old));
    EXPECT_EQ(engine_->getUserNameArray(), std::vector<std::string> { kAliceAddress });
    // And with the server down: code 1, the record stays; after a restart it opens again.
    dovecot_->stop();
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    // The result is kept and asserted after the restart. An ASSERT here would leave the function
    // with the server down.
    bool failed = waitForPost(mailntf::kLoadAccountFail);
    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(failed);
    auto error = last(mailntf::kLoadAccountFail)
                     ->userInfo[mailntf::kUserInfoKey]
                     .objectAs<JTMailErrorBox>();
    ASSERT_TRUE(error);
    // The code tells the two failures apart: 5 is a login the server refused, as in the wrong
    // password test, and 1 is a server that could not be reached.
    EXPECT_EQ(error->value.code, 1);
    EXPECT_EQ(engine_->getUserNameArray(), std::vector<std::string> { kAliceAddress });
    posted_.clear();
    // No new sign-in takes place: the kept record and the kept secret are enough to open the
    // account once the server is back.
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
}

TEST_F(DovecotAccountTest, OpeningBobClosesAlicesSession)
{
    ASSERT_TRUE(signIn("alice"));
    ASSERT_TRUE(signIn("bob"));
    // Signing in to a second account does not close the first one. It is `creatSession` for Bob,
    // below, that does.
    EXPECT_TRUE(engine_->hasSession(kAliceAddress));
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(DovecotServer::address("bob")));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    EXPECT_FALSE(engine_->hasSession(kAliceAddress));
    // The engine forgets the session at once, but the server notices the closed connection in its
    // own time, so its count is polled instead of read once.
    EXPECT_TRUE(waitFor([&] { return dovecot_->connectionCount("alice") == 0; }, 10));
}

// Read ------------------------------------------------------------------------------------

class DovecotReadTest : public DovecotEngineTest {
protected:
    // Needs the base fixture's server and engine first. The folder is filled before sign-in, and
    // the notifications of the sign-in are dropped, so a test starts with an empty `posted_`.
    void SetUp() override
    {
        DovecotEngineTest::SetUp();
        // Forty messages, saved once per server: each save is a doveadm run.
        auto present = dovecot_->uids("alice", "Read");
        // A folder that is absent or holds any number but 40 is built anew, so a run that broke
        // off half way, at 17 messages say, does not leave later tests with wrong sequence
        // numbers.
        if (!present || present->size() != 40) {
            freshFolder("alice", "Read");
            for (int i = 1; i <= 40; ++i)
                ASSERT_TRUE(dovecot_->saveMessage("alice", "Read", plainMessage(i)));
        }
        ASSERT_TRUE(signIn("alice"));
        posted_.clear();
    }
};

TEST_F(DovecotReadTest, FoldersLocalFirstThenTheServersSelectableOnes)
{
    engine_->loadAllFolder(kAliceAddress);
    // There is no wait before this check: the local list has to be posted from inside the call
    // itself, and the server's answer cannot have been handled yet. The list is empty because this
    // account has cached no folders so far.
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadLocalFolderSuccess });
    EXPECT_TRUE(unboxedList<mail::ImapFolder>(posted_[0].userInfo[mailntf::kUserInfoKey]).empty());
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    auto folders = unboxedList<mail::ImapFolder>(
        last(mailntf::kLoadAllFolderSuccess)->userInfo[mailntf::kUserInfoKey]);
    std::vector<std::string> paths;
    for (const auto& f : folders)
        paths.push_back(f.path);
    // Folders outside ASCII are compared in the encoded form the IMAP protocol uses for mailbox
    // names, which is also the form the engine takes as a path in its calls.
    for (const char* expected :
        { "INBOX", "&XfJT0ZAB-", "&g0l6P3ux-", "&XfJSIJZk-", "Junk", "Projects/2026", "Read" }) {
        EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
    }
    // "Projects" exists on the server just as the parent of "Projects/2026". It cannot be
    // selected, so listing it would offer a folder that fails on opening.
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "Projects"), paths.end()) << "\\Noselect";
    // The posted list was also written to the cache, equal in content and order, so the next local
    // answer would no longer be empty.
    EXPECT_EQ(engine_->databaseForTesting(kAliceAddress)->localFolders(), folders);
}

TEST_F(DovecotReadTest, PagesBySequenceNumber)
{
    struct Case {
        std::int64_t start;
        std::uint64_t count;
        std::uint32_t first;
        std::uint32_t last;
    };
    // `start` counts from zero and sequence numbers from one, so the page runs from start + 1 to
    // start + count: 25 and 10 give 26 to 35. A negative start is taken as 0, so -3 and 10 give 1
    // to 10. A count of 0 means up to the end, here 1 to 40.
    for (const Case& c : std::vector<Case> {
             { 0, 10, 1, 10 }, { 25, 10, 26, 35 }, { -3, 10, 1, 10 }, { 0, 0, 1, 40 } }) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.count));
        // Without this, the wait below would be satisfied at once by the page of the previous
        // case.
        posted_.clear();
        engine_->loadMessage(kAliceAddress, "Read", c.start, c.count);
        ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
        auto page = unboxedList<mail::ImapMessage>(
            last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
        // The bounds are inclusive, hence the + 1: 35 - 26 + 1 = 10. The check is an ASSERT
        // because `front()` and `back()` on an empty page are undefined.
        ASSERT_EQ(page.size(), c.last - c.first + 1);
        EXPECT_EQ(page.front().sequenceNumber, c.first);
        EXPECT_EQ(page.back().sequenceNumber, c.last);
        EXPECT_EQ(
            last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kFolderKey].string(), "Read");
    }
    // The pages above overlap, and messages 1 to 10 were fetched three times over. The cache still
    // holds one row for each message, 40 in all.
    EXPECT_EQ(engine_->loadLocalMessage(kAliceAddress, "Read", 100000, 100).size(), 40u);
    // The number before the limit is an upper bound on the UID, and 100000 lies above those in
    // this folder. A limit of 1 then yields the newest message, not the oldest.
    auto newest = engine_->loadLocalMessage(kAliceAddress, "Read", 100000, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].header.subject, "note 40");
}

TEST_F(DovecotReadTest, RichMessageBodiesAndAttachment)
{
    freshFolder("alice", "Rich");
    auto uid
        = dovecot_->saveMessage("alice", "Rich", richMessage(kAliceAddress, "rich1@orbalt.test"));
    ASSERT_TRUE(uid);
    engine_->loadMessage(kAliceAddress, "Rich", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 1u);
    // A copy, since this message goes on being used by later calls and callbacks of the test,
    // independent of the page it came from.
    const mail::ImapMessage message = page[0];
    EXPECT_EQ(message.header.subject, "测试邮件");
    ASSERT_TRUE(message.header.from);
    EXPECT_EQ(message.header.from->displayName, "张三");
    // The bound is one above the message's own UID, so with a limit of 1 this reads exactly the
    // row just fetched.
    auto cached = engine_->loadLocalMessage(kAliceAddress, "Rich", *uid + 1, 1);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].header.subject, "测试邮件");

    std::optional<std::string> html;
    std::optional<std::string> plain;
    std::optional<mail::MessageParser> parser;
    // Shared by the three callbacks. It counts answers rather than checking for values, so a
    // callback that is run twice shows up too.
    int answers = 0;
    // The three loads are issued back to back without waiting, so they overlap on the same
    // message. The test relies on no order among the answers, just on one for each.
    engine_->loadPlainTextBody(kAliceAddress, message, "Rich", [&](std::optional<std::string> t) {
        plain = t;
        ++answers;
    });
    engine_->loadMessageParser(
        kAliceAddress, message, "Rich", [&](const std::optional<mail::MessageParser>& p) {
            parser = std::move(p);
            ++answers;
        });
    engine_->loadHtmlBody(kAliceAddress, message, "Rich", [&](std::optional<std::string> t) {
        html = t;
        ++answers;
    });
    // The wait accepts more than three, so that a surplus answer is reported by the exact
    // comparison on the next line instead of by a timeout.
    ASSERT_TRUE(waitFor([&] { return answers >= 3; }));
    EXPECT_EQ(answers, 3);
    ASSERT_TRUE(html && plain && parser);
    EXPECT_NE(html->find("HTML"), std::string::npos);
    EXPECT_NE(html->find("cid:pic1@orbalt.test"), std::string::npos);
    EXPECT_NE(plain->find("Hello"), std::string::npos);
    EXPECT_EQ(parser->header().messageID, "rich1@orbalt.test");
    // The IMAP rendering and the parser's agree on the text. (The attachment lines do not yet:
    // a listed part's size is its encoded size, a parsed part's the decoded one.)
    auto text = [](const std::string& rendering, const std::string& cut) {
        // Keeps what stands before the first `cut`. If the marker is absent, `find` gives npos and
        // the whole rendering is kept, so a missing marker on one side makes the comparison fail
        // rather than pass.
        return rendering.substr(0, rendering.find(cut));
    };
    EXPECT_EQ(text(*html, "<hr/>"), text(parser->htmlBodyRendering(), "<hr/>"));
    EXPECT_EQ(text(*plain, " - "), text(parser->plainTextBodyRendering(true), " - "));
    // Makes sure the HTML comparison above really cut something off, and did not compare two
    // renderings that both lack the attachment section.
    EXPECT_NE(html->find("<hr/>"), std::string::npos);

    // Cached: answered again without the server, queued.
    answers = 0;
    engine_->loadHtmlBody(kAliceAddress, message, "Rich", [&](std::optional<std::string> t) {
        EXPECT_EQ(t, html);
        ++answers;
    });
    // The answer must not arrive from inside the call, even when the cache has it. Callers can
    // rely on the callback running later, after `loadHtmlBody` has returned, and `settle` then
    // lets it run.
    EXPECT_EQ(answers, 0);
    settle();
    EXPECT_EQ(answers, 1);

    // A header re-fetch keeps the bodies.
    posted_.clear();
    engine_->syncMessage(kAliceAddress, "Rich", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    // Read straight from the database, because `loadHtmlBody` could fetch a lost body again and so
    // hide that the sync had erased it.
    EXPECT_EQ(engine_->databaseForTesting(kAliceAddress)
                  ->body(mailcache::BodyKind::Html, "Rich", message.uid),
        html);

    // The hostile attachment name lands inside the account's attachment folder.
    auto attachments = message.attachments();
    // The count is asserted before index 1 is used. The second attachment is the one whose name is
    // hostile.
    ASSERT_EQ(attachments.size(), 2u);
    posted_.clear();
    engine_->loadAttachment(kAliceAddress, "Rich", message.uid, *attachments[1]);
    ASSERT_TRUE(waitForPost(mailntf::kAttachmentSuccess));
    auto path = engine_->getAttachment(kAliceAddress, "Rich", message.uid, *attachments[1]);
    ASSERT_TRUE(path);
    // The file lies one folder below "attachment", so its grandparent is compared. A name with
    // separators or ".." taken over as it stands would change the depth or the place and give
    // another grandparent.
    EXPECT_EQ(fs::path(*path).parent_path().parent_path(),
        fs::path(engine_->databaseForTesting(kAliceAddress)->directory()) / "attachment");
    auto bytes = foundation::FileManager::defaultManager().contents(*path);
    ASSERT_TRUE(bytes.ok());
    // The ten bytes are the decoded content, including the leading zero byte, so neither the
    // transfer encoding nor a cut at the first NUL may show in the file.
    EXPECT_EQ(bytes.value(), (foundation::Data { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // The notification names the attachment by UID and part id joined by an underscore: UID 1 and
    // part 3 would give "1_3".
    EXPECT_EQ(last(mailntf::kAttachmentSuccess)->userInfo[mailntf::kUserInfoKey].string(),
        std::to_string(message.uid) + "_" + attachments[1]->partID);
}

// The FETCH commands the mail layer sends while it lives, from its debug lines (written on the
// sessions' threads).
class FetchCommands {
public:
    // The old level is saved in the initialiser list, before the body changes it, so the
    // destructor can put it back.
    FetchCommands()
        : level_(foundation::logLevel())
    {
        foundation::setLogLevel(foundation::LogLevel::Debug);
        // The sink captures `this`, so the object must stay in place and alive for as long as the
        // sink is set. The destructor ends that.
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view, std::string_view line) {
                // A line that starts with "> " is one the client sent. Without that test the
                // server's own FETCH responses would be counted as commands.
                if (line.starts_with("> ") && line.find(" FETCH ") != std::string_view::npos) {
                    std::lock_guard lock(mutex_);
                    lines_.emplace_back(line);
                }
            });
    }
    ~FetchCommands()
    {
        // The sink goes first, while `lines_` and `mutex_` still exist, since a session thread may
        // log at any time. The level is restored after it.
        foundation::setLogSink(nullptr);
        foundation::setLogLevel(level_);
    }
    // A copy would restore the level and clear the sink a second time, while the installed sink
    // still pointed at the first object.
    FetchCommands(const FetchCommands&) = delete;
    FetchCommands& operator=(const FetchCommands&) = delete;
    // Those of `uid` (as "UID FETCH <uid> ").
    [[nodiscard]] std::size_t of(std::uint32_t uid) const
    {
        std::lock_guard lock(mutex_);
        // The space after the number keeps UID 1 from matching a command for UID 12.
        const std::string needle = "UID FETCH " + std::to_string(uid) + " ";
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(),
            [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
    }

private:
    foundation::LogLevel level_;
    // Mutable so that the const `of` can lock it. It guards `lines_`, which session threads fill
    // while the test thread counts.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A message of empty parts, a delimiter line after another, 1.7 MB of them: the server would
// parse the whole message for each part asked alone. Opened with a mail of its own size behind
// it, it costs one fetch, whatever the server makes of its structure, and the other mail loads.
TEST_F(DovecotReadTest, AMailOfManyEmptyPartsCostsOneFetchAndHoldsNoOtherBack)
{
    freshFolder("alice", "Parts");
    std::string run = "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: run\r\n"
                      "Message-ID: <run@orbalt.test>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Each delimiter line is five bytes, so the loop adds about 340,000 of them, each opening a
    // part with neither header nor content.
    while (run.size() < 1'700'000)
        run += "--b\r\n";
    run += "--b--\r\n";
    std::string other = "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nSubject: other\r\n"
                        "Message-ID: <other@orbalt.test>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n<p>the other mail</p>\r\n";
    // Padding brings this mail to at least 120,000 bytes, so that loading it is real work on the
    // connection and not a single small answer.
    while (other.size() < 120'000)
        other += "<p>filler filler filler filler filler filler filler filler</p>\r\n";
    // Both are saved in one call in this order, which gives `run` the lower sequence number. The
    // page is in sequence order, so it comes at index 0, and the subject check below confirms it.
    ASSERT_TRUE(dovecot_->saveMessages("alice", "Parts", { run, other }));
    engine_->loadMessage(kAliceAddress, "Parts", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 2u);
    const mail::ImapMessage& many = page[0];
    const mail::ImapMessage& single = page[1];
    ASSERT_EQ(many.header.subject, "run");
    // The premise of the test: if the server reported the message as a few parts, a fetch for each
    // part would be cheap and the single fetch below would prove little.
    EXPECT_GT(many.mainPart.textParts().size(), 8u) << "the server lists its parts";

    // Recording begins after the header page has been loaded, so just the commands caused by the
    // body loads below are collected.
    FetchCommands fetches;
    std::optional<std::string> manyHtml;
    std::optional<std::string> manyPlain;
    std::optional<std::string> otherHtml;
    // HTML and plain text of the big mail are asked for before either is answered, so the second
    // request has to join the first one's fetch. The other mail is asked for last, behind the
    // costly one.
    engine_->loadHtmlBody(
        kAliceAddress, many, "Parts", [&](std::optional<std::string> t) { manyHtml = t; });
    engine_->loadPlainTextBody(
        kAliceAddress, many, "Parts", [&](std::optional<std::string> t) { manyPlain = t; });
    engine_->loadHtmlBody(
        kAliceAddress, single, "Parts", [&](std::optional<std::string> t) { otherHtml = t; });
    ASSERT_TRUE(waitFor(
        [&] { return manyHtml.has_value() && manyPlain.has_value() && otherHtml.has_value(); }));
    // Its empty parts render as nothing; the other mail's text is there.
    EXPECT_EQ(*manyPlain, "");
    EXPECT_NE(otherHtml->find("<p>the other mail</p>"), std::string::npos);
    // One fetch of the whole message for both renderings; the other mail's text part alone.
    EXPECT_EQ(fetches.of(many.uid), 1u);
    // The count also covers the big mail's neighbour: overlapping loads must not make the engine
    // ask for the small mail twice.
    EXPECT_EQ(fetches.of(single.uid), 1u);
    EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);
    // The helper returns the failure text, so an empty string means the folder is gone. The large
    // mail is not left in Alice's mailbox for the tests that follow.
    EXPECT_EQ(dovecot_->removeFolder("alice", "Parts"), "");
}

// A message of CR line ends behind the CRLF line a relay put in front of it: the server finds no
// empty line of its own in it, and its list row still gives the sender, subject and date the
// message itself has.
TEST_F(DovecotReadTest, AMessageOfCrLinesBehindARelaysLineListsItsOwnHeader)
{
    freshFolder("alice", "Relayed");
    // The Received line alone ends in CRLF. The other header lines end in a bare CR, and the empty
    // line that closes the header is the "\r\r" before the text, so a parser that splits at CRLF
    // alone would see no header of the message itself.
    const std::string message
        = "Received: from relay.example.org by mx.example.org; Mon, 2 Mar 2020 09:00:05 +0000\r\n"
          "From: Li Ming <li.ming@example.org>\rTo: alice@orbalt.test\rSubject: Old notes\r"
          "Date: Mon, 2 Mar 2020 09:00:00 +0000\rMIME-Version: 1.0\r"
          "Content-Type: text/plain; charset=us-ascii\r\rhello there\rtwo lines\r\r\n";
    ASSERT_TRUE(dovecot_->saveMessage("alice", "Relayed", message));
    engine_->loadMessage(kAliceAddress, "Relayed", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 1u);
    ASSERT_TRUE(page[0].header.from);
    EXPECT_EQ(page[0].header.from->displayName, "Li Ming");
    EXPECT_EQ(page[0].header.from->mailbox, "li.ming@example.org");
    EXPECT_EQ(page[0].header.subject, "Old notes");
    // This is 2 March 2020, 09:00:00 UTC, from the Date line. The Received line is five seconds
    // later and would give 1583139605, so the value also shows which of the two lines was read.
    EXPECT_EQ(page[0].header.date, 1583139600);
    ASSERT_EQ(page[0].header.to.size(), 1u);
    EXPECT_EQ(page[0].header.to[0].mailbox, "alice@orbalt.test");
    EXPECT_EQ(dovecot_->removeFolder("alice", "Relayed"), "");
}

// Flags -----------------------------------------------------------------------------------

class DovecotFlagsTest : public DovecotEngineTest {
protected:
    void SetUp() override
    {
        DovecotEngineTest::SetUp();
        freshFolder("alice", "Flags");
        // IMAP UIDs start at 1, so 0 can stand for a failed save and the next line stops the
        // fixture there.
        uid_ = dovecot_->saveMessage("alice", "Flags", plainMessage(1)).value_or(0);
        ASSERT_NE(uid_, 0u);
        ASSERT_TRUE(signIn("alice"));
        posted_.clear();
        // Loads the folder's state and then its single message, as the app does on opening a
        // folder, so the tests start with the mail in the cache, not yet marked.
        engine_->loadFolderInfo(kAliceAddress, "Flags");
        ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));
        engine_->loadMessage(kAliceAddress, "Flags", 0, 0);
        ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
        auto page = unboxedList<mail::ImapMessage>(
            last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
        ASSERT_EQ(page.size(), 1u);
        // Held by shared pointer because `storeMessageFlags` changes the flags in the object
        // itself, and the tests look at that object afterwards.
        message_ = std::make_shared<mail::ImapMessage>(page[0]);
        posted_.clear();
    }
    // The UID of the folder's single mail. The tests use it to ask Dovecot directly, past the
    // engine and its cache.
    std::uint32_t uid_ = 0;
    JTMailCore2Manager::MessageRef message_;
};

TEST_F(DovecotFlagsTest, SeenFromTheAppShowsOnTheServer)
{
    // The argument before the flag chooses the direction: 0 adds the flag, 1 takes it away, as the
    // unread test further down does.
    engine_->storeMessageFlags(kAliceAddress, "Flags", message_, 0, mail::MessageFlagSeen);
    // Checked without a wait: the object carries the flag as soon as the call returns, before the
    // server has been told.
    EXPECT_TRUE(message_->flags & mail::MessageFlagSeen);
    ASSERT_TRUE(
        waitFor([&] { return hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"); }));
    EXPECT_EQ(names(), std::vector<std::string> { mailntf::kStoreFlagsSuccess });
}

// A mail read while the server does not answer: in the next run of the app, the account opened
// from its cache with the server down, the read stays on the row, and reaches the server once
// the account opens again.
TEST_F(DovecotFlagsTest, AReadMadeOfflineReachesTheServerWhenTheAccountReturns)
{
    // Ends the engine that signed in during SetUp. The one made next has no session, just the
    // files of the first, as after a restart of the app.
    JTMailCore2Manager::releaseShareInstance();
    settle();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    dovecot_->stop();
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    bool failed = waitForPost(mailntf::kLoadAccountFail);
    // The server has to run again before the ASSERT below can leave the test.
    if (!failed)
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(failed);
    // Confirms that the mark below is made without a session, so it can be kept in the cache but
    // not sent.
    ASSERT_FALSE(engine_->hasSession(kAliceAddress));
    auto offline = std::make_shared<mail::ImapMessage>(*message_);
    engine_->storeMessageFlags(kAliceAddress, "Flags", offline, 0, mail::MessageFlagSeen);
    settle();
    // The whole value is compared: the mail had no flags before, so Seen is the single bit
    // expected.
    EXPECT_EQ(engine_->messageFlags(kAliceAddress, "Flags", *offline), mail::MessageFlagSeen);
    // `last` gives a null pointer when no such notification was posted. A change that is kept for
    // later does not count as a failed one.
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);

    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    // The server is up but the account is not open yet. The flag still being absent here shows
    // that it is the reopening below that delivers it.
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"));
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(
        waitFor([&] { return hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"); }));
    // A separate wait, because Dovecot can show the flag before the engine has handled the answer
    // and removed its record of the change.
    ASSERT_TRUE(
        waitFor([&] { return engine_->databaseForTesting(kAliceAddress)->flagChanges().empty(); }));
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);
    // The next page of the folder agrees.
    engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    EXPECT_EQ(engine_->messageFlags(kAliceAddress, "Flags", *offline), mail::MessageFlagSeen);
}

// 标记未读 on a read mail while the link stalls, and the app ends before the STORE got through:
// the next start sends it, and the server and the list agree that the mail is unread.
TEST_F(DovecotFlagsTest, AnUnreadMadeWhileTheLinkStallsReachesTheServerAfterARestart)
{
    // The mail has to be read on the server first, otherwise marking it unread would change
    // nothing and the test would pass without a STORE.
    ASSERT_TRUE(dovecot_->addFlags("alice", "Flags", uid_, "\\Seen"));
    faultproxy::FaultProxy proxy("127.0.0.1", dovecot_->imapsPort());
    ASSERT_TRUE(proxy.start());
    // Set before the sign-in below, because the host is taken when a client is made. The clients
    // from SetUp connect to Dovecot directly and would not feel the stall.
    MailServiceSettings::current().imapHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("alice"));
    engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kSyncMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 1u);
    ASSERT_TRUE(page[0].flags & mail::MessageFlagSeen);
    auto message = std::make_shared<mail::ImapMessage>(page[0]);

    // The connection stays open but nothing gets through, so the STORE neither succeeds nor fails.
    // That is the state in which the app is taken to end.
    proxy.setMode(faultproxy::Mode::BlackHole);
    engine_->storeMessageFlags(kAliceAddress, "Flags", message, 1, mail::MessageFlagSeen);
    settle();
    EXPECT_EQ(message->flags & mail::MessageFlagSeen, 0);
    // The app ends here: the next start finds the files as they are now.
    const fs::path cache = engine_->databaseForTesting(kAliceAddress)->directory();
    const fs::path leftBehind = fs::path(home_.path()) / "left-behind";
    fs::create_directories(leftBehind);
    for (const auto& entry : fs::directory_iterator(cache)) {
        // The "-shm" file is SQLite's shared memory index, valid just for processes that have the
        // database open. SQLite rebuilds it from the "-wal" file, which is copied along with the
        // rest.
        if (!entry.path().string().ends_with("-shm"))
            fs::copy(
                entry.path(), leftBehind / entry.path().filename(), fs::copy_options::recursive);
    }
    // This process's own end: the stalled STORE is cut, and its engine goes.
    proxy.cutAll();
    proxy.setMode(faultproxy::Mode::Pass);
    // Other owners, such as operations under way, may keep the engine alive after both references
    // here are gone. The weak pointer shows when it has really ended and can no longer write to
    // the cache files.
    std::weak_ptr<JTMailCore2Manager> ended = engine_;
    JTMailCore2Manager::releaseShareInstance();
    engine_.reset();
    ASSERT_TRUE(waitFor([&] { return ended.expired(); }));
    // Whatever the old engine wrote while it was closing, such as the outcome of the cut STORE, is
    // thrown away. The next engine finds the state copied above.
    fs::remove_all(cache);
    fs::copy(leftBehind, cache, fs::copy_options::recursive);
    // The server still has the mail as read, so the STORE did not slip through before the restart,
    // and the change seen later comes from the new engine.
    EXPECT_TRUE(hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"));

    // The next start, with the server answering.
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    ASSERT_TRUE(
        waitFor([&] { return engine_->databaseForTesting(kAliceAddress)->flagChanges().empty(); }));
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"));
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);
    engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    page = unboxedList<mail::ImapMessage>(
        last(mailntf::kSyncMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].flags & mail::MessageFlagSeen, 0);
    // With -1 as the fallback all bits are set, Seen among them, so a mail the cache does not know
    // fails the check instead of passing as unread. A fallback of 0 would hide it.
    EXPECT_EQ(engine_->messageFlags(kAliceAddress, "Flags", *message).value_or(-1)
            & mail::MessageFlagSeen,
        0);
}

// A change kept while the server was away names its mail by a UID of the folder as it was: the
// folder rebuilt meanwhile (a new UIDVALIDITY, the UID now another mail's), it is not sent.
TEST_F(DovecotFlagsTest, AKeptChangeIsNotSentAfterTheFolderWasRebuilt)
{
    JTMailCore2Manager::releaseShareInstance();
    settle();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    dovecot_->stop();
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    bool failed = waitForPost(mailntf::kLoadAccountFail);
    if (!failed)
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(failed);
    auto offline = std::make_shared<mail::ImapMessage>(*message_);
    engine_->storeMessageFlags(kAliceAddress, "Flags", offline, 0, mail::MessageFlagFlagged);
    settle();
    // One change is on record, so the empty list further down means that it was dropped and not
    // that it was never kept.
    ASSERT_EQ(engine_->databaseForTesting(kAliceAddress)->flagChanges().size(), 1u);

    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(dovecot_->recreateFolder("alice", "Flags"));
    const auto other = dovecot_->saveMessage("alice", "Flags", plainMessage(2));
    // The premise: in the rebuilt folder the numbering starts again, and the first mail gets the
    // UID the kept change names. Without the same UID a wrongly sent STORE would hit nothing and
    // go unnoticed.
    ASSERT_EQ(other, uid_);
    ASSERT_NE(dovecot_->uidValidity("alice", "Flags"), message_->uidValidity);
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    // The record is removed although nothing is sent. A change for a folder that no longer exists
    // in that form could otherwise be tried again at each opening.
    ASSERT_TRUE(
        waitFor([&] { return engine_->databaseForTesting(kAliceAddress)->flagChanges().empty(); }));
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Flags", *other), "\\Flagged"));
}

// The link drops and the password changes on the server before a mail is marked read: the
// STORE's new connection is refused at its login, so the server never saw it. The mark stays
// on the mail and in the cache, and reaches the server at the next login that succeeds.
TEST_F(DovecotFlagsTest, AMarkWhoseLoginWasRefusedGoesWithTheNextLogin)
{
    faultproxy::FaultProxy proxy("127.0.0.1", dovecot_->imapsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().imapHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("alice"));
    const std::string password = dovecot_->password("alice");
    ASSERT_TRUE(dovecot_->setPassword("alice", "changed-pw"));
    // A connection that has already logged in is not affected by the new password. Cutting it
    // forces the next command to open a new one, and that login is what the server refuses.
    proxy.cutAll();
    // Writes go one after another on the session: the answer of one after the STORE comes once
    // the STORE's did. The first after the cut finds the link gone.
    std::optional<foundation::Result<std::uint32_t>> appended;
    // True when the append was answered and the answer was a failure. It serves as a barrier:
    // writes are answered in order, so once a later append has failed, the STORE queued before it
    // has had its outcome too.
    auto append = [&] {
        appended.reset();
        engine_->appendMessage(kAliceAddress, "Flags", plainMessage(9), 0,
            [&](foundation::Result<std::uint32_t> result) { appended = std::move(result); });
        return waitFor([&] { return appended.has_value(); }) && !appended->ok();
    };
    // This first append uses up the dead connection. The STORE after it then meets the refused
    // login rather than the cut link.
    ASSERT_TRUE(append());
    posted_.clear();
    engine_->storeMessageFlags(kAliceAddress, "Flags", message_, 0, mail::MessageFlagSeen);
    ASSERT_TRUE(append());
    // The append behind the STORE failed at the login, not in the network, which shows that the
    // new connection got as far as the password check.
    EXPECT_EQ(appended->error().code, static_cast<int>(mail::ErrorCode::Authentication));
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);
    EXPECT_EQ(message_->flags & mail::MessageFlagSeen, mail::MessageFlagSeen);
    ASSERT_EQ(engine_->databaseForTesting(kAliceAddress)->flagChanges().size(), 1u);
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"));

    ASSERT_TRUE(dovecot_->setPassword("alice", password));
    posted_.clear();
    // The stored secret matches the server again, so opening the account logs in and sends the
    // change that was kept. The test does not mark the mail a second time.
    ASSERT_TRUE(engine_->creatSession(kAliceAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    ASSERT_TRUE(
        waitFor([&] { return engine_->databaseForTesting(kAliceAddress)->flagChanges().empty(); }));
    EXPECT_TRUE(hasFlag(dovecot_->flags("alice", "Flags", uid_), "\\Seen"));
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);
    EXPECT_EQ(engine_->messageFlags(kAliceAddress, "Flags", *message_), mail::MessageFlagSeen);
}

TEST_F(DovecotFlagsTest, FlaggedOnTheServerShowsAfterTheNextSync)
{
    // Set directly on the server, as another mail client would do, while the cache still holds the
    // row without the flag.
    ASSERT_TRUE(dovecot_->addFlags("alice", "Flags", uid_, "\\Flagged"));
    engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    auto cached = engine_->loadLocalMessage(kAliceAddress, "Flags", uid_ + 1, 1);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_TRUE(cached[0].flags & mail::MessageFlagFlagged);
}

// A reply's send marks its source answered (and a forward's forwarded) while a header page of
// the folder is on its way: the page, answered by the server before the mark, neither takes the
// mark from the cache nor hands the list rows without it.
TEST_F(DovecotFlagsTest, AMarkOutlivesAPageFetchedBeforeIt)
{
    faultproxy::FaultProxy proxy("127.0.0.1", dovecot_->imapsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().imapHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("alice"));  // clients made now read through the proxy
    engine_->loadFolderInfo(kAliceAddress, "Flags");
    ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));
    posted_.clear();
    for (int flag : { mail::MessageFlagAnswered, mail::MessageFlagForwarded }) {
        SCOPED_TRACE(flag);
        // The page's answer is held once Dovecot has read the folder for it.
        proxy.holdAfterBytes(faultproxy::Direction::ToClient, 0);
        // With the hold at 0 bytes not even the start of the answer reaches the engine, so this
        // sync stays open until `releaseHold`.
        engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
        // Once the proxy is holding, Dovecot has already produced the page with the old flags.
        // Marking the mail earlier could let the server include the mark, and the test would not
        // show the race.
        ASSERT_TRUE(waitFor([&] { return proxy.isHolding(); }));
        engine_->storeMessageFlags(kAliceAddress, "Flags", message_, 0, flag);
        EXPECT_TRUE(message_->flags & flag);
        proxy.releaseHold();
        ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
        auto page = unboxedList<mail::ImapMessage>(
            last(mailntf::kSyncMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
        ASSERT_EQ(page.size(), 1u);
        // The row handed to the list is checked as well as the cache, since the page as it came
        // from the server lacks the flag in both cases.
        EXPECT_TRUE(page[0].flags & flag);
        EXPECT_TRUE(engine_->messageFlags(kAliceAddress, "Flags", *message_).value_or(0) & flag);
        // Answered is a system flag with a backslash, while forwarded is the keyword "$Forwarded".
        // Waiting for it here also keeps the first STORE from running into the second round of the
        // loop.
        ASSERT_TRUE(waitFor([&] {
            return hasFlag(dovecot_->flags("alice", "Flags", uid_),
                flag == mail::MessageFlagAnswered ? "\\Answered" : "$Forwarded");
        }));
        posted_.clear();
    }
    // Once the server holds the marks, a page fetched after them brings them.
    engine_->syncMessage(kAliceAddress, "Flags", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    // Both bits must be set together, so the round for Forwarded may not have replaced the
    // Answered mark of the round before.
    EXPECT_EQ(engine_->messageFlags(kAliceAddress, "Flags", *message_).value_or(0)
            & (mail::MessageFlagAnswered | mail::MessageFlagForwarded),
        mail::MessageFlagAnswered | mail::MessageFlagForwarded);
}

TEST_F(DovecotFlagsTest, DeletedAndDraftAreRefusedHere)
{
    // The values are the bits for \Deleted and \Draft. Deleting and drafting go through
    // `deleteMessage` and `replaceDraft`, not through this call.
    for (int flags : { 8, 16 })
        engine_->storeMessageFlags(kAliceAddress, "Flags", message_, 0, flags);
    settle();
    // The refusal is silent: there is neither a success nor a failure notification, and the
    // object's flags stay as they were.
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(message_->flags & (8 | 16), 0);
    auto flags = dovecot_->flags("alice", "Flags", uid_);
    EXPECT_FALSE(hasFlag(flags, "\\Deleted"));
    EXPECT_FALSE(hasFlag(flags, "\\Draft"));
}

TEST_F(DovecotFlagsTest, IdleEndsWhenAMessageArrives)
{
    bool ended = false;
    // The call gets the UID of the newest mail known so far. The callback runs when the idle ends,
    // which the message saved below, with a higher UID, brings about.
    engine_->idleOperation(kAliceAddress, "Flags", uid_, [&] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return dovecot_->connectionCount("alice") > 0; }, 10));
    ASSERT_TRUE(dovecot_->saveMessage("alice", "Flags", plainMessage(2)));
    EXPECT_TRUE(waitFor([&] { return ended; }));
}

// Exactly one deletion -----------------------------------------------------------------------

class DovecotDeletionTest : public DovecotEngineTest,
                            public testing::WithParamInterface<DovecotServer::Variant> {
protected:
    // Hands the test parameter to the base fixture, so each instance runs against a Dovecot of its
    // own variant.
    Variant variant() const override { return GetParam(); }
};

TEST_P(DovecotDeletionTest, OnlyTheNamedMessageGoes)
{
    freshFolder("alice", "Exact");
    freshFolder("alice", "Bin");
    std::vector<std::uint32_t> uids;
    for (int i = 1; i <= 3; ++i)
        uids.push_back(dovecot_->saveMessage("alice", "Exact", plainMessage(i)).value_or(0));
    ASSERT_TRUE(signIn("alice"));
    engine_->loadMessage(kAliceAddress, "Exact", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 3u);
    // Another client marks the second without expunging.
    ASSERT_TRUE(dovecot_->addFlags("alice", "Exact", uids[1], "\\Deleted"));

    // Deletes the third mail: it is copied to "Bin", marked with flag 8, which is \Deleted, and
    // then expunged where the server can expunge a single UID. The second mail, already marked by
    // another client, is the one at risk.
    engine_->deleteMessage(kAliceAddress, "Exact", page[2], 8, std::string("Bin"));
    // The cache row goes once the server step is done.
    ASSERT_TRUE(waitFor(
        [&] { return engine_->loadLocalMessage(kAliceAddress, "Exact", 100000, 10).size() == 2; }));
    EXPECT_EQ(dovecot_->uids("alice", "Bin").value().size(), 1u);
    EXPECT_TRUE(hasFlag(dovecot_->flags("alice", "Exact", uids[1]), "\\Deleted"));
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Exact", uids[0]), "\\Deleted"));
    // With UIDPLUS the expunge can name the third UID, so the second mail stays although it is
    // marked as well.
    if (GetParam() == DovecotServer::Variant::Full) {
        EXPECT_EQ(dovecot_->uids("alice", "Exact").value(),
            (std::vector<std::uint32_t> { uids[0], uids[1] }));
    } else {
        // Without UIDPLUS an EXPUNGE would take the second too: the third stays flagged, and
        // the app no longer lists it.
        EXPECT_EQ(dovecot_->uids("alice", "Exact").value(), uids);
        EXPECT_TRUE(hasFlag(dovecot_->flags("alice", "Exact", uids[2]), "\\Deleted"));
    }
    // A later sync lists neither flagged message.
    posted_.clear();
    engine_->syncMessage(kAliceAddress, "Exact", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess));
    auto listed = unboxedList<mail::ImapMessage>(
        last(mailntf::kSyncMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    // The server holds two mails in one variant and three in the other, but just the first is
    // without \Deleted, so both variants end with the same list of one.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].uid, uids[0]);

    // A copy to a trash that no longer exists stops the chain: the message stays.
    posted_.clear();
    // The copy comes first in the chain, so its failure must leave the mail without the \Deleted
    // mark, still on the server and still in the cache. The checks below look at all three.
    engine_->deleteMessage(kAliceAddress, "Exact", page[0], 8, std::string("NoSuchTrash"));
    ASSERT_TRUE(waitForPost(mailntf::kDeleteMessageFail));
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Exact", uids[0]), "\\Deleted"));
    auto left = dovecot_->uids("alice", "Exact").value();
    EXPECT_NE(std::find(left.begin(), left.end(), uids[0]), left.end());
    EXPECT_EQ(engine_->loadLocalMessage(kAliceAddress, "Exact", uids[0] + 1, 1).size(), 1u);
    EXPECT_EQ(last(mailntf::kDeleteMessageFail)->userInfo[mailntf::kFolderKey].string(), "Exact");
}

// The empty prefix and the name function give test names ending in "/UidPlus" and "/NoUidPlus",
// which can be used in a filter.
INSTANTIATE_TEST_SUITE_P(, DovecotDeletionTest,
    testing::Values(DovecotServer::Variant::Full, DovecotServer::Variant::NoUidPlusMove),
    [](const auto& info) {
        return info.param == DovecotServer::Variant::Full ? std::string("UidPlus")
                                                          : std::string("NoUidPlus");
    });

// UIDVALIDITY ---------------------------------------------------------------------------------

TEST_F(DovecotEngineTest, RecreatedFolderResetsItsCacheAndRefusesOldMessages)
{
    freshFolder("alice", "Renum");
    ASSERT_TRUE(
        dovecot_->saveMessage("alice", "Renum", richMessage(kAliceAddress, "renum@orbalt.test")));
    ASSERT_TRUE(signIn("alice"));
    engine_->loadFolderInfo(kAliceAddress, "Renum");
    ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));
    // On first contact there is no earlier UIDVALIDITY to differ from, so nothing is reset.
    EXPECT_FALSE(
        last(mailntf::kLoadFolderInfoSuccess)->userInfo[mailntf::kCacheResetKey].boolValue());
    engine_->loadMessage(kAliceAddress, "Renum", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto old = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])
                   .at(0);
    int answered = 0;
    engine_->loadHtmlBody(
        kAliceAddress, old, "Renum", [&](std::optional<std::string>) { ++answered; });
    auto parts = old.attachments();
    ASSERT_FALSE(parts.empty());
    engine_->loadAttachment(kAliceAddress, "Renum", old.uid, *parts[0]);
    // Both the HTML body and the attachment file have to be stored before the folder is recreated,
    // or the checks that they were removed would pass for want of anything to remove.
    ASSERT_TRUE(
        waitFor([&] { return answered == 1 && postCount(mailntf::kAttachmentSuccess) == 1; }));
    auto file = engine_->getAttachment(kAliceAddress, "Renum", old.uid, *parts[0]);
    ASSERT_TRUE(file);

    ASSERT_TRUE(dovecot_->recreateFolder("alice", "Renum"));
    auto fresh = dovecot_->saveMessage("alice", "Renum", plainMessage(7));
    ASSERT_TRUE(fresh);
    posted_.clear();
    engine_->loadFolderInfo(kAliceAddress, "Renum");
    ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));
    // The reset is reported along with the folder info, so whoever shows the list learns that its
    // rows and UIDs no longer hold.
    EXPECT_TRUE(
        last(mailntf::kLoadFolderInfoSuccess)->userInfo[mailntf::kCacheResetKey].boolValue());
    auto* store = engine_->databaseForTesting(kAliceAddress);
    // 0 means that no message of the folder is cached, and as a lower bound it makes the next load
    // start from the beginning. The body and the file on disk are gone with the rows.
    EXPECT_EQ(store->localMaxUid("Renum"), 0u);
    EXPECT_FALSE(store->body(mailcache::BodyKind::Html, "Renum", old.uid));
    EXPECT_FALSE(fs::exists(*file));

    engine_->loadMessage(kAliceAddress, "Renum", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto now = engine_->loadLocalMessage(kAliceAddress, "Renum", 100000, 10);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].header.subject, "note 7");

    // The old message's UID may name the new message now: nothing reaches the server.
    auto stale = std::make_shared<mail::ImapMessage>(old);
    posted_.clear();
    engine_->storeMessageFlags(kAliceAddress, "Renum", stale, 0, mail::MessageFlagFlagged);
    engine_->deleteMessage(kAliceAddress, "Renum", old, 8, std::nullopt);
    // The delete was issued second, so by the time its failure is posted the refusal of the flag
    // change has been posted too, and the next line can count it without a wait.
    ASSERT_TRUE(waitForPost(mailntf::kDeleteMessageFail));
    EXPECT_EQ(postCount(mailntf::kStoreFlagsFail), 1u);
    EXPECT_FALSE(hasFlag(dovecot_->flags("alice", "Renum", *fresh), "\\Flagged"));
    EXPECT_EQ(dovecot_->uids("alice", "Renum").value().size(), 1u);
}

// Drafts ----------------------------------------------------------------------------------

TEST_F(DovecotEngineTest, ReplacedDraftLeavesOneDraft)
{
    freshFolder("alice", "DraftBox");
    auto oldUid = dovecot_->saveMessage("alice", "DraftBox", plainMessage(1));
    ASSERT_TRUE(oldUid);
    ASSERT_TRUE(signIn("alice"));
    engine_->loadMessage(kAliceAddress, "DraftBox", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto old = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])
                   .at(0);
    std::optional<bool> appended;
    engine_->replaceDraft(kAliceAddress, "DraftBox", plainMessage(2), old,
        [&](foundation::Result<std::uint32_t> r) { appended = r.ok(); });
    // The new draft is appended before the old one is removed, so for a while there may be two,
    // and at no time none. Polling goes on until the append has answered, one draft is left and it
    // is not the old one. The size is tested before `front()`.
    ASSERT_TRUE(waitFor([&] {
        auto left = dovecot_->uids("alice", "DraftBox");
        return appended && left && left->size() == 1 && left->front() != *oldUid;
    }));
    EXPECT_TRUE(*appended);
    auto left = dovecot_->uids("alice", "DraftBox").value();
    // The old draft was saved without flags by the helper, so \Draft here comes from the engine's
    // append.
    EXPECT_TRUE(hasFlag(dovecot_->flags("alice", "DraftBox", left[0]), "\\Draft"));
    EXPECT_EQ(postCount(mailntf::kDeleteMessageSuccess), 1u);

    // Appending to a folder that is not there fails: the old draft stays.
    posted_.clear();
    appended.reset();
    engine_->replaceDraft(kAliceAddress, "NoSuchDrafts", plainMessage(3), old,
        [&](foundation::Result<std::uint32_t> r) { appended = r.ok(); });
    ASSERT_TRUE(waitFor([&] { return appended.has_value(); }));
    EXPECT_FALSE(*appended);
    // The failed append ends the chain before the delete step, so there is no delete notification,
    // and the draft in "DraftBox" is still the one listed before.
    EXPECT_EQ(postCount(mailntf::kDeleteMessageSuccess), 0u);
    EXPECT_EQ(dovecot_->uids("alice", "DraftBox").value(), left);
}

// Faults ----------------------------------------------------------------------------------

TEST_F(DovecotReadTest, KilledServerFailsWithTheCacheIntactAndTheNextOperationReconnects)
{
    engine_->loadMessage(kAliceAddress, "Read", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    ASSERT_EQ(engine_->loadLocalMessage(kAliceAddress, "Read", 100000, 100).size(), 40u);
    // All 40 rows are cached by now, so a later loss could be blamed on the failed operations
    // alone.
    dovecot_->kill();
    posted_.clear();
    engine_->loadMessage(kAliceAddress, "Read", 0, 10);
    engine_->loadFolderInfo(kAliceAddress, "Read");
    // Each operation must report its failure exactly once. A repeated post would make the count 2,
    // and the wait would run out.
    bool failed = waitFor([&] {
        return postCount(mailntf::kFetchMessageFail) == 1
            && postCount(mailntf::kLoadFolderInfoFail) == 1;
    });
    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(failed);
    EXPECT_EQ(engine_->loadLocalMessage(kAliceAddress, "Read", 100000, 100).size(), 40u);
    posted_.clear();
    // No `creatSession` in between: the session that failed opens a new connection by itself when
    // the next operation needs one.
    engine_->loadMessage(kAliceAddress, "Read", 0, 10);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    EXPECT_EQ(unboxedList<mail::ImapMessage>(
                  last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey])
                  .size(),
        10u);
}

// Life cycle --------------------------------------------------------------------------------

TEST_F(DovecotEngineTest, SignInAndOutCyclesLeaveNoConnectionBehind)
{
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Fetched anew in each round, because the notification at the end of the round before
        // signed the user out and the engine held until then belongs to that login.
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        ASSERT_TRUE(signIn("alice"));
        engine_->loadAllFolder(kAliceAddress);
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
        const std::string dir = engine_->mailCacheDir();
        // The checks follow without a wait, so signing out on an expired token has to remove the
        // cache folder and the account records before `post` returns.
        foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
        EXPECT_FALSE(fs::exists(fs::path(dir) / kAliceAddress));
        EXPECT_TRUE(JTMailAccountList::load("42", "12")->accounts().empty());
    }
    // Drops the test's own reference to the last engine, which could otherwise keep its sessions
    // alive. The server then has to see all ten rounds' connections closed.
    engine_.reset();
    EXPECT_TRUE(waitFor([&] { return dovecot_->connectionCount("alice") == 0; }, 15));
    // Every session's own thread has ended too (the count only falls once nothing runs).
    EXPECT_TRUE(waitFor([&] { return mail::liveSessionThreads() == 0; }, 15));
}

}  // namespace
}  // namespace mailtest
