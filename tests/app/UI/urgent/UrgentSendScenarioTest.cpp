// Sending urgent letters from the chat screen over the real IM bridge (IM stand-in, the peer
// 10003 a raw client) and the stand-in platform server: the introduction the first time, the
// composer afterwards, the letter registered and sent with its "jimao" marker, the draft in the
// input bar kept, a refused letter, a voice letter recorded, uploaded and sent, and a letter whose
// send fails with the IM stand-in down, sent again as the same record once it is back.
#include "app/UI/chat/JTChatVC.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/urgent/JTChatJMXHost.h"
#include "app/UI/urgent/JTChatJMXIntroduction.h"
#include "app/UI/urgent/JTChatJMXView.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTJMXSender.h"
#include "app/UI/urgent/UrgentScreens.h"
#include "app/api/JTCredentialStore.h"
#include "app/common/Alert.h"
#include "app/storage/UserFolders.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/support/ApiClient.h"

#include "platform/device/AudioSession.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace chatmodeltest {
namespace {

using chattest::waitUntil;

// Drives one chat screen against two loopback servers and checks a letter on the platform's side,
// in the chat's own row and at the receiving peer. Set-up signs in to the IM side first, then
// starts the platform; a test then calls openScreen and sendSecret and works the composer as a
// user would. A SendLog has to exist before the tap that sends, because sentLetter waits on the
// completions it counted. Timers run on the virtual clock while sockets need the real main loop,
// so most waits pump both.
class UrgentSendScenarioTest : public ChatModelTest {
protected:
    void SetUp() override
    {
        ChatModelTest::SetUp();
        // A fatal failure inside signIn ends SetUp here, and GoogleTest then skips the test body
        // but still runs TearDown. That is why TearDown has to cope with a null nav, chat and
        // platform.
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
        startPlatform({});
        JTChatVC::installUrgentLetterEntry(&JTChatJMXHost::entry);
        // The letter bubbles, as the app installs them at start.
        installUrgentLetters();
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        // The recorder gets a synthetic tone, so the voice test does not depend on a microphone.
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.3));
        // This key decides what sendSecret opens. With it missing the introduction comes first,
        // which the first test relies on; the other tests store "YES" to go straight to the
        // composer.
        foundation::UserDefaults::standard()->removeObjectForKey("JMX");
    }
    void TearDown() override
    {
        // The entry and the bubbles are installed process-wide, so they are taken out again before
        // the next test's set-up.
        JTChatVC::installUrgentLetterEntry(nullptr);
        JTChatUrgentBubbles::install({});
        Alert::dismissLoadingView();
        chat.reset();
        nav.reset();
        window->setRootViewController(nullptr);
        // Walks a copy of the list, since removeFromSuperview changes the window's own list during
        // the loop.
        for (auto& v : std::vector<std::shared_ptr<ui::View>>(window->subviews()))
            v->removeFromSuperview();
        // Work still queued by the closed screen runs while both servers are up; only then does
        // the IM side sign out and the platform stop.
        clock_->runUntilIdle();
        bridge.signOut(clock_);
        stopPlatform();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        ChatModelTest::TearDown();
    }
    // Can be called again in the middle of a test: it stops the running server, keeps the caller's
    // other options, and signs in afresh so that the stored token comes from the new server. An
    // open screen carries on against the replacement.
    void startPlatform(platformserver::ServerOptions options)
    {
        stopPlatform();
        options.seedPath = ORBALT_SOURCE_DIR "/tests/fixtures/platform/seed.json";
        options.schemaPath = ORBALT_SOURCE_DIR "/resources/wire/models.json";
        options.idleTimeoutMs = 200;
        platform = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        ASSERT_TRUE(platform->start(&error)) << error;
        apitest::pointRequestLayerAt(*platform);
        auto zhang = platformserver::test::signedInClient(
            platform->port(), "13800000001", "zhangwei-pass1");
        ASSERT_FALSE(zhang.token.empty());
        JTCredentialStore::setAccessToken(zhang.token);
    }
    void stopPlatform()
    {
        // Makes the call harmless when nothing is running, as on the first start or after a set-up
        // that failed early.
        if (!platform)
            return;
        (void)testsupport::settleNetwork();
        JTCredentialStore::setAccessToken(std::nullopt);
        JTPlatformAPI::setPlatformUrl(nullptr);
        platform->stop();
        platform.reset();
    }
    void openScreen(const std::shared_ptr<JTSessionInfo>& session)
    {
        // The chat is pushed onto a plain root controller without animation, so it is in place as
        // soon as the clock has run idle.
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*session));
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
        // The voice folder may be unavailable, hence the test; when there is one it is created
        // here, before a recording needs it.
        if (auto folder = JTChatJMXView::voiceFolder())
            NSUtil::createFolderIfMissing(folder->string());
    }
    // Looks the view up by class name and gives null when the window holds none. The first test
    // gets its composer from the introduction instead.
    std::shared_ptr<JTChatJMXView> composerOnWindow()
    {
        return std::dynamic_pointer_cast<JTChatJMXView>(ui::drive::find(*window, "JTChatJMXView"));
    }
    // The letter's row once its send has settled; null when none came.
    std::shared_ptr<MessageModel> sentLetter(SendLog& log)
    {
        // The predicate runs the virtual clock on each pass while waitUntil turns the real loop,
        // so timers and network answers both advance.
        if (!waitUntil([&] {
                clock_->runUntilIdle();
                return log.completions() >= 1;
            }))
            return nullptr;
        EXPECT_TRUE(bridge.settled(clock_));
        // Checked after the bridge has settled, so a second completion arriving late would also be
        // caught. The caller therefore needs a log that has counted nothing yet.
        EXPECT_EQ(log.completions(), 1);
        const auto& rows = chat->model()->messages();
        return rows.empty() ? nullptr : rows.back();
    }
    // Reads the server currently held in platform, so registrations made with one that
    // startPlatform has since replaced are not counted.
    [[nodiscard]] std::vector<platformserver::RecordedRequest> creates() const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (auto& r : platform->recordedRequests())
            if (r.method == "POST" && r.path.ends_with("corps/1001/msgs/jimao"))
                out.push_back(r);
        return out;
    }
    static std::string field(const platformserver::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [k, v] : r.formFields)
            if (k == name)
                return v;
        // A visible marker keeps a missing field apart from one sent empty, and shows up plainly
        // in a failed comparison.
        return "<none>";
    }

    chattest::ChatBridge bridge;
    std::unique_ptr<platformserver::PlatformServer> platform;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
};

