// Bodies read and parsed off the main thread: what the parse sees (its thread, the order of
// waiting parses), an account read offline from its cache while its check waits, and requests
// answered once whatever ends first.
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mailtest {
namespace {

// What the parses saw; a parse of a message starting "slow" waits (at most 5 s of real time)
// until the test lets it go.
struct ParseLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> parsed;  // in the order the parses ran
    int onMain = 0;
    bool slowEntered = false;
    bool slowReleased = false;

    void release()
    {
        std::lock_guard guard(lock);
        slowReleased = true;
        changed.notify_all();
    }
    bool waitForSlow()
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return slowEntered; });
    }
};

class JTMailCore2ManagerBodiesTest : public MailEngineTest {
protected:
    JTMailClientFactory clients() override
    {
        auto factory = scriptedFactory(server_);
        factory.parse = [log = log_](std::string data) -> foundation::Result<mail::MessageParser> {
            {
                std::unique_lock guard(log->lock);
                if (foundation::RunLoop::isMainThread())
                    ++log->onMain;
                if (data.starts_with("slow")) {
                    log->slowEntered = true;
                    log->changed.notify_all();
                    log->changed.wait_for(
                        guard, std::chrono::seconds(5), [&] { return log->slowReleased; });
                }
                log->parsed.push_back(data);
            }
            // A real message is read by the mail layer's parser.
            if (data.starts_with("From:"))
                return mail::MessageParser::parse(std::move(data));
            mail::MessageParser parser;
            parser.header().subject = data;
            return parser;
        };
        return factory;
    }
    // The whole message `data` of UID `uid` in alice's INBOX cache, as a first open stores it.
    void cacheWhole(std::uint32_t uid, const std::string& data)
    {
        engine_->databaseForTesting(kAlice)->insertBody(
            mailcache::BodyKind::Message, "INBOX", uid, data);
    }
    // A request for the whole message of `uid`, recording "<uid>:<subject>" or "<uid>:none".
    void askWhole(std::uint32_t uid)
    {
        engine_->loadMessageParser(kAlice, testMessage(uid), "INBOX",
            [this, uid](const std::optional<mail::MessageParser>& p) {
                answers_.push_back(
                    std::to_string(uid) + ":" + (p ? p->header().subject : std::string("none")));
            });
    }

    std::shared_ptr<ParseLog> log_ = std::make_shared<ParseLog>();
    std::vector<std::string> answers_;
};

// Read from the cache and fetched from the server alike, a whole message is parsed off the main
// thread and handed over on it, with the message's own id.
TEST_F(JTMailCore2ManagerBodiesTest, WholeMessagesAreParsedOffTheMainThread)
{
    login(kAlice);
    cacheWhole(3, "three from the cache");
    server_->data["uid INBOX 4 urgent"] = "four from the server";
    std::vector<std::string> ids;
    for (std::uint32_t uid : { 3u, 4u })
        engine_->loadMessageParser(
            kAlice, testMessage(uid), "INBOX", [&](const std::optional<mail::MessageParser>& p) {
                EXPECT_TRUE(foundation::RunLoop::isMainThread());
                ids.push_back(p ? p->header().subject + "|" + p->header().messageID : "none");
            });
    settle();
    // In whichever order the worker ends them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
        (std::vector<std::string> {
            "four from the server|m4@orbalt.test", "three from the cache|m3@orbalt.test" }));
    EXPECT_EQ(log_->onMain, 0);
    EXPECT_EQ(log_->parsed.size(), 2u);
    EXPECT_EQ(server_->calls, std::vector<std::string> { "uid INBOX 4 urgent" });
    // Stored once parsed: the next request reads it from the cache.
    server_->calls.clear();
    askWhole(4);
    settle();
    EXPECT_EQ(answers_, std::vector<std::string> { "4:four from the server" });
    EXPECT_TRUE(server_->calls.empty());
}

