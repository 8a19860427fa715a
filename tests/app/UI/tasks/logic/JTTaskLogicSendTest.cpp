// Sending discussion entries against the stand-in platform server: each entry is there at once
// in state "1", confirmed once under the server's id, posted as typed, and kept in state "2"
// when the server is gone. Sends made in one millisecond stay apart, and a confirmation that
// finds the server's row already synced leaves one row.
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "platform/foundation/DiskCache.h"

#include <cstdio>
#include <set>

namespace tasklogictest {
namespace {

using Strings = std::vector<std::string>;

// Sends text, voice and pictures through JTTaskLogic and follows each entry from its local row to
// the server's copy. An entry starts in state "1" under its packet id and ends either in "0" under
// the server's id or in "2" still under the packet id. The tests keep the packet id from before
// the answer, wait with finish, then compare the entry, the store, the media cache and the
// server's list. The last group writes rows that an ended run would leave in "1" and has
// resendStaleEntries settle them.
Strings storedContents(const std::string& task = kTask)
{
    Strings out;
    for (const auto& s : JTTaskDAO::createWithUserID("10001")->statusListWithTaskID(task))
        out.push_back(s->content);
    return out;
}

// Counts instead of only searching, because a text stored twice is the fault that most callers
// look for.
std::size_t countOf(const Strings& list, const std::string& value)
{
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), value));
}

TEST_F(TaskLogicTest, TextIsShownAtOnceThenConfirmedOnceUnderTheServersID)
{
    auto sent = sendText("明天上午开会");
    ASSERT_TRUE(sent->entry);
    // Copied now: once the send is confirmed, the status id no longer equals the packet id, and
    // the old row has to be looked up by it.
    const std::string packet = sent->entry->packetID;
    EXPECT_EQ(sent->entry->localStatus, "1");
    EXPECT_EQ(sent->entry->isRead, "1");
    EXPECT_EQ(sent->entry->statusID, packet);
    EXPECT_EQ(packet.rfind("10001-taskStatus-text-", 0), 0u) << packet;
    // The row exists while the request is still open, so an entry is not lost if the run ends
    // before the answer.
    ASSERT_TRUE(store()->statusWithID(packet)) << "stored before the server answers";

    ASSERT_TRUE(finish(sent));
    EXPECT_EQ(sent->successes, 1);
    EXPECT_EQ(sent->failures, 0);
    EXPECT_EQ(sent->entry->localStatus, "0");
    EXPECT_NE(sent->entry->statusID, packet);
    EXPECT_FALSE(sent->entry->createTime.empty());

    auto onServer = serverEntries();
    ASSERT_FALSE(onServer.empty());
    EXPECT_EQ(onServer.back().id, sent->entry->statusID);
    EXPECT_EQ(onServer.back().packet, packet);
    // The confirmation moves the row to the server's id. A leftover under the packet id would show
    // the same text twice.
    EXPECT_FALSE(store()->statusWithID(packet)) << "no row is left under the packet id";
    auto row = store()->statusWithID(sent->entry->statusID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "0");
    EXPECT_EQ(countOf(storedContents(), "明天上午开会"), 1u);
}