TEST_F(UrgentSendScenarioTest, TheFirstLetterGoesThroughTheIntroductionAndReachesThePeer)
{
    // The peer is connected before anything is sent, so that it is there to receive the stanza
    // examined below.
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    openScreen(single());
    // The letter is typed into the composer's own input later, so this text must come through the
    // whole send unchanged.
    chat->toolbar()->inputTextView()->setText("还没写完的草稿");
    SendLog log;

    chat->sendSecret(nullptr);
    auto intro = std::dynamic_pointer_cast<JTChatJMXIntroduction>(
        ui::drive::find(*window, "JTChatJMXIntroduction"));
    ASSERT_TRUE(intro);
    ASSERT_TRUE(ui::drive::tap(*intro->knowButton()));
    auto composer = intro->composer();
    ASSERT_TRUE(composer);
    // typeText names no view, so the composer gets time to finish opening before the text is typed
    // at the window.
    clock_->runFor(0.5);
    ASSERT_TRUE(window->typeText("今晚八点前提交材料[微笑]"));
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    EXPECT_FALSE(intro->superview()) << "the introduction steps aside at the hand-over";
    auto letter = sentLetter(log);
    ASSERT_TRUE(letter);

    auto posts = creates();
    ASSERT_EQ(posts.size(), 1u);
    // Members go out as a JSON array in one form field, and by bare user id: the peer 10003_1001
    // becomes "10003".
    EXPECT_EQ(field(posts[0], "members"), "[\"10003\"]");
    EXPECT_EQ(
        field(posts[0], "content"), "{\"content\":\"今晚八点前提交材料[微笑]\",\"type\":\"text\"}");
    EXPECT_EQ(field(posts[0], "module"), "im_jimao");

    EXPECT_EQ(letter->attribute, "jimao");
    EXPECT_EQ(letter->msgSendState, 0);
    // The row's text is parsed back to show what registration added: a numeric jid, and a list of
    // unread members that starts out holding the recipient.
    JTJmxObject parsed(letter->msg);
    EXPECT_TRUE(parsed.jid.isIntegral());
    EXPECT_EQ(parsed.content, foundation::Value("今晚八点前提交材料[微笑]"));
    EXPECT_EQ(
        parsed.unReadMembers, foundation::Value(foundation::Array { foundation::Value("10003") }));

    auto got = b->takeBeforeBarrier();
    ASSERT_TRUE(got);
    // Points into the list held by got, so got has to stay alive as long as stanza is used.
    const testsupport::XmlNode* stanza = nullptr;
    for (const auto& n : *got)
        if (n.name == "message" && n.attr("id") == letter->messageID)
            stanza = &n;
    ASSERT_TRUE(stanza);
    ASSERT_TRUE(stanza->child("body"));
    // The peer receives exactly the text stored in the sender's row; the marker travels beside it
    // in an extension element, not in the body.
    EXPECT_EQ(stanza->child("body")->text, letter->msg);
    auto marker = stanza->child("x", "jabber:x:message:extraData");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->text, "jimao");

    EXPECT_EQ(chat->toolbar()->inputTextView()->text(), "还没写完的草稿") << "the draft stays";
    EXPECT_FALSE(chat->backView());

    // The second use opens the composer directly, on its backing view.
    chat->sendSecret(nullptr);
    ASSERT_TRUE(chat->backView());
    EXPECT_TRUE(composerOnWindow());
    EXPECT_FALSE(ui::drive::find(*window, "JTChatJMXIntroduction"));
}