// A parse under way runs to its end; of those still waiting the newest goes first, so the mail
// opened last does not wait behind the ones asked for before it.
TEST_F(JTMailCore2ManagerBodiesTest, ParsesStillWaitingGiveWayToTheNewestOpen)
{
    login(kAlice);
    cacheWhole(1, "slow 1");
    for (std::uint32_t uid : { 2u, 3u, 4u })
        cacheWhole(uid, "fast " + std::to_string(uid));
    askWhole(1);
    ASSERT_TRUE(log_->waitForSlow());
    askWhole(2);
    askWhole(3);
    askWhole(4);
    log_->release();
    settle();
    EXPECT_EQ(log_->parsed, (std::vector<std::string> { "slow 1", "fast 4", "fast 3", "fast 2" }));
    EXPECT_EQ(
        answers_, (std::vector<std::string> { "1:slow 1", "4:fast 4", "3:fast 3", "2:fast 2" }));
}

// A request whose read is under way when the account closes is answered once, with nothing; the
// read's late result does nothing.
TEST_F(JTMailCore2ManagerBodiesTest, AReadUnderWayWhenTheAccountClosesIsAnsweredOnce)
{
    login(kAlice);
    cacheWhole(1, "slow 1");
    askWhole(1);
    ASSERT_TRUE(log_->waitForSlow());
    engine_->deleteUserAccount(kAlice);
    foundation::RunLoop::main().drain();
    EXPECT_EQ(answers_, std::vector<std::string> { "1:none" });
    log_->release();
    settle();
    EXPECT_EQ(answers_, std::vector<std::string> { "1:none" });
    EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);
}

// A body whose folder the server would not select (removed, or removed and made again under
// the session) is answered with nothing, and the folder is read again, so the list learns what
// the server has now; any other failure reads nothing more.
TEST_F(JTMailCore2ManagerBodiesTest, AFolderTheServerWouldNotSelectIsReadAgain)
{
    struct Case {
        const char* name;
        mail::ErrorCode code;
        std::vector<std::string> calls;
    };
    // The refused message first: once the folder is read again under a new UIDVALIDITY, a
    // message listed under the old one is not asked for at all.
    const Case cases[] = {
        { "the message refused", mail::ErrorCode::Fetch, { "uid INBOX 40 urgent" } },
        { "the folder refused", mail::ErrorCode::FolderNotFound,
            { "uid INBOX 40 urgent", "info INBOX" } },
    };
    login(kAlice);
    server_->info.uidValidity = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->failing["uid INBOX 40 urgent"] = static_cast<int>(c.code);
        server_->calls.clear();
        answers_.clear();
        posted_.clear();
        askWhole(40);
        settle();
        EXPECT_EQ(answers_, std::vector<std::string> { "40:none" });
        EXPECT_EQ(server_->calls, c.calls);
        const bool relisted = c.calls.size() == 2;
        const std::vector<std::string> posted = names();
        EXPECT_EQ(
            std::count(posted.begin(), posted.end(), std::string(mailntf::kLoadFolderInfoSuccess)),
            relisted ? 1 : 0);
        if (relisted)
            EXPECT_EQ(engine_->databaseForTesting(kAlice)->uidValidity("INBOX"), 9u);
    }
}

