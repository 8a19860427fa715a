// The message facade's sends against the IM stand-in on loopback, end to end: every kind goes
// out with its wire form and upload fields and settles once on its own callback by receipt or
// echo; error echoes, the deadline, disconnects, the offline retry with its give-up, and a
// logout that ends every pending send. Retries and deadlines run on the TestClock; real waits
// are for socket I/O only and end on what arrived.
#include "tests/app/EIM_XMPP/ChatManagerSendSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace imsend;
using Kind = std::function<void(NRIMChatManager&, std::shared_ptr<MessageModel>,
    NRIMChatManager::NRIMMessageProgressBlock, NRIMChatManager::NRIMMessageStateBlock)>;

// Drives the chat manager's send and forward methods against a local server and compares the
// complete list of outcomes, each a success flag and a code, with the list expected. A test logs
// in, builds a record, sends it through a Kind and collects the callbacks in a SendReports.
// waitUntil waits for real socket traffic, while clock_->runFor fires retries and deadlines;
// moving the clock after an outcome gives a second report the chance to appear and break the
// comparison. The default XMPPManager and server configuration are shared by the whole process, so
// the order of network, login and url changes matters.
const Kind kText = [](auto& c, auto m, auto p, auto s) { c.sendText(m, p, s); };
const Kind kAt = [](auto& c, auto m, auto p, auto s) { c.sendAtUserName(m, p, s); };
const Kind kCard = [](auto& c, auto m, auto p, auto s) { c.sendCard(m, p, s); };
const Kind kSms = [](auto& c, auto m, auto p, auto s) { c.sendSMS(m, p, s); };
const Kind kImage = [](auto& c, auto m, auto p, auto s) { c.sendImage(m, p, s); };
const Kind kVoice = [](auto& c, auto m, auto p, auto s) { c.sendVoice(m, p, s); };
const Kind kVideo = [](auto& c, auto m, auto p, auto s) { c.sendVideo(m, p, s); };
const Kind kLocation = [](auto& c, auto m, auto p, auto s) { c.sendLocation(m, p, s); };
const Kind kFile = [](auto& c, auto m, auto p, auto s) { c.sendFile(m, p, s); };

// Every kind, end to end ------------------------------------------------------------------------

struct KindCase {
    const char* name;
    Kind send;
    // 0 is a single chat, 1 a group chat. The same send method serves both, and the record's value
    // picks the form of the stanza.
    std::int64_t chatType;
    // The kind of content in the record. It is a different numbering from uploadCode: a voice
    // message has file type 2 but uploads with code 5.
    std::int64_t fileType;
    // Fills the record's payload with files made by `file(name, bytes)`.
    std::function<void(MessageModel&, std::function<std::string(std::string, std::size_t)>)> fill;
    // Counted as a plain substring of the received stanzas, so it has to be specific enough to
    // match exactly one of them.
    std::string wire;  // what the stanza the server got must hold
    std::string uploadCode;  // "" for the kinds without upload
    // Expected twice in the upload form: as the value of fileName and as the name of the part that
    // carries the file.
    std::string uploadName;
};

class ChatManagerSendKindTest : public ChatManagerSendTest,
                                public testing::WithParamInterface<KindCase> { };