TEST_F(UrgentSendScenarioTest, ARefusedLetterLeavesTheComposerReadyToSendAgain)
{
    platformserver::ServerOptions options;
    // With a daily allowance of zero the very first letter is refused, so no earlier letters are
    // needed to reach the limit.
    options.urgentLettersPerDay = 0;
    startPlatform(options);
    foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), "JMX");
    openScreen(single());
    chat->sendSecret(nullptr);
    auto composer = composerOnWindow();
    ASSERT_TRUE(composer);
    clock_->runFor(0.5);
    ASSERT_TRUE(window->typeText("急"));
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    // No SendLog can serve here because a refused letter does not reach the IM send. The send
    // button being enabled again marks the end of the attempt.
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return composer->textSendButton()->isEnabled();
    }));
    ASSERT_TRUE(Alert::labelView());
    EXPECT_EQ(Alert::labelView()->text(), JTJMXSender::kLimitText);
    EXPECT_TRUE(chat->backView()) << "the composer stays open";
    EXPECT_TRUE(chat->model()->messages().empty()) << "nothing was sent";

    // The server is replaced under the open composer, now with its default allowance. Nothing is
    // typed again, so the second tap also shows that the text survived the refusal.
    startPlatform({});
    clock_->runFor(1.1);
    SendLog log;
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    ASSERT_TRUE(sentLetter(log));
    EXPECT_FALSE(chat->backView()) << "registered: the composer closed";
}

TEST_F(UrgentSendScenarioTest, AVoiceLetterIsRecordedUploadedAndSent)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), "JMX");
    openScreen(single());
    chat->sendSecret(nullptr);
    auto composer = composerOnWindow();
    ASSERT_TRUE(composer);
    // Segment 1 is the voice page, the composer having opened on its text page.
    ASSERT_TRUE(ui::drive::tap(*composer->segmentButton(1)));
    clock_->runFor(0.5);
    auto panel = composer->audioView();
    // One button serves the whole cycle: start, stop, play and pause, in that order. The letter is
    // then sent from the paused state.
    ASSERT_TRUE(ui::drive::tap(*panel->recordButton()));
    // 5.41 s of recording appear as l=5.400000 in the link and as the whole number 5 in the
    // message's duration.
    clock_->runFor(5.41);
    ASSERT_TRUE(ui::drive::tap(*panel->recordButton()));  // stop
    ASSERT_TRUE(ui::drive::tap(*panel->recordButton()));  // play back
    clock_->runFor(2);
    ASSERT_TRUE(ui::drive::tap(*panel->recordButton()));  // pause
    // Taken before sending, because the files change names on the way. Afterwards the .amr is
    // still under this name, while the .wav is found only under the name derived from the link.
    const std::string name = panel->audioName();
    SendLog log;
    ASSERT_TRUE(ui::drive::tap(*panel->sendButton()));
    auto letter = sentLetter(log);
    ASSERT_TRUE(letter);

    JTJmxObject parsed(letter->msg);
    ASSERT_TRUE(parsed.isVoice());
    const std::string link = parsed.content.string();
    EXPECT_TRUE(link.ends_with(".amr?l=5.400000")) << link;
    EXPECT_EQ(parsed.duration, foundation::Value("5"));
    auto posts = creates();
    ASSERT_EQ(posts.size(), 1u);
    // The length belongs to the message sent over IM, checked just above, and must stay out of the
    // content that is registered.
    EXPECT_EQ(field(posts[0], "content").find("duration"), std::string::npos)
        << "registered without its length";
    auto folder = JTChatJMXView::voiceFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::exists(*folder / (parsed.voiceName + ".wav")))
        << "the sender's copy is found under the link's name";
    EXPECT_TRUE(std::filesystem::exists(*folder / (name + ".amr")));
    EXPECT_FALSE(std::filesystem::exists(*folder / (name + ".wav")));
    EXPECT_FALSE(chat->backView());
}