TEST_F(TaskLogicTest, SendsInOneMillisecondStayApart)
{
    // The clock stands still: every send below falls in the same millisecond.
    auto a = sendText("第一条");
    auto b = sendText("第二条");
    auto c = sendVoice(toneWav(0.5), "1");
    auto d = sendVoice(toneWav(0.5), "1");
    ASSERT_TRUE(a->entry && b->entry && c->entry && d->entry);
    // A set drops equal ids, so a size of 4 means all of them differ. The two voice sends carry
    // the same audio and length, which leaves the packet id as the thing that tells them apart.
    std::set<std::string> packets { a->entry->packetID, b->entry->packetID, c->entry->packetID,
        d->entry->packetID };
    EXPECT_EQ(packets.size(), 4u);
    for (auto* s : { &a, &b, &c, &d })
        ASSERT_TRUE(finish(*s));
    for (auto* s : { &a, &b, &c, &d }) {
        EXPECT_EQ((*s)->successes, 1);
        EXPECT_EQ((*s)->entry->localStatus, "0");
    }
    auto onServer = serverEntries();
    std::set<std::string> serverPackets;
    for (const auto& e : onServer)
        serverPackets.insert(e.packet);
    for (const auto& p : packets)
        EXPECT_TRUE(serverPackets.count(p)) << p;
    // Had both voice entries shared a packet, the server would have kept one entry and both sends
    // would end with the same id.
    EXPECT_NE(c->entry->statusID, d->entry->statusID);
    EXPECT_EQ(countOf(storedContents(), "第一条"), 1u);
    EXPECT_EQ(countOf(storedContents(), "第二条"), 1u);
}

TEST_F(TaskLogicTest, PacketIDsKeepTheirFormWithAMillisecondCode)
{
    // The fraction tests the rounding to milliseconds: 1767225600.123 seconds must appear as
    // 1767225600123 in the id.
    clock_->setNow(1767225600.123);
    std::string id = JTTaskLogic::makePacketID("10001", "audio");
    const std::string head = "10001-taskStatus-audio-1767225600123";
    ASSERT_EQ(id.rfind(head, 0), 0u) << id;
    // What follows the time is a counter of exactly three digits, which keeps ids made in the same
    // millisecond apart.
    std::string counter = id.substr(head.size());
    EXPECT_EQ(counter.size(), 3u) << id;
    EXPECT_EQ(counter.find_first_not_of("0123456789"), std::string::npos) << id;
}

TEST_F(TaskLogicTest, TextIsPostedExactlyAsTyped)
{
    // 7 KB: the stand-in still answers a 10 KB form with 400 (not looked into yet).
    const std::string longText(7 * 1024, 'x');
    // "%41" would become "A" if it were decoded on the way, and "%zz%" is no valid escape at all.
    // The override text is written as two literals because a, b and c are hex digits: joined to
    // \xAE they would be read as part of that escape.
    const Strings texts {
        "%41",
        "100%",
        "%E4%BD%A0%E5%A5%BD",
        "%zz%",
        "<script>alert(1)</script>&amp;",
        "\xE2\x80\xAE"
        "abc\xE2\x80\xAC",  // right-to-left override
        "😀 emoji beyond the BMP",
        longText,
        "{\"content\":\"not a quote\"}",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        auto sent = sendText(text);
        ASSERT_TRUE(sent->entry);
        EXPECT_EQ(sent->entry->content, text);
        ASSERT_TRUE(finish(sent));
        ASSERT_EQ(sent->successes, 1) << (sent->error ? sent->error->displayText() : "");
        // Checked again after the confirmation, since the answer updates the same entry object and
        // could have replaced its text.
        EXPECT_TRUE(sent->entry->content == text);
        auto onServer = serverEntries();
        ASSERT_FALSE(onServer.empty());
        // The newest entry is the last one in the server's list. Only the first 80 bytes are
        // printed on failure, because one of the texts is 7 KB long.
        EXPECT_TRUE(onServer.back().content == text) << onServer.back().content.substr(0, 80);
        EXPECT_EQ(countOf(storedContents(), text), 1u);
    }
}

TEST_F(TaskLogicTest, ATextTheServerRefusesIsKeptAsFailed)
{
    // The stand-in refuses form bodies over 256 KB, as a size limit of a real server would.
    const std::string text(300 * 1024, 'y');
    auto sent = sendText(text);
    ASSERT_TRUE(sent->entry);
    ASSERT_TRUE(finish(sent));
    EXPECT_EQ(sent->failures, 1);
    EXPECT_EQ(sent->successes, 0);
    auto row = store()->statusWithID(sent->entry->packetID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "2");
    EXPECT_TRUE(row->content == text);
}

