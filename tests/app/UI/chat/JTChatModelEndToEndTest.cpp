// The chat model over the real IM bridge against the IM stand-in on loopback: A is the model
// of the signed-in user 10001, B (10003) and C (10005) are raw clients. What arrives for A
// goes through a small stand-in of the conversation list (store, then the open chat). Time-outs
// run on the virtual clock; waits for socket I/O end on what arrived.
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/api/models/JTModels.h"
#include "app/storage/DataHelpers.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

using chattest::waitUntil;

// Session ids join a contact id and a corp id with an underscore: contacter "10003" of corp 1001
// has the conversation "10003_1001". The same text keys storedMessages(), and ChatBridge::node()
// turns it into the account name on the server.
constexpr const char* kB = "10003_1001";
constexpr const char* kC = "10005_1001";

// What the conversation list does with an arriving message, in short: store it with its
// conversation, then hand it to the open chat of that conversation.
class ListStandIn : public JTForwardSenderHost {
public:
    // Weak, so the list does not keep the model alive. Once the model is reset, deliver() still
    // stores messages but hands them to no chat.
    std::weak_ptr<JTChatModel> chat;
    int arrived = 0;

    // The merge result is dropped on purpose: the open chat gets its message whatever the merge
    // reports. A message with no session id falls back to an empty id and so matches no normal
    // chat.
    void deliver(const std::shared_ptr<MessageModel>& m)
    {
        ++arrived;
        auto id = NSUtil::getSessionIDFromMessageModel(*m).value_or("");
        auto store = JTIMSessionDataBaseNew::shareInstance();
        // As the engine merges it: a message of a stored conversation counts in its row.
        if (store)
            (void)JTMessageMerger::merge(*store, m);
        if (auto open = chat.lock(); open && open->sessionID() == id)
            open->receiveMessage(m);
    }
    // Answers that no conversation exists for any contact, so the forward sender cannot borrow one
    // from its host and has to manage with the contact alone.
    std::shared_ptr<JTSessionInfo> isSessionExistWithContacter(const JTContacter&) override
    {
        return nullptr;
    }
    void refreshDataWithSession(const std::shared_ptr<JTSessionInfo>&) override { }
};

class ChatModelEndToEndTest : public ChatModelTest {
protected:
    // The base set-up runs first because signIn() already needs clock_. A failed sign-in ends the
    // set-up here instead of letting each test run into a time-out.
    void SetUp() override
    {
        ChatModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
        // C's account is added by hand with the shared IM password, the same one peerC() logs in
        // with later.
        ASSERT_TRUE(bridge.server().addUser({ chattest::ChatBridge::node(kC),
            ImServiceSettings::current().imPassword, kC, "", "" }));
        // The handler holds its own reference to the list, so the list outlives any late delivery
        // until TearDown() replaces the handler.
        JTIM_SDK_Manager::receiveMessage([list = list](const auto& m) { list->deliver(m); });
    }
    // Runs in reverse order of dependence: the handler goes first so nothing arriving late reaches
    // a model being torn down, then the model and the raw clients, then the sign-out. The base
    // comes last because signOut() still uses clock_.
    void TearDown() override
    {
        JTIM_SDK_Manager::receiveMessage(nullptr);
        model.reset();
        peers.clear();
        bridge.signOut(clock_);
        ChatModelTest::TearDown();
    }

    // The model over the real bridge. While `withhold` is set, the stand-in swallows its
    // answers to each message sent (a rule added before the send, so none can slip through).
    void openReal(const std::shared_ptr<JTSessionInfo>& session)
    {
        JTChatBridge real = JTChatBridge::standard();
        // Captures the fixture and not the flag's value, so a test may set `withhold` after
        // openReal() and it counts from the next send. The rule is keyed by message id and leaves
        // the answers to other messages alone.
        auto hold = [this](const std::shared_ptr<MessageModel>& m) {
            if (withhold)
                bridge.server().addReplyRule({ m->messageID, 0, true, -1 });
        };
        // Only text and picture sends are wrapped. Voice keeps the standard bridge function, so
        // `withhold` has no effect on sendAudio().
        real.sendText = [hold](const auto& m, auto progress, auto result) {
            hold(m);
            JTIM_SDK_Manager::sendTextMessage(m, std::move(progress), std::move(result));
        };
        real.sendImage = [hold](const auto& m, auto progress, auto result) {
            hold(m);
            JTIM_SDK_Manager::sendImageMessage(m, std::move(progress), std::move(result));
        };
        model = JTChatModel::create(JTSessionInfo::createWithSession(*session), real);
        // The handler and the list's link are in place before load(), so changes made by loading
        // are recorded as well. A test that wants only later changes clears `changes` itself.
        model->setChangeHandler([this](const JTChatChange& c) { changes.push_back(c); });
        list->chat = model;
        model->load();
    }