// Runs one row of the table from login to the final outcome, then checks the stanza, the progress
// values and, for kinds with an upload, the form the server received.
TEST_P(ChatManagerSendKindTest, GoesOutAndSettlesOnceOnItsOwnCallback)
{
    const KindCase& c = GetParam();
    loggedIn();
    auto m = record(c.chatType, c.fileType);
    if (c.fill)
        c.fill(*m, [this](std::string name, std::size_t bytes) { return file(name, bytes); });
    // Login traffic is dropped here, so the counts below cover this send alone.
    server().clearReceived();
    SendReports reports;
    c.send(*chat_, m, reports.progressBlock(), reports.state());
    // The outcome depends on a real answer from the server, so this wait comes before the clock
    // moves; otherwise the deadline could fire first.
    ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }));
    // Whatever else could report (a deadline, a retry) gets its time.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { true, 0 } }));
    EXPECT_EQ(m->sendState, MessageSendState::kSucceeded);
    // The quotes around the id make this match the whole attribute, not an id that merely begins
    // with the same text.
    EXPECT_EQ(stanzasWith("id=\"" + m->messageID + "\""), 1u);
    EXPECT_EQ(stanzasWith(c.wire), 1u) << "wire form";
    // A kind without upload still reports progress, but just the 0 at the start: success does not
    // add a 1.
    if (c.uploadCode.empty()) {
        EXPECT_EQ(reports.progress, std::vector<double> { 0.0 });
        return;
    }
    // 0 at the start, the upload's fraction as the body goes out, 1 when it is taken.
    ASSERT_GE(reports.progress.size(), 2u);
    EXPECT_EQ(reports.progress.front(), 0.0);
    EXPECT_EQ(reports.progress.back(), 1.0);
    // Sorted and without equal neighbours together mean strictly rising fractions: 0, 0.5, 1
    // passes, while 0, 0.5, 0.5, 1 fails the second check.
    EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
    EXPECT_EQ(std::adjacent_find(reports.progress.begin(), reports.progress.end()),
        reports.progress.end())
        << "no fraction reported twice";
    // The server's log mixes stanzas and http requests. An upload is recognised by its channel and
    // by the service name in the user field; its form is in the text.
    std::vector<std::string> uploads;
    for (const auto& r : server().received())
        if (r.channel == "http" && r.user.find("uploadbynewimagetype") != std::string::npos)
            uploads.push_back(r.text);
    // Has to be an ASSERT, because the next lines read uploads[0].
    ASSERT_EQ(uploads.size(), 1u);
    // The stand-in logs the form as "name=value&...".
    const std::string form = "&" + uploads[0] + "&";
    EXPECT_NE(form.find("&newimagetype=" + c.uploadCode + "&"), std::string::npos) << form;
    EXPECT_NE(form.find("&fileName=" + c.uploadName + "&"), std::string::npos) << form;
    // %3B is an encoded semicolon, so the value of the file part has to begin with the file's name
    // followed by a semicolon.
    EXPECT_NE(form.find("&" + c.uploadName + "=" + c.uploadName + "%3B"), std::string::npos)
        << "the file part, named by the file: " << form;
}

// Each row gives the name, send method, chat type, file type, payload filler, expected wire text,
// upload code and upload name. A null filler leaves the record as record() made it, and an empty
// upload code selects the shorter progress check.
INSTANTIATE_TEST_SUITE_P(, ChatManagerSendKindTest,
    testing::Values(KindCase { "Text", kText, 0, 0, nullptr, "<body>hello", "", "" },
        KindCase { "GroupText", kText, 1, 0, nullptr, "type=\"groupchat\"", "", "" },
        KindCase { "AtUserName", kAt, 1, 0,
            [](MessageModel& m, auto) {
                // Each name is followed by a semicolon, the last one too: a and b become "a;b;".
                m.atUserNameList = nameList({ "a", "b" });
            },
            "<names>a;b;</names>", "", "" },
        KindCase { "Card", kCard, 0, 13,
            [](MessageModel& m, auto) {
                m.title = "T";
                m.website = "https://example.org";
            },
            "<webSite>https://example.org</webSite>", "", "" },
        KindCase { "SMS", kSms, 0, 8, nullptr, "id=\"ma176-10", "", "" },
        KindCase { "Picture", kImage, 0, 1,
            [](MessageModel& m, auto file) {
                m.imageChatData = std::make_shared<ChatImageDataModel>();
                // The record starts with a local path. The link expected on the wire holds
                // "/original/real/", so it has to come from the upload's reply.
                m.imageChatData->imagePath = file("pic.png", 1000);
            },
            "/original/real/pic.png</original_link>", "1", "pic.png" },
        KindCase { "GroupPicture", kImage, 1, 1,
            [](MessageModel& m, auto file) {
                m.imageChatData = std::make_shared<ChatImageDataModel>();
                // This row looks for the picture's dimensions instead of its link, in a group
                // message.
                m.imageChatData->imagePath = file("gpic.png", 800);
            },
            "<width>40</width><height>30</height>", "1", "gpic.png" },
        KindCase { "Voice", kVoice, 0, 2,
            [](MessageModel& m, auto file) {
                m.chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                // The voice link has no "real" part in its path, unlike the links of pictures and
                // locations.
                m.chatVoiceData->voicePath = file("rec.amr", 500);
                m.chatVoiceData->duration = "3";
            },
            "/original/rec.amr</original_link>", "5", "rec.amr" },
        KindCase { "Video", kVideo, 0, 4,
            [](MessageModel& m, auto file) {
                m.chatVideoModel = std::make_shared<ChatVideoModel>();
                // Before sending, the download field holds the local file. The clip is 700 bytes
                // and its preview 100, so a fileLength of 700 shows that the clip was measured;
                // the test also allows just one upload, named clip.mp4.
                m.chatVideoModel->videoDowloadUrl = file("clip.mp4", 700);
                m.chatVideoModel->videoImageLink = file("clip.png", 100);
            },
            "<fileLength>700</fileLength>", "4", "clip.mp4" },
        KindCase { "Location", kLocation, 0, 10,
            [](MessageModel& m, auto file) {
                m.locationDataModel = std::make_shared<LocationDataModel>();
                m.locationDataModel->imagePath = file("map.png", 300);
                // The link field starts out with the local path as well, so the expected
                // "/original/real/map.png" shows that the upload's reply has replaced it.
                m.locationDataModel->original_link = m.locationDataModel->imagePath;
                m.locationDataModel->latitude = "31.2";
                m.locationDataModel->longitude = "121.5";
                m.locationDataModel->location_desc = "here";
            },
            "/original/real/map.png</original_link>", "10", "map.png" },
        // The size text is the exact byte count, never a rounded number.
        KindCase { "File", kFile, 0, 6,
            [](MessageModel& m, auto file) {
                m.fileModel = std::make_shared<FileModel>();
                // The local path goes into the link field, as for the location. A general file
                // shares upload code 5 with voice.
                m.fileModel->orignal_link = file("big.txt", 2345678);
            },
            "<fileSize>2345678</fileSize>", "5", "big.txt" }),
    [](const auto& info) { return std::string(info.param.name); });