TEST_F(UrgentSendScenarioTest, AGroupLetterGoesToTheOtherMembersInRoomOrder)
{
    auto& im = ImServiceSettings::current();
    // The group below refers to these two accounts, so they are added first.
    for (const char* user : { "10002_1001", "10004_1001" })
        ASSERT_TRUE(bridge.server().addUser(
            { chattest::ChatBridge::node(user), im.imPassword, user, "", "" }));
    // The server takes the owner apart from the three other members, while the room model below
    // lists all four, the sender included.
    ASSERT_TRUE(bridge.server().addGroup(
        { "7001", im.appKey, "发布会筹备组", chattest::ChatBridge::node(kMe),
            { chattest::ChatBridge::node("10002_1001"), chattest::ChatBridge::node(kKnown),
                chattest::ChatBridge::node("10004_1001") },
            {} }));
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    auto room = std::make_shared<RoomInfoModel>();
    // Has to equal the id of the group added to the server, or the letter would be addressed to a
    // room that is not there.
    room->roomJid = "7001";
    room->roomName = "发布会筹备组";
    for (const char* user : { kMe, "10002_1001", kKnown, "10004_1001" })
        room->roomMemberList.push_back(std::make_shared<RoomMemberModel>(user, ""));
    auto session = JTSessionInfo::createWithRoomInfo(room);
    ASSERT_TRUE(updateLocalSave(session));
    foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), "JMX");
    openScreen(session);
    SendLog log;
    chat->sendSecret(nullptr);
    auto composer = composerOnWindow();
    ASSERT_TRUE(composer);
    clock_->runFor(0.5);
    ASSERT_TRUE(window->typeText("今晚八点前提交材料[微笑]"));
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    auto letter = sentLetter(log);
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->msgSendState, 0);
    EXPECT_EQ(letter->chatType, 1);

    auto posts = creates();
    ASSERT_EQ(posts.size(), 1u);
    // From the room order 10001, 10002, 10003, 10004 the sender drops out and the corp suffix is
    // cut, which leaves these three ids in the same order.
    EXPECT_EQ(field(posts[0], "members"), "[\"10002\",\"10003\",\"10004\"]");
    JTJmxObject parsed(letter->msg);
    ASSERT_TRUE(parsed.unReadMembers.isArray());
    EXPECT_EQ(parsed.unReadMembers.array().size(), 3u);
    EXPECT_EQ(parsed.creatorID, foundation::Value(kUser));

    auto got = b->takeBeforeBarrier();
    ASSERT_TRUE(got);
    // Copies are recognised by the marker together with the exact body, and one is expected
    // although the letter has three recipients, since this peer is only one of them.
    std::size_t copies = 0;
    for (const auto& n : *got)
        if (n.name == "message" && n.child("x", "jabber:x:message:extraData") && n.child("body")
            && n.child("body")->text == letter->msg)
            ++copies;
    EXPECT_EQ(copies, 1u) << "王强 got the letter once";
}