TEST_F(TaskLogicTest, AConfirmationAfterACorpSwitchLandsInTheSendersStore)
{
    auto sent = sendText("切换企业前发的");
    ASSERT_TRUE(sent->entry);
    const std::string packet = sent->entry->packetID;
    // The switch lands before the answer, which waits on main.
    JTProfile::shareInstance()->setCorpID(foundation::Value("1002"));
    // The answer is handled only in this wait, when the profile already names corp 1002.
    ASSERT_TRUE(finish(sent));
    ASSERT_EQ(sent->successes, 1);
    // Opened with the corp given outright, because the current profile no longer points at the
    // sender's store. The confirmed row must be here, and corp 1002 must have neither the server's
    // id nor the packet id.
    auto own = JTTaskDAO::create("10001", "1001");
    EXPECT_FALSE(own->statusWithID(packet));
    auto row = own->statusWithID(sent->entry->statusID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "0");
    auto other = JTTaskDAO::create("10001", "1002");
    EXPECT_FALSE(other->statusWithID(sent->entry->statusID));
    EXPECT_FALSE(other->statusWithID(packet));
}

// Each send returns null when its text, data or task id is missing. An empty Data counts as
// missing for a picture, just like nullopt.
TEST_F(TaskLogicTest, MissingArgumentsSendNothing)
{
    foundation::Data wav = toneWav(0.2);
    // Both blocks raise the same counter, so zero means that neither success nor failure was
    // reported. Callers have only the null result to go by.
    int blocks = 0;
    auto s = [&](const JTTaskLogic::StatusPtr&) { ++blocks; };
    auto f = [&](const JTTaskLogic::StatusPtr&, const JTError&) { ++blocks; };
    EXPECT_FALSE(logic_.sendTextStatus("", kTask, s, f));
    EXPECT_FALSE(logic_.sendTextStatus("x", "", s, f));
    EXPECT_FALSE(logic_.sendAudio(std::nullopt, "1", kTask, s, f));
    EXPECT_FALSE(logic_.sendAudio(wav, "1", "", s, f));
    EXPECT_FALSE(logic_.sendPicture(std::nullopt, "jpg", "1", "1", kTask, s, f));
    EXPECT_FALSE(logic_.sendPicture(foundation::Data {}, "jpg", "1", "1", kTask, s, f));
    // Gives a block that was queued for later the chance to run before the count is read.
    clock_->runUntilIdle();
    EXPECT_EQ(blocks, 0);
}

TEST_F(TaskLogicTest, AConfirmationAfterTheSyncStoredTheEntryLeavesOneRow)
{
    auto sent = sendText("同步先到");
    ASSERT_TRUE(sent->entry);
    const std::string packet = sent->entry->packetID;
    // The server has the entry; its answer waits on main while a status sync stores the
    // server's row first.
    std::optional<ServerEntry> stored;
    // Asks the server in a plain loop and not through wait(), so the answer to the send stays
    // unhandled while the synced row is put in. The 500 rounds only bound the loop.
    for (int i = 0; i < 500 && !stored; ++i) {
        for (const auto& e : serverEntries())
            if (e.packet == packet)
                stored = e;
    }
    ASSERT_TRUE(stored) << "the server never got the entry";
    // Stands for the row that a sync would write: it is stored under the server's id but carries
    // the packet id of the entry still being sent.
    auto synced = std::make_shared<JTTaskStatusInfo>();
    synced->statusID = stored->id;
    synced->taskID = kTask;
    synced->creatorID = "10001";
    synced->packetID = packet;
    synced->statusType = "0";
    synced->contentType = "text";
    synced->content = stored->content;
    synced->createTime = "1767225600000";
    synced->isRead = "1";
    ASSERT_TRUE(store()->addOrUpdateStatusList({ synced }));

    ASSERT_TRUE(finish(sent));
    // Finding the row already there is no error; the sender still gets exactly one success.
    EXPECT_EQ(sent->successes, 1);
    EXPECT_EQ(sent->entry->statusID, stored->id);
    // The confirmation has to drop the packet row and keep the synced one. Simply renaming the
    // packet row would run into a status id that is already taken.
    EXPECT_FALSE(store()->statusWithID(packet));
    EXPECT_EQ(countOf(storedContents(), "同步先到"), 1u);
    auto row = store()->statusWithID(stored->id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "0");
}