// Forwards ---------------------------------------------------------------------------------------

struct ForwardCase {
    const char* name;
    std::int64_t chatType;  // of the forward
    std::int64_t fileType;
    std::function<void(MessageModel&)> fill;
    // Takes precedence over chatType when the recipient is chosen.
    bool unknownRecipient;
    // The full list expected at the end, so an extra report fails the row just as a missing one
    // does.
    std::vector<Outcome> outcomes;
    std::string wire;  // what the forwarded stanza holds; "" when nothing may go out
};

// Without this overload GoogleTest would print a failing parameter as raw bytes.
void PrintTo(const ForwardCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatManagerForwardTest : public ChatManagerSendTest,
                               public testing::WithParamInterface<ForwardCase> { };

// Forwards a record that already has an id and times, then checks what changed in it (id,
// recipient, forward mark), what stayed (its times) and what went over the wire.
TEST_P(ChatManagerForwardTest, GoesOutOnceUnderANewIdWithItsLinksAndReportsOnce)
{
    const ForwardCase& c = GetParam();
    loggedIn();
    // A message as the user holds it: sent or received some time ago.
    auto m = record(MessageModel::kChatSingle, c.fileType);
    // Kept aside because the forward overwrites messageID. The later check searches for it inside
    // the new id, so a new id made by adding to the old one would fail as well.
    const std::string original = "orig-" + user_;
    m->messageID = original;
    m->receivedTime = "2020-01-02 03:04:05";
    m->timeStamp = 1577934245;
    if (c.fill)
        c.fill(*m);
    server().clearReceived();
    SendReports reports;
    // The unknown recipient is tested first, then the chat type decides between the test's group
    // and its peer.
    const std::string to = c.unknownRecipient    ? "nobody" + user_
        : c.chatType == MessageModel::kChatGroup ? group_
                                                 : peer_;
    chat_->forwardMessageModel(m, to, c.chatType, reports.state());
    // A forward refused before sending gets no answer from the server, so there is no socket event
    // to wait for; its outcome is compared after the clock has run.
    if (!c.wire.empty()) {
        ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }));
    }
    // A deadline or a second answer gets its time.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes, c.outcomes);
    EXPECT_TRUE(reports.progress.empty());
    EXPECT_EQ(m->messageID.find(original), std::string::npos) << "kept the old id";
    EXPECT_EQ(m->to, to);
    EXPECT_EQ(m->isForward, 1);
    // A forward changes the user's own record in place, so its history times have to survive: the
    // forward must not stamp it with the time of sending.
    EXPECT_EQ(m->receivedTime, "2020-01-02 03:04:05");
    EXPECT_EQ(m->timeStamp, 1577934245);
    // The payload's links already point to the server, so a forward reuses them and no upload
    // request may appear.
    for (const auto& r : server().received())
        EXPECT_EQ(r.user.find("uploadbynewimagetype"), std::string::npos) << "uploaded again";
    if (c.wire.empty()) {
        // Searches for the bare id here, not the quoted attribute, so a stanza that mentions it in
        // any form counts.
        EXPECT_EQ(stanzasWith(m->messageID), 0u) << "sent after a refusal";
        EXPECT_EQ(XMPPManager::defaultManager()->waitingSendCount(), 0u);
        return;
    }
    EXPECT_EQ(stanzasWith("id=\"" + m->messageID + "\""), 1u);
    EXPECT_EQ(stanzasWith(c.wire), 1u) << "wire form";
}