// Started while the server does not answer, the account's cache answers at once; what it lacks
// waits for the account's check, is fetched once the check succeeds, and is answered with
// nothing when it fails.
TEST_F(JTMailCore2ManagerBodiesTest, OfflineTheCacheAnswersAndWhatItLacksWaitsForTheCheck)
{
    struct Case {
        const char* name;
        bool checkSucceeds;
        std::vector<std::string> answers;  // after the check
        std::vector<std::string> calls;  // after the check
    };
    const std::vector<Case> cases = {
        { "the check succeeds", true,
            { "cached:<p>five</p>", "parser:five|m5@orbalt.test", "fetched:<p>six</p>" },
            { "check " + std::string(kAlice), "html INBOX 6" } },
        { "the check fails", false,
            { "cached:<p>five</p>", "parser:five|m5@orbalt.test", "fetched:none" },
            { "check " + std::string(kAlice) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        login(kAlice);
        server_->data["html INBOX 5"] = "<p>five</p>";
        server_->data["uid INBOX 5 urgent"] = "five";
        server_->data["html INBOX 6"] = "<p>six</p>";
        engine_->loadHtmlBody(kAlice, testMessage(5), "INBOX", [](auto) {});
        engine_->loadMessageParser(kAlice, testMessage(5), "INBOX", [](auto) {});
        settle();

        // The next start, the server answering nothing yet.
        JTMailCore2Manager::releaseShareInstance();
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        server_->calls.clear();
        server_->hold = true;
        if (!c.checkSucceeds)
            server_->checkFailing[kAlice] = 1;
        ASSERT_TRUE(engine_->creatSession(kAlice));
        std::vector<std::string> answers;
        engine_->loadHtmlBody(kAlice, testMessage(5), "INBOX", [&](std::optional<std::string> t) {
            answers.push_back("cached:" + t.value_or("none"));
        });
        engine_->loadMessageParser(
            kAlice, testMessage(5), "INBOX", [&](const std::optional<mail::MessageParser>& p) {
                answers.push_back("parser:"
                    + (p ? p->header().subject + "|" + p->header().messageID
                         : std::string("none")));
            });
        engine_->loadHtmlBody(kAlice, testMessage(6), "INBOX", [&](std::optional<std::string> t) {
            answers.push_back("fetched:" + t.value_or("none"));
        });
        settle();
        EXPECT_EQ(answers,
            (std::vector<std::string> { "cached:<p>five</p>", "parser:five|m5@orbalt.test" }));
        EXPECT_TRUE(engine_->isChecking(kAlice));
        EXPECT_EQ(engine_->bodyFetchCountForTesting(), 1u);

        // The server answers.
        server_->hold = false;
        server_->releaseHeld();
        settle();
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(server_->calls, c.calls);
        EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);

        server_->checkFailing.clear();
        JTMailCore2Manager::releaseShareInstance();
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        engine_->deleteUserAccount(kAlice);
        settle();
        posted_.clear();
    }
}

// A message of `parts` text parts, as IMAP lists it (structure only) and as the server holds it.
std::pair<mail::ImapMessage, std::string> manyParts(std::uint32_t uid, std::size_t parts)
{
    mail::ImapMessage message = testMessage(uid);
    message.mainPart.kind = mail::PartKind::Multipart;
    message.mainPart.mimeType = "multipart/mixed";
    std::string data = "From: a@orbalt.test\r\nSubject: parts\r\n"
                       "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (std::size_t i = 1; i <= parts; ++i) {
        mail::Part text;
        text.partID = text.uniqueID = std::to_string(i);
        text.mimeType = "text/plain";
        message.mainPart.children.push_back(text);
        data += "--b\r\nContent-Type: text/plain\r\n\r\npart" + std::to_string(i) + "\r\n";
    }
    message.size = static_cast<std::uint32_t>(data.size() + 8);
    return { message, data + "--b--\r\n" };
}

// A rendering fetches a message's text parts one command each, up to a few; past that the
// message is fetched whole once and rendered off the main thread for every kind waiting, each
// rendering then stored (off the main thread too).
TEST_F(JTMailCore2ManagerBodiesTest, AMessageOfManyTextPartsIsFetchedWholeOnce)
{
    struct Case {
        const char* name;
        std::uint32_t uid;
        std::size_t parts;
        std::vector<std::string> calls;
        std::string html;
    };
    const std::vector<Case> cases = {
        { "eight parts, rendered part by part", 31, 8, { "html INBOX 31", "plain INBOX 31" },
            "<p>by parts</p>" },
        { "nine parts, fetched whole", 32, 9, { "uid INBOX 32 urgent" },
            "<pre>part1</pre><pre>part2</pre><pre>part3</pre><pre>part4</pre><pre>part5</pre>"
            "<pre>part6</pre><pre>part7</pre><pre>part8</pre><pre>part9</pre>" },
        { "a hundred thousand parts, fetched whole", 33, 100'000, { "uid INBOX 33 urgent" }, "" },
    };
    login(kAlice);
    JTMailCore2Database* store = engine_->databaseForTesting(kAlice);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [message, data] = manyParts(c.uid, c.parts);
        server_->data["uid INBOX " + std::to_string(c.uid) + " urgent"] = data;
        server_->data["html INBOX " + std::to_string(c.uid)] = "<p>by parts</p>";
        server_->data["plain INBOX " + std::to_string(c.uid)] = "by parts";
        server_->calls.clear();
        std::optional<std::string> html;
        std::optional<std::string> plain;
        std::size_t writesWhenAnswered = 99;
        engine_->loadHtmlBody(kAlice, message, "INBOX", [&](std::optional<std::string> text) {
            html = text;
            writesWhenAnswered = store->pendingBodyWrites();
        });
        engine_->loadPlainTextBody(
            kAlice, message, "INBOX", [&](std::optional<std::string> text) { plain = text; });
        settle();
        EXPECT_EQ(server_->calls, c.calls);
        ASSERT_TRUE(html);
        ASSERT_TRUE(plain);
        if (!c.html.empty())
            EXPECT_EQ(*html, c.html);
        else
            EXPECT_EQ(html->substr(0, 26), "<pre>part1</pre><pre>part2");
        EXPECT_EQ(*plain, c.parts == 8 ? "by parts" : mail::flattenHtml(*html));
        // Stored once answered, by the cache's writer.
        EXPECT_GE(writesWhenAnswered, 1u);
        EXPECT_EQ(store->pendingBodyWrites(), 0u);
        auto reopened = JTMailCore2Database::open(engine_->mailCacheDir(), kAlice);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->body(mailcache::BodyKind::Html, "INBOX", c.uid), *html);
        EXPECT_EQ(reopened->body(mailcache::BodyKind::PlainText, "INBOX", c.uid), *plain);
        EXPECT_EQ(log_->onMain, 0);
    }
}