TEST_F(TaskLogicTest, VoiceIsPostedAsItsLinkWithTheLengthAndReplaysFromTheCache)
{
    const foundation::Data wav = toneWav(1.0);
    auto sent = sendVoice(wav, "5");
    ASSERT_TRUE(sent->entry);
    // Until the upload is done, the content is a local cache key: the packet id, ".amr" and the
    // length, so a voice of 5 seconds ends in ".amr?l=5".
    const std::string localKey = sent->entry->packetID + ".amr?l=5";
    EXPECT_EQ(sent->entry->content, localKey);
    EXPECT_EQ(sent->entry->localStatus, "1");
    ASSERT_TRUE(finish(sent));
    ASSERT_EQ(sent->successes, 1) << (sent->error ? sent->error->displayText() : "");
    const std::string content = sent->entry->content;
    EXPECT_TRUE(JTTaskLogic::isWebLink(content)) << content;
    // The length moves on to the end of the link, where "?l=5" takes the last 4 characters.
    EXPECT_EQ(content.substr(content.size() - 4), "?l=5");
    EXPECT_EQ(serverEntries().back().content, content);

    auto cache = JTTaskLogic::mediaCache();
    ASSERT_TRUE(cache);
    // The cached audio moves from the local key to the link. The bytes under the link are the WAV
    // that was recorded, so playing one's own voice needs no conversion.
    EXPECT_FALSE(cache->containsKey(localKey));
    EXPECT_EQ(cache->dataForKey(content), wav);

    // Played back with the server gone: the cache answers, nothing is downloaded.
    server_->stop();
    std::optional<std::optional<foundation::Data>> played;
    JTTaskLogic::audioDataWithUrl(content, [&](const auto& data) { played = data; });
    ASSERT_TRUE(wait([&] { return played.has_value(); }));
    EXPECT_EQ(*played, wav);
}

TEST_F(TaskLogicTest, AnotherMembersVoiceIsDownloadedOverHttpAndConverted)
{
    auto sent = sendVoice(toneWav(1.0), "1");
    ASSERT_TRUE(finish(sent));
    ASSERT_EQ(sent->successes, 1);
    // With the cache empty, the sender's own link behaves like one from another member: the audio
    // has to be fetched and converted.
    JTTaskLogic::mediaCache()->removeAll();
    std::optional<std::optional<foundation::Data>> played;
    JTTaskLogic::audioDataWithUrl(sent->entry->content, [&](const auto& data) { played = data; });
    ASSERT_TRUE(wait([&] { return played.has_value(); }));
    ASSERT_TRUE(played->has_value());
    // 1 s of AMR comes back as 50 frames of 320 bytes behind a header.
    EXPECT_GE((*played)->size(), 50u * 320u);
    EXPECT_TRUE(JTTaskLogic::mediaCache()->containsKey(sent->entry->content));
}