    // Returns null when connecting, logging in or the round trip fails, so callers assert on the
    // result. The round trip after presence() makes sure the server has handled the presence
    // before anyone sends to C. `peers` keeps the client connected until TearDown().
    std::shared_ptr<testsupport::RawXmppClient> peerC()
    {
        auto p = std::make_shared<testsupport::RawXmppClient>("");
        if (!p->connect(bridge.server().xmppPort())
            || !p->login(chattest::ChatBridge::node(kC), ImServiceSettings::current().imPassword))
            return nullptr;
        p->presence();
        if (!p->roundTrip())
            return nullptr;
        peers.push_back(p);
        return p;
    }

    // The id and body are pasted into the stanza without escaping, so callers must pass text free
    // of XML markup characters. The request element asks the receiver for a delivery receipt.
    static void say(
        testsupport::RawXmppClient& from, const std::string& id, const std::string& body)
    {
        from.send("<message type='chat' id='" + id + "' to='" + chattest::ChatBridge::node(kMe)
            + "@orbalt.test'><body>" + body
            + "</body><request xmlns='urn:xmpp:receipts'/></message>");
    }

    // Read receipts the stand-in got from A, as (to, guid) texts.
    [[nodiscard]] std::vector<std::string> readReceipts()
    {
        // A cheap text search drops unrelated traffic before any parsing. Stanzas that do not
        // parse or have no received child are skipped. Address and guid are joined by one space,
        // and callers split at the first one.
        std::vector<std::string> out;
        for (const auto& r : bridge.server().received()) {
            if (r.channel != "xmpp" || r.user != chattest::ChatBridge::node(kMe)
                || r.text.find("readed") == std::string::npos)
                continue;
            auto node = testsupport::parseXml(r.text);
            const auto* received = node ? node->child("received") : nullptr;
            if (received)
                out.push_back(node->attr("to") + " " + received->attr("guid"));
        }
        return out;
    }

    // Runs the loop until every record of `log` has its completion, then lets the user's
    // stream take a round trip (when a fault left it signed in) and the queues settle: true when
    // exactly `completions` came.
    bool settled(const SendLog& log, std::size_t completions)
    {
        // Waiting accepts n or more, while the last check wants exactly n. With n = 2, a third
        // completion that turns up during the round trip makes the result false instead of passing
        // unnoticed.
        const auto n = static_cast<long>(completions);
        if (!waitUntil([&] {
                clock_->runUntilIdle();
                return log.completions() >= n;
            }))
            return false;
        // Skipped when signed out, since a round trip cannot succeed then and some faults
        // legitimately end in that state.
        if (bridge.isSignedIn() && !testsupport::imRoundTrip())
            return false;
        if (!testsupport::settleNetwork() || !clock_->runUntilIdle())
            return false;
        // The expectation puts both numbers into the test log; the return value alone would only
        // tell the caller that something was off.
        EXPECT_EQ(log.completions(), n);
        return log.completions() == n;
    }

    // A single flat colour keeps the file small, so its upload ends quickly. If encoding fails,
    // the expectation records it and the caller gets empty data.
    static foundation::Data fixtureJpeg()
    {
        ui::ImageContext canvas({ 160, 120 }, 1.0, true);
        canvas.context().fillRect({ 0, 0, 160, 120 }, ui::Color::rgb(200, 80, 40));
        auto jpeg = canvas.makeImage()->encodeJPEG(0.8);
        EXPECT_TRUE(jpeg);
        return jpeg ? *jpeg : foundation::Data {};
    }

    // Splits the link into origin and path, as the client takes them apart. With the scheme "http"
    // the double slash is at 5, so the host starts at 7, and the next slash from there begins the
    // path. The link must have a path. Any failure or status other than 200 gives an empty string.
    static std::string fetch(const std::string& link)
    {
        auto hostStart = link.find("//") + 2;
        auto pathStart = link.find('/', hostStart);
        httplib::Client http(link.substr(0, pathStart));
        auto res = http.Get(link.substr(pathStart));
        return res && res->status == 200 ? res->body : std::string();
    }