// The engine looks for the server of an account while someone waits for it, and only then:
// checks on the clock, each wait twice the one before up to a minute, a failed one told to
// nobody, until one succeeds (posted) or the bound of checks is reached.
TEST_F(JTMailCore2ManagerBodiesTest, AWatchedServerIsCheckedAgainUntilItAnswers)
{
    login(kAlice);
    auto checks = [&] { return server_->count("check "); };
    // Nobody waits: nothing is checked, however long.
    server_->calls.clear();
    clock_->runFor(600);
    settle();
    EXPECT_EQ(checks(), 0u);

    server_->checkFailing[kAlice] = 1;
    auto watch = engine_->watchServer(kAlice);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(engine_->isServerWatchScheduled(kAlice));
    // At 5, 15, 35, 75 and 135 seconds.
    const std::vector<std::pair<double, std::size_t>> steps
        = { { 4.9, 0 }, { 0.2, 1 }, { 9.8, 1 }, { 0.2, 2 }, { 20, 3 }, { 40, 4 }, { 60, 5 } };
    for (const auto& [seconds, count] : steps) {
        clock_->runFor(seconds);
        settle();
        EXPECT_EQ(checks(), count) << clock_->now();
    }
    const std::vector<std::string> failures = names();
    EXPECT_EQ(std::count(failures.begin(), failures.end(), mailntf::kLoadAccountFail), 0);
    // The server answers: the next check opens the account, and no more are made.
    server_->checkFailing.clear();
    clock_->runFor(60);
    settle();
    EXPECT_EQ(checks(), 6u);
    const std::vector<std::string> posted = names();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), mailntf::kLoadAccountSuccess), 1);
    EXPECT_FALSE(engine_->isServerWatchScheduled(kAlice));
    clock_->runFor(600);
    settle();
    EXPECT_EQ(checks(), 6u);

    // Failing for good: the checks stop at their bound; the watch let go stops them at once.
    server_->calls.clear();
    server_->checkFailing[kAlice] = 1;
    auto again = engine_->watchServer(kAlice);
    clock_->runFor(3600);
    settle();
    EXPECT_EQ(checks(), static_cast<std::size_t>(JTMailCore2Manager::kServerWatchChecks));
    EXPECT_FALSE(engine_->isServerWatchScheduled(kAlice));
    watch.reset();
    again.reset();
    server_->calls.clear();
    auto third = engine_->watchServer(kAlice);
    EXPECT_TRUE(engine_->isServerWatchScheduled(kAlice));
    third.reset();
    EXPECT_FALSE(engine_->isServerWatchScheduled(kAlice));
    clock_->runFor(600);
    settle();
    EXPECT_EQ(checks(), 0u);
}

}  // namespace
}  // namespace mailtest