// A picture as it looks after an upload or a receipt: it has links for three sizes and no local
// path.
const auto kPictureLinks = [](MessageModel& m) {
    m.imageChatData = std::make_shared<ChatImageDataModel>();
    m.imageChatData->originalLink = "https://files.test/original/real/a.jpg";
    m.imageChatData->middleLink = "https://files.test/middle/a.jpg";
    m.imageChatData->smallLink = "https://files.test/small/a.jpg";
    m.imageChatData->imageName = "a.jpg";
    m.imageChatData->fileLength = "1000";
};

// Failures come from two places. An unknown peer's stanza does go out and the server's error echo
// turns it into 1028; a document link (23) and an SMS to a group (84) are refused before sending,
// hence their empty wire text.
INSTANTIATE_TEST_SUITE_P(, ChatManagerForwardTest,
    testing::Values(ForwardCase { "TextToAPeerByItsReceipt", MessageModel::kChatSingle,
                        MessageModel::kText, nullptr, false, { { true, 0 } }, "<body>hello" },
        ForwardCase { "PictureToTheGroupByItsEcho", MessageModel::kChatGroup,
            MessageModel::kPicture, kPictureLinks, false, { { true, 0 } },
            "https://files.test/original/real/a.jpg</original_link>" },
        ForwardCase { "SmsToAPeer", MessageModel::kChatSingle, MessageModel::kSms, nullptr, false,
            { { true, 0 } }, "id=\"ma176-10" },
        ForwardCase { "ToAnUnknownPeerByTheErrorEcho", MessageModel::kChatSingle,
            MessageModel::kText, nullptr, true, { { false, 1028 } }, "<body>hello" },
        ForwardCase { "PictureWithADocumentLink", MessageModel::kChatSingle, MessageModel::kPicture,
            [](MessageModel& m) {
                kPictureLinks(m);
                // Just the original link changes; the middle and small links still name a picture,
                // so the refusal with 23 rests on this one field.
                m.imageChatData->originalLink = "https://files.test/original/a.pdf";
            },
            false, { { false, 23 } }, "" },
        ForwardCase { "SmsToAGroup", MessageModel::kChatGroup, MessageModel::kSms, nullptr, false,
            { { false, 84 } }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals by the server ------------------------------------------------------------------------

TEST_F(ChatManagerSendTest, AnErrorEchoFailsTheSendWith1028)
{
    // One login serves the three cases, so a failed send must leave the connection usable for the
    // next one.
    loggedIn();
    struct Case {
        const char* name;
        Kind send;
        std::int64_t chatType;
        std::string to;
    };
    for (const Case& c : { Case { "UnknownPeer", kText, 0, "nobody" + user_ },
             Case { "UnknownGroup", kText, 1, "nogroup" + user_ },
             Case { "AtToUnknownGroup", kAt, 1, "nogroup" + user_ } }) {
        SCOPED_TRACE(c.name);
        auto m = record(c.chatType, 0);
        m->to = c.to;
        // Needed by the send that addresses users by name; the text sends are given the list too.
        m->atUserNameList = nameList({ "a" });
        SendReports reports;
        c.send(*chat_, m, reports.progressBlock(), reports.state());
        ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }));
        // After the echo has settled the send, its deadline must be gone: a leftover one would add
        // a second failure to the list.
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 1028 } }));
        EXPECT_EQ(m->sendState, MessageSendState::kFailed);
    }
}

// Concurrency ------------------------------------------------------------------------------------

TEST_F(ChatManagerSendTest, TwoSendsOfOneKindEachGetTheirOwnOutcome)
{
    // Both sends are under way at the same time on one connection, so each answer has to be
    // matched to its own message.
    loggedIn();
    struct Case {
        const char* name;
        Kind send;
        std::int64_t chatType;
    };
    for (const Case& c : { Case { "Text", kText, 0 }, Case { "At", kAt, 1 } }) {
        SCOPED_TRACE(c.name);
        auto good = record(c.chatType, 0);
        auto bad = record(c.chatType, 0);
        // The recipient is unknown in both rows, also where the chat type says group.
        bad->to = "nobody" + user_;
        for (auto& m : { good, bad })
            m->atUserNameList = nameList({ "a" });
        // Separate collectors: with a single one, swapped outcomes could not be told from correct
        // ones.
        SendReports first, second;
        // The failing one first: its answer must not reach the later send's callback.
        c.send(*chat_, bad, first.progressBlock(), first.state());
        c.send(*chat_, good, second.progressBlock(), second.state());
        // Waits for both outcomes without assuming which answer comes first.
        ASSERT_TRUE(waitUntil([&] { return !first.outcomes.empty() && !second.outcomes.empty(); }));
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        EXPECT_EQ(first.outcomes, (std::vector<Outcome> { { false, 1028 } }));
        EXPECT_EQ(second.outcomes, (std::vector<Outcome> { { true, 0 } }));
    }
}