    chattest::ChatBridge bridge;
    bool withhold = false;
    // Shared because the receive handler and, in the forwarding test, the sender hold it too.
    std::shared_ptr<ListStandIn> list = std::make_shared<ListStandIn>();
    std::vector<std::shared_ptr<testsupport::RawXmppClient>> peers;
};

// Shows the values of msgSendState: 1 while sending, 0 once sent. The failure tests further down
// add 2 for failed.
TEST_F(ChatModelEndToEndTest, SentTextGoesFromSendingToSentOnTheServerReceipt)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    auto s = single();
    openReal(s);
    SendLog log;
    ASSERT_TRUE(model->sendText("你好，B"));
    auto record = model->messages().back();
    // Checked before settled() runs the loop, while the send is still open.
    EXPECT_EQ(record->msgSendState, 1);
    ASSERT_TRUE(settled(log, 1));

    EXPECT_EQ(log.names().back(), "xmppSendCompleteNtf");
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(log.entries.back().storedState, 0);
    EXPECT_EQ(record->msgSendState, 0);
    // Matches on the message id, since other stanzas may reach B before this one.
    auto got = b->waitFor([&](const testsupport::XmlNode& n) {
        return n.name == "message" && n.attr("id") == record->messageID;
    });
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->child("body"));
    EXPECT_EQ(got->child("body")->text, "你好，B");
}