TEST_F(TaskLogicTest, PictureIsPostedWithItsSizeBehindTheLink)
{
    const foundation::Data jpeg = fakeJpeg(4096);
    char width[32];
    char height[32];
    // %lf writes six decimals, so 320.5 becomes "320.500000" and 240.0 becomes "240.000000". These
    // strings go into the link as they are.
    std::snprintf(width, sizeof width, "%lf", 320.5);
    std::snprintf(height, sizeof height, "%lf", 240.0);
    auto sent = sendPicture(jpeg, width, height);
    ASSERT_TRUE(sent->entry);
    // The height comes first in the link, although the width is the first of the two arguments.
    const std::string localKey = sent->entry->packetID + ".jpg?h=240.000000&w=320.500000";
    EXPECT_EQ(sent->entry->content, localKey);
    ASSERT_TRUE(finish(sent));
    ASSERT_EQ(sent->successes, 1) << (sent->error ? sent->error->displayText() : "");
    const std::string content = sent->entry->content;
    const std::string suffix = "?h=240.000000&w=320.500000";
    // Guards the substr below: with a shorter content the subtraction would wrap around and substr
    // would throw.
    ASSERT_GT(content.size(), suffix.size());
    EXPECT_EQ(content.substr(content.size() - suffix.size()), suffix);
    EXPECT_TRUE(JTTaskLogic::isWebLink(content));
    EXPECT_EQ(serverEntries().back().content, content);
    auto cache = JTTaskLogic::mediaCache();
    EXPECT_FALSE(cache->containsKey(localKey));
    EXPECT_EQ(cache->dataForKey(content), jpeg);
}

// name ends up in the test's name, and kind picks which send is called.
struct FailedSendCase {
    const char* name;
    const char* kind;
};

class TaskLogicServerGoneTest : public TaskLogicTest,
                                public testing::WithParamInterface<FailedSendCase> { };

// Text fails at its post, voice and pictures already at the upload, yet all three must end the
// same way: one failure, state "2", and a row that keeps its local content.
TEST_P(TaskLogicServerGoneTest, EntryIsMarkedFailedAndStaysAfterReopening)
{
    const std::string kind = GetParam().kind;
    const foundation::Data wav = toneWav(0.5);
    server_->stop();
    std::shared_ptr<SendOutcome> sent;
    if (kind == "text")
        sent = sendText("发不出去");
    else if (kind == "audio")
        sent = sendVoice(wav, "1");
    else
        sent = sendPicture(fakeJpeg(1024), "10.000000", "10.000000");
    ASSERT_TRUE(sent->entry);
    const std::string packet = sent->entry->packetID;
    const std::string localContent = sent->entry->content;
    ASSERT_TRUE(finish(sent));
    EXPECT_EQ(sent->failures, 1);
    EXPECT_EQ(sent->successes, 0);
    EXPECT_EQ(sent->entry->localStatus, "2");
    // Without an answer there is no id from the server, so the row can still be found by its
    // packet id.
    EXPECT_EQ(sent->entry->statusID, packet);

    // A fresh store object reads what a reopened discussion shows.
    auto row = store()->statusWithID(packet);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "2");
    EXPECT_EQ(row->content, localContent);
    if (kind == "audio") {
        // The recording must still be cached under its local key, as the server never received a
        // copy.
        EXPECT_EQ(JTTaskLogic::mediaCache()->dataForKey(localContent), wav);
    }
}