// No answer ------------------------------------------------------------------------------------

TEST_F(ChatManagerSendTest, AMessageWithoutAnswerFailsWith65AndIsNotResent)
{
    struct Case {
        const char* name;
        bool disconnect;  // else the deadline
    };
    for (const Case& c : { Case { "Deadline", false }, Case { "Disconnect", true } }) {
        SCOPED_TRACE(c.name);
        // The second pass logs in again, so the login reports of the first must not count for it.
        reports_ = {};
        loggedIn();
        auto m = record(0, 0);
        // The id is set by hand so that the reply rule can name the message before it is sent.
        m->messageID = "silent-" + std::string(c.name) + user_;
        server().addReplyRule({ m->messageID, 0, true, -1 });
        SendReports reports;
        chat_->sendText(m, reports.progressBlock(), reports.state());
        // The stanza has to be at the server before the connection is cut or the clock moves;
        // otherwise this would test a message that was never sent.
        ASSERT_TRUE(serverGot(m->messageID));
        if (c.disconnect) {
            // The loss of the connection settles the send by itself: the clock is not moved before
            // the outcome is checked.
            ASSERT_TRUE(server().kickOff(node_));
            ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }));
            EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 65 } }));
            // The user logs in again: nothing goes out by itself.
            loggedIn();
        } else {
            // One second short of the deadline nothing may be reported; the two seconds that
            // follow carry the clock one second past it.
            clock_->runFor(XMPPManager::kSendDeadlineSeconds - 1);
            clock_->runUntilIdle();
            EXPECT_TRUE(reports.outcomes.empty()) << "failed before the deadline";
            clock_->runFor(2);
        }
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        clock_->runUntilIdle();
        EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 65 } }));
        EXPECT_EQ(m->sendState, MessageSendState::kFailed);
        // The log was not cleared after the new login, so this count covers both connections.
        EXPECT_EQ(stanzasWith(m->messageID), 1u) << "resent by itself";
        EXPECT_EQ(XMPPManager::defaultManager()->waitingSendCount(), 0u);
        server().clearReplyRules();
        // Signs out so that the next pass starts with a login of its own.
        common_->goOffLine();
        clock_->runUntilIdle();
    }
}

// Offline retry -----------------------------------------------------------------------------------

struct RetryCase {
    const char* name;
    Kind send;
    std::int64_t chatType;
    std::int64_t fileType;
    // Also selects the test's branch: 0 leads to the give-up and a fresh send, any positive value
    // to a return of the network.
    double networkBackAfter;  // seconds; 0: never
    std::vector<Outcome> outcomes;
    // Empty keeps the recipient that record() chose.
    std::string to = {};  // the recipient when not the test's peer or group
    std::size_t smsLength = 0;  // an SMS text of this many characters when not 0
};