// The IM side goes down while the platform still registers: the letter's row fails with its
// mark; once the stand-in is back, "重发该消息？" "确定" sends the same record (same id, same jid)
// without a second registration, and the peer gets it once.
TEST_F(UrgentSendScenarioTest, ALetterFailedOnTheWayIsSentAgainAsTheSameRecord)
{
    foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), "JMX");
    openScreen(single());
    chat->sendSecret(nullptr);
    auto composer = composerOnWindow();
    ASSERT_TRUE(composer);
    clock_->runFor(0.5);
    ASSERT_TRUE(window->typeText("断线也要送到"));
    // New connections are refused before the restart cuts the present one. The other way round,
    // the library could sign in again in between and the send would succeed.
    bridge.proxy().setRejectNew(true);
    ASSERT_TRUE(bridge.server().restartXmpp());
    // The tap waits until the app itself has noticed the loss, so the send starts without a login.
    ASSERT_TRUE(waitUntil([&] { return !chattest::ChatBridge::isSignedIn(); }));

    SendLog log;
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    // The send waits for a login that cannot come, until its deadline (300 s of the clock). In
    // steps of 5 s, under the library's 10 s between tries: in 0.5 s steps the 600 steps, each a
    // pass of the main loop, outlasted the real-time bound under the sanitizers on a busy machine.
    ASSERT_TRUE(waitUntil([&] {
        clock_->runFor(5);
        return log.completions() >= 1;
    }));
    EXPECT_TRUE(testsupport::settleNetwork());
    clock_->runUntilIdle();
    EXPECT_EQ(log.completions(), 1);
    ASSERT_EQ(creates().size(), 1u) << "registered before the send failed";
    EXPECT_FALSE(chat->backView()) << "registered: the composer closed";
    ASSERT_FALSE(chat->model()->messages().empty());
    auto failed = chat->model()->messages().back();
    ASSERT_EQ(failed->attribute, "jimao");
    // State 2 is a failed send, where a delivered letter has 0.
    EXPECT_EQ(failed->msgSendState, 2);
    // The id and the jid are copied out now, to be compared with the row after the resend.
    const std::string id = failed->messageID;
    const foundation::Value jid = JTJmxObject(failed->msg).jid;
    ASSERT_TRUE(jid.isIntegral());
    // Lays out the new row so that its cell is among the visible ones searched next.
    window->layoutIfNeeded();
    std::shared_ptr<JTChatJmxTextCell> bubble;
    for (const auto& cell : chat->chatTableView()->visibleCells())
        if (auto letter = std::dynamic_pointer_cast<JTChatJmxTextCell>(cell);
            letter && letter->messageModel() && letter->messageModel()->messageID == id)
            bubble = letter;
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->msgRetryBtn()->isHidden()) << "the failed mark";

    // The stand-in is back; the library signs in again on its own.
    bridge.proxy().setRejectNew(false);
    // However long the refused attempts made the wait before the next one (a loaded machine runs
    // the clock further above), it is at most a minute. The clock goes a second at a time, so an
    // attempt under way is not timed out by the clock running past it.
    bool back = false;
    // 75 steps of one virtual second leave a margin over the longest wait of a minute, and at 0.2
    // s of real time each they cost about 15 s at worst.
    for (int step = 0; step < 75 && !back; ++step) {
        clock_->runFor(1.0);
        back = waitUntil([] { return chattest::ChatBridge::isSignedIn(); }, 0.2);
    }
    ASSERT_TRUE(back);
    // Connected after the restart and before the resend, so the peer is present for the one
    // delivery that counts.
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    ASSERT_TRUE(ui::drive::tap(*bubble->msgRetryBtn()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndex(1);
    // The log still holds the failed attempt's completion, so the resend is the second.
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return log.completions() >= 2;
    }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(log.completions(), 2);

    // The last row still has the first id, so the resend reused the record and did not append
    // another.
    auto sent = chat->model()->messages().back();
    EXPECT_EQ(sent->messageID, id);
    EXPECT_EQ(sent->msgSendState, 0);
    EXPECT_EQ(JTJmxObject(sent->msg).jid, jid) << "the letter registered the first time";
    EXPECT_TRUE(bubble->msgRetryBtn()->isHidden());
    EXPECT_EQ(creates().size(), 1u) << "no second registration";
    // The same id is counted twice over, in what the server handled for the peer and in what the
    // peer received, so a duplicate on either side would show.
    EXPECT_EQ(bridge.messagesTo("10003_1001", id), 1u);
    EXPECT_EQ(chattest::ChatBridge::copiesOf(*b, id), 1u);
}

}  // namespace
}  // namespace chatmodeltest