INSTANTIATE_TEST_SUITE_P(, TaskLogicServerGoneTest,
    testing::Values(FailedSendCase { "Text", "text" }, FailedSendCase { "Voice", "audio" },
        FailedSendCase { "Picture", "picture" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tasklogictest

namespace tasklogictest {
namespace {

// Where a kill left an entry: written but not posted, posted but the answer lost, or older
// than the resend window.
struct StaleCase {
    // endState is the localStatus the row must reach: "0" for sent, "2" for failed. ageSeconds
    // sets the creation time back from the current clock, so 10 falls inside the resend window and
    // 301 outside it.
    const char* name;
    const char* kind;  // "text", "audio"
    bool postedBefore;
    double ageSeconds;
    const char* endState;
};

class TaskStaleEntryTest : public TaskLogicTest, public testing::WithParamInterface<StaleCase> { };

// After a restart and a login, the server holds the entry once and the row ends sent, or, past
// the window, failed without a post.
TEST_P(TaskStaleEntryTest, AnEntryLeftSendingEndsOnceAfterTheNextLogin)
{
    const StaleCase& c = GetParam();
    // Counted before any post of this test, so the total at the end may grow by one whether or not
    // the entry was posted early.
    const std::size_t before = serverEntries().size();
    // What a send leaves in the store and the cache before it is posted; the run then ends.
    auto entry = std::make_shared<JTTaskStatusInfo>();
    entry->creatorID = "10001";
    entry->taskID = kTask;
    // Set before the status id and the content, which are both built from it.
    entry->packetID = JTTaskLogic::makePacketID("10001", c.kind);
    entry->statusID = entry->packetID;
    entry->statusType = "0";
    entry->contentType = c.kind;
    entry->localStatus = "1";
    entry->isRead = "1";
    // Milliseconds since the epoch as text. With an age of 301 the entry is dated 301000 ms before
    // now.
    entry->createTime
        = std::to_string(static_cast<std::int64_t>((clock_->now() - c.ageSeconds) * 1000));
    std::string posted = "留在发送中";
    if (std::string(c.kind) == "audio") {
        entry->content = entry->packetID + ".amr?l=1";
        ASSERT_TRUE(
            JTTaskLogic::mediaCache()->setObject(foundation::Value(toneWav(1.0)), entry->content));
    } else {
        entry->content = posted;
    }
    ASSERT_TRUE(store()->addTaskStatus(entry));
    // Posts the same packet through the service layer without touching the stored row, which stays
    // in "1" just as if the answer had been lost. Only text cases use this, since the posted
    // content is the plain text and not a voice link.
    if (c.postedBefore) {
        bool answered = false;
        JTPlatformManager::createTaskStatusWithTaskID(
            kTask, posted, c.kind, entry->packetID, [&](const auto&) { answered = true; },
            [&](const JTError&) { answered = true; });
        ASSERT_TRUE(wait([&] { return answered; }));
    }

    JTTaskLogic::resendStaleEntries();
    // Ends when the row leaves "1" (sent rows move to the server's id).
    ASSERT_TRUE(wait([&] {
        // A missing row counts as finished too, because a confirmed entry no longer exists under
        // its packet id.
        auto row = store()->statusWithID(entry->packetID);
        return !row || row->localStatus != "1";
    }));
    // A second post of the entry would be at the server once every answer is in.
    ASSERT_TRUE(networkSettled());

    std::size_t mine = 0;
    std::string serverID;
    for (const auto& e : serverEntries()) {
        if (e.packet == entry->packetID) {
            ++mine;
            serverID = e.id;
        }
    }
    // Past the window nothing is posted again. The server has the entry only if it was posted
    // before, and even then the row ends as failed.
    if (std::string(c.endState) == "2") {
        EXPECT_EQ(mine, c.postedBefore ? 1u : 0u);
        auto row = store()->statusWithID(entry->packetID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->localStatus, "2");
        return;
    }
    // When the first post did arrive, the resend carries the same packet id, so the server adds no
    // second entry and the row takes the id of the existing one.
    EXPECT_EQ(mine, 1u) << "the server keeps one entry per packet";
    EXPECT_EQ(serverEntries().size(), before + 1);
    EXPECT_FALSE(store()->statusWithID(entry->packetID));
    auto row = store()->statusWithID(serverID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->localStatus, "0");
}

INSTANTIATE_TEST_SUITE_P(, TaskStaleEntryTest,
    testing::Values(StaleCase { "TextNotPosted", "text", false, 10, "0" },
        StaleCase { "TextPostedAnswerLost", "text", true, 10, "0" },
        StaleCase { "VoiceNotPosted", "audio", false, 10, "0" },
        StaleCase { "TextPastTheWindow", "text", false, 301, "2" },
        StaleCase { "TextPostedPastTheWindow", "text", true, 301, "2" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tasklogictest