void PrintTo(const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatManagerSendRetryTest : public ChatManagerSendTest,
                                 public testing::WithParamInterface<RetryCase> {
protected:
    // The network's return makes the library sign in again (a new configuration fetch and
    // stream): until that login is reported the old stream still reads as logged in, and a
    // clock moved meanwhile would time the new connection out.
    void networkBack()
    {
        // Taken before the network returns, so that the new login cannot be counted already and
        // the wait below cannot miss it.
        const int loginsBefore = reports_.successes;
        setNetwork(true);
        ASSERT_TRUE(waitUntil([&] { return reports_.successes > loginsBefore; }))
            << "no login after the network returned";
        ASSERT_TRUE(XMPPManager::defaultManager()->isLogined());
    }
};

// Starts a send while offline and follows it either to the network's return or to the give-up. The
// list begins with 18, reported at once, and holds one more entry for the end; failed retries in
// between stay silent.
TEST_P(ChatManagerSendRetryTest, RetriesEveryTenSecondsAndGivesUpAfter300)
{
    const RetryCase& c = GetParam();
    loggedIn();
    auto m = record(c.chatType, c.fileType);
    // The same record serves every kind in the table: title and website are for the card, the name
    // list for the send that addresses users.
    m->title = "T";
    m->website = "https://example.org";
    m->atUserNameList = nameList({ "a" });
    if (!c.to.empty())
        m->to = c.to;
    if (c.smsLength > 0)
        m->msg = std::string(c.smsLength, 's');
    // The network goes down after the login and before the send, so the send finds it missing on
    // its first try.
    setNetwork(false);
    SendReports reports;
    c.send(*chat_, m, reports.progressBlock(), reports.state());
    // Checked without moving the clock: the first refusal is reported from within the send call.
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 18 } })) << "at once";
    if (c.networkBackAfter > 0) {
        clock_->runFor(c.networkBackAfter);
        EXPECT_EQ(reports.outcomes.size(), 1u);
        // A fatal assertion inside a helper leaves just that helper; this wrapper stops the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(networkBack());
        // The record waits for the retry's next firing, which comes within one period.
        EXPECT_EQ(reports.outcomes.size(), 1u) << "handled before the retry fired";
        EXPECT_EQ(stanzasWith(m->messageID), 0u) << "sent before the retry fired";
        // One period is enough to reach the next firing. With the network back after 65 s, the
        // clock runs to 75 s and passes the firing at 70 s.
        clock_->runFor(NRIMChatManager::kRetryPeriodSeconds);
        ASSERT_TRUE(waitUntil([&] { return reports.outcomes.size() >= c.outcomes.size(); }))
            << testing::PrintToString(reports.outcomes);
        ASSERT_NO_FATAL_FAILURE(roundTrip());
    } else {
        // The give-up comes with the first firing after 300 s, not before.
        clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 5);
        EXPECT_EQ(reports.outcomes.size(), 1u) << "gave up early";
        clock_->runFor(NRIMChatManager::kRetryPeriodSeconds);
    }
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes, c.outcomes);
    // Nothing may be left waiting for a retry, however the send ended.
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
    if (c.networkBackAfter > 0)
        return;
    // Failed, and the user may send it again.
    EXPECT_EQ(stanzasWith(m->messageID), 0u);
    ASSERT_NO_FATAL_FAILURE(networkBack());
    // The same record goes out again with a new collector, which leaves the finished list of the
    // first attempt untouched.
    SendReports again;
    c.send(*chat_, m, again.progressBlock(), again.state());
    ASSERT_TRUE(waitUntil([&] { return !again.outcomes.empty(); }));
    EXPECT_EQ(again.outcomes, (std::vector<Outcome> { { true, 0 } }));
}

// 6 is the code of a give-up. An illegal recipient (26) and an SMS of 1001 characters (25) report
// 18 first as well, so the network is checked before the content, and the real refusal appears
// when a retry fires with the network back.
INSTANTIATE_TEST_SUITE_P(, ChatManagerSendRetryTest,
    testing::Values(RetryCase { "TextGivesUp", kText, 0, 0, 0, { { false, 18 }, { false, 6 } } },
        RetryCase { "CardGivesUp", kCard, 0, 13, 0, { { false, 18 }, { false, 6 } } },
        RetryCase { "SmsGivesUp", kSms, 0, 8, 0, { { false, 18 }, { false, 6 } } },
        RetryCase { "AtGivesUp", kAt, 1, 0, 0, { { false, 18 }, { false, 6 } } },
        RetryCase {
            "TextGoesOutWhenTheNetworkReturns", kText, 0, 0, 60, { { false, 18 }, { true, 0 } } },
        RetryCase {
            "AtGoesOutWhenTheNetworkReturns", kAt, 1, 0, 60, { { false, 18 }, { true, 0 } } },
        // A refusal other than the network's ends the retry: reported once, never again.
        RetryCase { "AnIllegalRecipientIsRefusedOnce", kText, 0, 0, 65,
            { { false, 18 }, { false, 26 } }, "a b" },
        RetryCase { "ATooLongSmsIsRefusedOnce", kSms, 0, 8, 65, { { false, 18 }, { false, 25 } },
            "", 1001 }),
    [](const auto& info) { return std::string(info.param.name); });

// These kinds report 18 and are done, unlike text, card and SMS: twice the retry limit passes
// without a second outcome and nothing stays pending.
TEST_F(ChatManagerSendTest, MediaAndFileSendsDoNotRetryWhileOffline)
{
    loggedIn();
    setNetwork(false);
    for (const auto& [name, send, fileType] : std::vector<std::tuple<std::string, Kind, int>> {
             { "Picture", kImage, 1 }, { "Voice", kVoice, 2 }, { "File", kFile, 6 } }) {
        SCOPED_TRACE(name);
        SendReports reports;
        send(*chat_, record(0, fileType), reports.progressBlock(), reports.state());
        clock_->runFor(NRIMChatManager::kRetryLimitSeconds * 2);
        EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 18 } }));
    }
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
}

// Upload retry
// --------------------------------------------------------------------------------------