TEST_F(ChatModelEndToEndTest, OpeningReadsWhatCameWhileClosedAndAnswersOnce)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    auto s = single();
    for (const char* id : { "m1", "m2", "m3" })
        say(*b, id, std::string("消息") + id);
    // The wait stops at three or more; only after settling is the count checked for exactly three,
    // so a message delivered twice would show.
    ASSERT_TRUE(waitUntil([&] { return list->arrived >= 3; }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(list->arrived, 3);
    auto before = storedMessages(kB);
    ASSERT_EQ(before.size(), 3u);
    // Picks the newest guid by the model's own ordering rule, not by row position. The single
    // receipt sent on opening must carry this guid.
    std::string newest;
    for (const auto& m : before) {
        EXPECT_FALSE(m->isRead);
        if (JTChatRules::isNewerGuid(m->guid, newest))
            newest = m->guid;
    }
    ASSERT_FALSE(newest.empty());

    openReal(s);
    // Drops what load() reported, so the Read changes counted below come from didAppear() alone.
    changes.clear();
    model->didAppear();
    std::vector<std::size_t> reads;
    for (const auto& c : changes)
        if (c.kind == JTChatChange::Kind::Read)
            reads.push_back(c.count);
    // One Read change with a count of 3 is expected, not three changes of 1 each.
    EXPECT_EQ(reads, std::vector<std::size_t> { 3 }) << "the badge comes down by three";
    for (const auto& m : storedMessages(kB))
        EXPECT_TRUE(m->isRead) << m->msg;
    std::string to = chattest::ChatBridge::node(kB) + "@orbalt.test";
    ASSERT_TRUE(waitUntil([&] { return !readReceipts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(readReceipts().size(), 1u) << "one answer for what came while closed";

    // B's fourth, while the chat is open: a row, read, answered.
    say(*b, "m4", "第四条");
    // The receipt list is never cleared, so the second entry is the answer to m4 and the first is
    // still the one from opening.
    ASSERT_TRUE(waitUntil([&] { return readReceipts().size() >= 2; }));
    ASSERT_TRUE(bridge.settled(clock_));
    auto receipts = readReceipts();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(list->arrived, 4);
    // Tests that the address part starts with B's address, so a resource after it is accepted.
    EXPECT_EQ(receipts[0].substr(0, receipts[0].find(' ')).rfind(to, 0), 0u) << receipts[0];
    EXPECT_EQ(receipts[0].substr(receipts[0].find(' ') + 1), newest);
    ASSERT_EQ(model->messages().size(), 4u);
    auto fourth = model->messages().back();
    EXPECT_EQ(fourth->msg, "第四条");
    EXPECT_TRUE(fourth->isRead);
    EXPECT_EQ(receipts[1].substr(receipts[1].find(' ') + 1), fourth->guid);
    EXPECT_TRUE(storedMessages(kB).back()->isRead);
}

TEST_F(ChatModelEndToEndTest, PictureAndVoiceArriveWhole)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    auto s = single();
    openReal(s);
    SendLog log;

    // These exact bytes are compared with the download at the end, which would fail if the
    // original were encoded again on its way up.
    auto jpeg = fixtureJpeg();
    ASSERT_TRUE(model->sendImage(jpeg, 160, 120));
    // The recording has to lie in the model's own folder, because the converted file is looked up
    // there as "voice34.amr" afterwards.
    auto wavPath = *model->fileInFolder("voice34.wav");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(wavPath, wav(3.4)).ok());
    ASSERT_TRUE(model->sendAudio("voice34", wavPath.string()));
    ASSERT_TRUE(settled(log, 2));

    // Rows come back in the order of sending: the picture is 0 and the voice message 1.
    auto picture = storedMessages(kB)[0];
    auto voice = storedMessages(kB)[1];
    EXPECT_EQ(picture->msgSendState, 0);
    EXPECT_EQ(voice->msgSendState, 0);
    ASSERT_TRUE(voice->chatVoiceData);
    EXPECT_EQ(voice->chatVoiceData->voiceName, "voice34.amr");
    // The 3.4 seconds are kept as a whole number in text form. Cutting and rounding both give "3"
    // here, so the test does not tell them apart.
    EXPECT_EQ(voice->chatVoiceData->duration, "3");

    // B fetches both from the upload service.
    auto pictureStanza = b->waitFor([&](const testsupport::XmlNode& n) {
        return n.name == "message" && n.attr("id") == picture->messageID;
    });
    auto voiceStanza = b->waitFor([&](const testsupport::XmlNode& n) {
        return n.name == "message" && n.attr("id") == voice->messageID;
    });
    ASSERT_TRUE(pictureStanza && voiceStanza);
    ASSERT_TRUE(picture->imageChatData);
    std::string original = picture->imageChatData->originalLink;
    ASSERT_FALSE(original.empty());
    EXPECT_TRUE(chattest::mentions(*pictureStanza, original));
    auto gotPicture = fetch(original);
    EXPECT_EQ(gotPicture, std::string(jpeg.begin(), jpeg.end()));

    std::string link = voice->chatVoiceData->voiceUrl;
    ASSERT_FALSE(link.empty());
    EXPECT_TRUE(chattest::mentions(*voiceStanza, link));
    auto gotVoice = fetch(link);
    // The expected voice bytes are read from the converted file on disk, so the check covers the
    // AMR file and not the WAV it was made from.
    auto amr
        = foundation::FileManager::defaultManager().contents(*model->fileInFolder("voice34.amr"));
    ASSERT_TRUE(amr.ok());
    EXPECT_EQ(gotVoice, std::string(amr.value().begin(), amr.value().end()));
    // Guards the substr and the subtraction below. The file is a 6-byte header plus frames: 3.4 s
    // / 0.02 s = 170 frames, and 6 + 170 × 32 = 5446 bytes.
    ASSERT_GE(gotVoice.size(), 6u);
    EXPECT_EQ(gotVoice.substr(0, 6), "#!AMR\n");
    // 12.2 kbit/s frames are 32 bytes: 3.4 s of 20-ms frames.
    EXPECT_EQ((gotVoice.size() - 6) / 32, 170u);
}

TEST_F(ChatModelEndToEndTest, GatewayTextWithADroppedAnswerEndsFailed)
{
    // The number 80716 is not an account itself: its texts go to "msggw1", as record->to shows, so
    // that account must exist on the server.
    ASSERT_TRUE(bridge.server().addUser({ chattest::ChatBridge::node("msggw1"),
        ImServiceSettings::current().imPassword, "msggw1", "", "" }));
    auto s = single("80716");
    openReal(s);
    SendLog log;
    withhold = true;
    ASSERT_TRUE(model->sendText("余额"));
    auto record = model->messages().back();
    EXPECT_EQ(record->to, "msggw1");
    // After 60 virtual seconds without an answer the message must still count as sending, in
    // memory and in the store.
    clock_->runFor(60);
    clock_->runUntilIdle();
    EXPECT_EQ(record->msgSendState, 1);
    EXPECT_EQ(SendLog::storedState(record->messageID), 1);
    // Steps past the full deadline by one second, whatever its value, so the time-out has fired
    // before the result is checked.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
    ASSERT_TRUE(settled(log, 1));
    EXPECT_EQ(record->msgSendState, 2);
    EXPECT_EQ(log.entries.back().storedState, 2);
}

TEST_F(ChatModelEndToEndTest, GroupMentionGoesThroughTheAtOperation)
{
    const std::string key = ImServiceSettings::current().appKey;
    auto me = chattest::ChatBridge::node(kMe);
    ASSERT_TRUE(bridge.server().addGroup({ "2001", key, "晚饭", me,
        { me, chattest::ChatBridge::node(kB), chattest::ChatBridge::node(kC) }, {} }));
    auto b = bridge.peer();
    auto c = peerC();
    ASSERT_TRUE(b && c);
    // A group conversation uses the group's id as both session and buddy id, with session type 1.
    // It is saved before openReal() so that the chat opens on a stored conversation.
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "2001";
    s->buddyID = "2001";
    s->sessionType = 1;
    s->sessionName = "晚饭";
    ASSERT_TRUE(updateLocalSave(s));
    openReal(s);
    // Clears the traffic log before the chat appears, so the closing check on read receipts covers
    // everything from didAppear() onwards.
    bridge.server().clearReceived();
    model->didAppear();
    ASSERT_TRUE(model->opensMemberPicker());

    SendLog log;
    // Picks a member into an empty text at position 0. The returned text holds the mention, to
    // which the rest of the message is simply appended.
    auto pick = model->pickMember("", 0, false, JTChatMember { "王五", "10003" });
    ASSERT_TRUE(model->sendText(pick.text + "晚上见"));
    ASSERT_TRUE(settled(log, 1));
    auto record = model->messages().back();
    EXPECT_EQ(record->msgSendState, 0);
    // The collected mentions are used up by the send; left in place, they would leak into the next
    // message.
    EXPECT_TRUE(model->atUserDict().empty());

    // What the stand-in got: the text without its end mark, B's id in the mention list.
    std::string sent;
    // Keeps only stanzas from the user that start as a message, carry this id and have a body.
    // That leaves out other stanzas naming the same id, such as acknowledgements.
    for (const auto& r : bridge.server().received())
        if (r.channel == "xmpp" && r.user == me
            && r.text.find(record->messageID) != std::string::npos
            && r.text.rfind("<message", 0) == 0 && r.text.find("<body") != std::string::npos)
            sent = r.text;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_NE(sent.find("@王五 晚上见"), std::string::npos) << sent;
    // The member was picked as "10003", but the stanza must name the full id with its corp part.
    EXPECT_NE(sent.find(kB), std::string::npos) << sent;
    // B is mentioned and C is not, yet both must get the same visible text.
    for (auto* peer : { b.get(), c.get() }) {
        auto got = peer->waitFor([&](const testsupport::XmlNode& n) {
            return n.name == "message" && n.child("body")
                && n.child("body")->text == "@王五 晚上见";
        });
        EXPECT_TRUE(got);
    }
    // Opening the group answers nothing.
    EXPECT_TRUE(readReceipts().empty());
}

TEST_F(ChatModelEndToEndTest, ForwardedPictureReachesBothAndDeleteTakesRowRecordAndFile)
{
    auto b = bridge.peer();
    auto c = peerC();
    ASSERT_TRUE(b && c);
    JTForwardBridge forwardBridge;
    // Adapts the callbacks: the SDK reports (message, ok) while the forward bridge expects (ok,
    // message), and the message passed along with progress is dropped.
    forwardBridge.sendImageMessage = [](auto record, auto progress, auto result) {
        JTIM_SDK_Manager::sendImageMessage(
            record, [progress](const auto&, double f) { progress(f); },
            [result](const std::shared_ptr<MessageModel>& m, bool ok) { result(ok, m); });
    };
    // Hands back the JPEG bytes the forwarded picture already carries and ignores the quality. A
    // value of another type gives no data.
    forwardBridge.encodeJPEG = [](const foundation::Value& picture, double) {
        auto p = picture.objectAs<JTChatForwardPicture>();
        return p ? std::optional<foundation::Data>(p->jpeg) : std::nullopt;
    };
    auto sender = JTForwardSender::create(
        list, forwardBridge, foundation::DispatchQueue::createSerial("receive.msg.queue"));
    int posts = 0;
    // The handler refers to `posts` and `sender` on this test's stack, so it has to be removed
    // before they go out of scope. `this` is the key for removing it.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, JTForwardSender::kImageNtf, [&](const foundation::Notification& n) {
            ++posts;
            sender->sendXmppImageWithContacter(n);
        });

    auto s = single();
    openReal(s);
    SendLog log;
    auto jpeg = fixtureJpeg();
    ASSERT_TRUE(model->sendImage(jpeg, 160, 120));
    ASSERT_TRUE(settled(log, 1));
    auto picture = model->messages().back();
    auto contactB = std::make_shared<JTContacter>();
    contactB->contacterID = "10003";
    contactB->corpID = 1001;
    auto contactC = std::make_shared<JTContacter>();
    contactC->contacterID = "10005";
    contactC->corpID = 1001;
    // Forwarding to two contacts posts a single notification, and the sender makes one message per
    // contact from it. With the original that gives the three completions awaited next.
    ASSERT_TRUE(model->forwardMessage(picture, { contactB, contactC }));
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(settled(log, 3));
    foundation::NotificationCenter::defaultCenter().removeObserver(this);

    // Each gets the original and the copy (B) or the copy alone (C), all as pictures.
    auto pictures = [&](testsupport::RawXmppClient& peer, std::size_t n) {
        std::size_t seen = 0;
        while (seen < n && peer.waitFor([](const testsupport::XmlNode& x) {
            return x.name == "message" && x.child("body");
        }))
            ++seen;
        return seen;
    };
    EXPECT_EQ(pictures(*b, 2), 2u);
    EXPECT_EQ(pictures(*c, 1), 1u);
    // And nothing more: everything the user sent is at the stand-in since settled().
    for (auto* peer : { b.get(), c.get() }) {
        auto rest = peer->takeBeforeBarrier();
        ASSERT_TRUE(rest);
        EXPECT_EQ(std::count_if(rest->begin(), rest->end(),
                      [](const auto& x) { return x.name == "message" && x.child("body"); }),
            0);
    }
    for (const auto& m : storedMessages(kC))
        EXPECT_EQ(m->msgSendState, 0);

    auto file = *model->fileInFolder(picture->imageChatData->imageName);
    ASSERT_TRUE(foundation::FileManager::defaultManager().fileExists(file));
    // B's conversation holds the original and the forwarded copy, so deleting must take away
    // exactly one record and leave the other.
    std::size_t before = storedMessages(kB).size();
    model->removeMessage(picture);
    EXPECT_EQ(storedMessages(kB).size(), before - 1);
    EXPECT_FALSE(foundation::FileManager::defaultManager().fileExists(file));
    EXPECT_TRUE(std::none_of(model->messages().begin(), model->messages().end(),
        [&](const auto& m) { return m == picture; }));
    sender->stop();
}