TEST_F(ChatManagerSendTest, AFailedUploadRetriesEveryTenSecondsAndReportsOnlyItsEnd)
{
    loggedIn();
    struct Case {
        const char* name;
        double serverBackAfter;  // 0: never
        std::vector<Outcome> outcomes;
    };
    for (const Case& c : { Case { "ServerBack", 25, { { true, 0 } } },
             Case { "ServerNeverBack", 0, { { false, 6 } } } }) {
        SCOPED_TRACE(c.name);
        auto shared = CImServerConfigModel::defaultManager();
        // The configuration object is shared by the process, so the working url is kept and put
        // back at the end of each pass.
        const std::string working = shared->fileUpdateUrl;
        // Points uploads at a port other than the server's, so the attempts fail and leave no
        // trace in its log.
        shared->fileUpdateUrl = "http://127.0.0.1:1/pafs/rest/uploadservices/uploadbynewimagetype";
        auto m = record(0, 1);
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imagePath = file(std::string(c.name) + ".png", 600);
        server().clearReceived();
        SendReports reports;
        chat_->sendImage(m, reports.progressBlock(), reports.state());
        clock_->runUntilIdle();
        if (c.serverBackAfter > 0) {
            // 25 s cover the retries at 10 and 20 s; both fail, and neither may be reported.
            clock_->runFor(c.serverBackAfter);
            EXPECT_TRUE(reports.outcomes.empty()) << "a failed upload reported";
            // Restoring the field is all that makes the next retry succeed, so an attempt has to
            // read the url when it starts, not keep the one from the first try.
            shared->fileUpdateUrl = working;
            ASSERT_TRUE(advanceUntil([&] { return !reports.outcomes.empty(); }, 30));
        } else {
            // Uploads fail at every firing; the give-up is the first failure after 300 s.
            EXPECT_FALSE(advanceUntil(
                [&] { return !reports.outcomes.empty(); }, NRIMChatManager::kRetryLimitSeconds - 1))
                << "gave up before 300 s";
            ASSERT_TRUE(advanceUntil([&] { return !reports.outcomes.empty(); }, 30));
        }
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
        clock_->runUntilIdle();
        EXPECT_EQ(reports.outcomes, c.outcomes);
        std::size_t uploads = 0;
        for (const auto& r : server().received())
            uploads
                += r.channel == "http" && r.user.find("uploadbynewimagetype") != std::string::npos;
        // Failed attempts never reached this server, so its log shows the one successful upload,
        // or none if the url stayed broken.
        EXPECT_EQ(uploads, c.serverBackAfter > 0 ? 1u : 0u) << "uploaded again after success";
        EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
        shared->fileUpdateUrl = working;
    }
}

TEST_F(ChatManagerSendTest, AnUploadThatEndsWhileSignedOutWaitsForTheLoginAndIsNotUploadedAgain)
{
    loggedIn();
    // The upload goes through a slow link, so it ends after the stream has dropped.
    faultproxy::FaultProxy slow("127.0.0.1", server().httpPort());
    ASSERT_TRUE(slow.start());
    // The delay leaves time to cut the stream while the upload's reply is still on its way.
    slow.setDelay(0.3);
    auto shared = CImServerConfigModel::defaultManager();
    const std::string working = shared->fileUpdateUrl;
    // The same service path on the proxy's port, so the request still reaches the test server and
    // its log.
    shared->fileUpdateUrl = "http://127.0.0.1:" + std::to_string(slow.port())
        + "/pafs/rest/uploadservices/uploadbynewimagetype";
    auto m = record(0, 1);
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imagePath = file("late.png", 600);
    server().clearReceived();
    SendReports reports;
    chat_->sendImage(m, reports.progressBlock(), reports.state());
    ASSERT_TRUE(server().kickOff(node_));
    // The sign-out has to be noticed before the upload's end is awaited; the case depends on that
    // order.
    ASSERT_TRUE(waitUntil([&] { return !XMPPManager::defaultManager()->isLogined(); }));
    // The reply filled the payload while nobody was signed in.
    ASSERT_TRUE(waitUntil([&] { return !m->imageChatData->originalLink.empty(); }));
    // Can be put back now that the upload is over. A wrongful second upload would go straight to
    // the server and still be counted below.
    shared->fileUpdateUrl = working;
    auto uploads = [] {
        std::size_t n = 0;
        for (const auto& r : server().received())
            n += r.channel == "http" && r.user.find("uploadbynewimagetype") != std::string::npos;
        return n;
    };
    // Three retry periods without a login: the send has to stay pending, with no failure reported
    // and no stanza written.
    clock_->runFor(3 * NRIMChatManager::kRetryPeriodSeconds);
    clock_->runUntilIdle();
    EXPECT_TRUE(reports.outcomes.empty()) << testing::PrintToString(reports.outcomes);
    EXPECT_EQ(stanzasWith(m->messageID), 0u) << "handed to a stream that was not signed in";

    reports_ = {};
    loggedIn();
    // After the login the waiting send goes out with the next retry, at most one period away.
    clock_->runFor(NRIMChatManager::kRetryPeriodSeconds);
    ASSERT_TRUE(waitUntil([&] { return !reports.outcomes.empty(); }));
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { true, 0 } }));
    EXPECT_EQ(stanzasWith("id=\"" + m->messageID + "\""), 1u);
    // The log has been running since before the first upload, so one entry means that the retry
    // used the links already in the record.
    EXPECT_EQ(uploads(), 1u) << "uploaded again";
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
}

// Logout
// -------------------------------------------------------------------------------------------

TEST_F(ChatManagerSendTest, LogoutEndsPendingSendsSoNoneGoesOutOnTheNextUsersConnection)
{
    loggedIn();
    auto text = record(0, 0);
    auto picture = record(0, 1);
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    picture->imageChatData->imagePath = file("later.png", 400);
    // The text waits for the network; the picture's upload fails and waits for its retry.
    CImServerConfigModel::defaultManager()->fileUpdateUrl
        = "http://127.0.0.1:1/pafs/rest/uploadservices/uploadbynewimagetype";
    SendReports pictureReports;
    chat_->sendImage(picture, pictureReports.progressBlock(), pictureReports.state());
    // The upload has to have failed before the count is read, as that is what puts the picture
    // among the pending sends.
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    ASSERT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 1u);
    clock_->runFor(1);
    setNetwork(false);
    SendReports textReports;
    chat_->sendText(text, textReports.progressBlock(), textReports.state());
    ASSERT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 2u);

    // The logout ends the sends within the call: the checks below follow without a wait or a clock
    // step.
    common_->goOffLine();
    // The text had already reported 18 when it found no network, so 6 is its second entry. The
    // picture's failed upload was silent, so 6 is its first.
    EXPECT_EQ(textReports.outcomes, (std::vector<Outcome> { { false, 18 }, { false, 6 } }));
    EXPECT_EQ(pictureReports.outcomes, (std::vector<Outcome> { { false, 6 } }));
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);

    // The next user signs in; the retries' times pass.
    setNetwork(true);
    server().clearReceived();
    // From here the fixture stands for the other user; the node is the user name and the key
    // joined by #.
    user_ = peer_;
    node_ = peer_ + "#" + std::string(kKey);
    reports_ = {};
    loggedIn();
    clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 20);
    clock_->runUntilIdle();
    // Searches for the text itself and not for the id, so a resend under a new id would be found
    // too.
    EXPECT_EQ(stanzasWith(text->msg), 0u) << "sent on the next user's connection";
    EXPECT_EQ(textReports.outcomes.size(), 2u);
    EXPECT_EQ(pictureReports.outcomes.size(), 1u);
}

// The same guarantee without a logout: the login under another name is what has to end the earlier
// user's sends.
TEST_F(ChatManagerSendTest, AnotherUsersLoginEndsTheLastUsersPendingSends)
{
    loggedIn();
    auto shared = CImServerConfigModel::defaultManager();
    const std::string working = shared->fileUpdateUrl;
    shared->fileUpdateUrl = "http://127.0.0.1:1/pafs/rest/uploadservices/uploadbynewimagetype";
    auto picture = record(0, 1);
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    picture->imageChatData->imagePath = file("mine.png", 400);
    SendReports reports;
    chat_->sendImage(picture, reports.progressBlock(), reports.state());
    ASSERT_NO_FATAL_FAILURE(uploadEnded());
    ASSERT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 1u);
    clock_->runFor(1);

    // The next user signs in on the same library without a logout in between.
    user_ = peer_;
    node_ = peer_ + "#" + std::string(kKey);
    reports_ = {};
    loggedIn();
    // Reported by the time the new login is complete, before any retry period has passed.
    EXPECT_EQ(reports.outcomes, (std::vector<Outcome> { { false, 6 } }));
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
    // Restored before the clock runs, so a retry that had survived would reach the server and show
    // up in the checks below.
    shared->fileUpdateUrl = working;
    server().clearReceived();
    clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 20);
    clock_->runUntilIdle();
    EXPECT_EQ(reports.outcomes.size(), 1u);
    EXPECT_EQ(stanzasWith(picture->messageID), 0u) << "sent on the next user's connection";
    for (const auto& r : server().received())
        EXPECT_EQ(r.user.find("uploadbynewimagetype"), std::string::npos) << "uploaded later";
}

}  // namespace