// CutUpload: the upload's connection is reset half-way and the way opens again; UploadDown:
// it is reset and every new one is refused.
enum class Fault { RestartStandIn, CutLink, CutUpload, UploadDown };

// Reuses the whole end-to-end fixture and runs its one test once for each fault.
class ChatModelFaultTest : public ChatModelEndToEndTest,
                           public testing::WithParamInterface<Fault> { };

TEST_P(ChatModelFaultTest, NothingIsLeftSending)
{
    auto s = single();
    openReal(s);
    SendLog log;
    // The two upload faults hit only the HTTP way and leave the chat stream alone, so they are
    // handled here and return early. The stream faults follow below.
    if (GetParam() == Fault::CutUpload || GetParam() == Fault::UploadDown) {
        // The picture's body trickles through the upload proxy and is cut half-way.
        bridge.uploadProxy().setChunkBytes(256);
        bridge.uploadProxy().setDelay(0.02);
        // Noise: a picture that JPEG cannot squeeze, some tens of kilobytes.
        ui::ImageContext canvas({ 200, 150 }, 1.0, true);
        // A fixed seed makes the picture the same on every run; the unsigned arithmetic wraps by
        // definition. The first step gives 1015568748, whose top three bytes are the colour 60,
        // 136, 89. The loops paint 100 × 75 = 7500 blocks of 2 × 2 pixels.
        std::uint32_t seed = 1;
        for (int y = 0; y < 150; y += 2)
            for (int x = 0; x < 200; x += 2) {
                seed = seed * 1664525u + 1013904223u;
                canvas.context().fillRect({ double(x), double(y), 2, 2 },
                    ui::Color::rgb(
                        int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255)));
            }
        auto jpeg = canvas.makeImage()->encodeJPEG(0.9);
        ASSERT_TRUE(jpeg);
        // The size must be well above the 2048 bytes awaited below, so that a good part of the
        // picture is still to come when the connection is cut.
        ASSERT_GT(jpeg->size(), 8192u);
        ASSERT_TRUE(model->sendImage(*jpeg, 200, 150));
        ASSERT_TRUE(waitUntil([&] { return bridge.uploadProxy().bytesForwarded() > 2048; }));
        ASSERT_EQ(log.completions(), 0) << "the upload ended before the cut";
        const bool down = GetParam() == Fault::UploadDown;
        // Refusal is switched on before the cut. The other way round, a quick retry could slip in
        // between and turn UploadDown into CutUpload.
        bridge.uploadProxy().setRejectNew(down);
        bridge.uploadProxy().cutAll();
        // The throttle is lifted so that a retry, where the way is open again, runs at full speed.
        bridge.uploadProxy().setChunkBytes(0);
        bridge.uploadProxy().setDelay(0);
        // Each turn moves the virtual clock ten seconds, so retry and time-out timers fire while
        // real socket events are also awaited.
        ASSERT_TRUE(waitUntil([&] {
            clock_->runFor(10);
            return log.completions() > 0;
        }));
        ASSERT_TRUE(bridge.settled(clock_));
        EXPECT_EQ(log.completions(), 1);
        ASSERT_EQ(model->messages().size(), 1u);
        const auto& picture = model->messages()[0];
        // After CutUpload both sent and failed are acceptable, as long as the message is no longer
        // sending. With UploadDown only failed is.
        EXPECT_NE(picture->msgSendState, 1);
        if (down) {
            EXPECT_EQ(picture->msgSendState, 2);
        }
        EXPECT_EQ(SendLog::storedState(picture->messageID), picture->msgSendState);
        // A failed picture never went out as a message; a sent one went once.
        EXPECT_EQ(bridge.messagesTo(kB, picture->messageID), picture->msgSendState == 0 ? 1u : 0u);
        return;
    }
    // The answers are held back, so the fault finds both sends under way.
    withhold = true;
    ASSERT_TRUE(model->sendText("在路上"));
    auto jpeg = fixtureJpeg();
    ASSERT_TRUE(model->sendImage(jpeg, 10, 10));
    // The picture is row 1, after the text. Its message at the server means its upload is over and
    // only the answer is outstanding.
    ASSERT_TRUE(
        waitUntil([&] { return bridge.messagesTo(kB, model->messages()[1]->messageID) > 0; }));
    // Cleared before the fault, so anything sent again afterwards is answered normally.
    bridge.server().clearReplyRules();
    if (GetParam() == Fault::RestartStandIn) {
        std::string error;
        ASSERT_TRUE(bridge.server().restartXmpp(&error)) << error;
    } else {
        bridge.proxy().cutAll();
    }
    // The library sees the drop on its own thread: the clock runs once it has, or the whole
    // run may pass before it and leave the barrier's ping on the dying stream.
    ASSERT_TRUE(waitUntil([&] { return !bridge.isSignedIn(); }));
    // Forty steps of ten make 400 virtual seconds for reconnects and deadlines to run their
    // course.
    for (int i = 0; i < 40; ++i)
        clock_->runFor(10);
    ASSERT_TRUE(settled(log, 2));
    for (const auto& m : model->messages()) {
        // Either outcome, sent or failed, will do. What must not remain is a message still
        // sending, or a store that disagrees with memory.
        EXPECT_NE(m->msgSendState, 1) << m->messageID;
        EXPECT_EQ(SendLog::storedState(m->messageID), m->msgSendState);
    }
}

// A new fault has to be added to the values here and to the name switch below, which must give
// each one a unique name of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, ChatModelFaultTest,
    testing::Values(Fault::RestartStandIn, Fault::CutLink, Fault::CutUpload, Fault::UploadDown),
    [](const auto& info) {
        // There is no default, so compilers that check enum switches can point out a forgotten
        // value. UploadDown leaves through break, so the function ends in a return on every path.
        switch (info.param) {
        case Fault::RestartStandIn:
            return std::string("RestartStandIn");
        case Fault::CutLink:
            return std::string("CutLink");
        case Fault::CutUpload:
            return std::string("CutUpload");
        case Fault::UploadDown:
            break;
        }
        return std::string("UploadDown");
    });

}  // namespace
}  // namespace chatmodeltest
