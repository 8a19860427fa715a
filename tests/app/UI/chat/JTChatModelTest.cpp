#include "app/UI/chat/model/JTChatModel.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatRowMeasure.h"
#include "app/UI/chat/model/JTMsgPlaySound.h"
#include "app/api/models/JTModels.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/device/SystemSound.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

const std::string E = "\x1b";

std::shared_ptr<JTContacter> contact(const std::string& id, const std::string& name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    return c;
}

// Opening: the read step ---------------------------------------------------------------------

TEST_F(ChatModelTest, OpeningReadsStoresAndAnswersTheNewestOnce)
{
    auto s = single();
    stored("一", "9");
    stored("二", "10");  // numerically the newest, though "9" sorts after it as text
    stored("三", "8");
    auto voice = stored("", "11", MessageModel::kVoice);

    open(s);
    model->didAppear();

    EXPECT_EQ(reads(), std::vector<std::size_t> { 3 });
    ASSERT_EQ(held.receipts.size(), 1u);
    // To the sender, not to the message's `to` (the user's own name).
    EXPECT_EQ(held.receipts[0].first, kKnown);
    EXPECT_EQ(held.receipts[0].second, "10");
    // The read marks are stored: a second opening finds nothing to count or answer.
    int read = 0;
    for (const auto& m : storedMessages(kKnown))
        read += m->isRead;
    EXPECT_EQ(read, 3);
    EXPECT_FALSE(voice->isRead);

    held.receipts.clear();
    model.reset();
    changes.clear();
    open(s);
    model->didAppear();
    EXPECT_TRUE(held.receipts.empty());
    EXPECT_TRUE(reads().empty());
}

TEST_F(ChatModelTest, GroupOpeningSendsNoReceipt)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "room@group.orbalt.test";
    s->buddyID = s->sessionID;
    s->sessionType = 1;
    ASSERT_TRUE(updateLocalSave(s));
    auto m = MessageModel::create();
    m->from = s->sessionID;
    m->to = s->sessionID;
    m->sendUserName = kKnown;
    m->chatType = MessageModel::kChatGroup;
    m->guid = "5";
    m->msg = "大家好";
    m->isRead = false;
    ASSERT_TRUE(store_->updateMessageTable({ m }));

    open(s);
    model->didAppear();

    EXPECT_TRUE(held.receipts.empty());
    EXPECT_EQ(reads(), std::vector<std::size_t> { 1 });
    EXPECT_TRUE(storedMessages(s->sessionID).at(0)->isRead);
}

TEST_F(ChatModelTest, OneToOneTakesItsContactsName)
{
    auto s = single();
    s->sessionName = "旧名字";
    ASSERT_TRUE(updateLocalSave(s));
    open(s);
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_EQ(model->session()->sessionName, "王五");
    EXPECT_EQ(store_->sessionWithID(s->sessionID)->sessionName, "王五");
    ASSERT_EQ(count(JTChatChange::Kind::Title), 1);

    // A contact the store does not know keeps its name.
    auto stranger = single("10004");
    stranger->sessionName = "陌生人";
    ASSERT_TRUE(updateLocalSave(stranger));
    changes.clear();
    open(stranger);
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_EQ(model->session()->sessionName, "陌生人");
    EXPECT_EQ(count(JTChatChange::Kind::Title), 0);
}

TEST_F(ChatModelTest, GroupMembershipFollowsTheRoomRecord)
{
    struct Case {
        const char* name;
        std::vector<std::string> members;
        bool isMember;
    };
    for (const Case& c : std::vector<Case> {
             { "Member", { "10003_1001", "10001_1001" }, true },
             { "Removed", { "10003_1001", "100011_1001" }, false },
             { "EmptyRoom", {}, false },
         }) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = "2001";
        s->sessionType = 1;
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        s->roomInfoModel->roomJid = "2001";
        for (const auto& m : c.members)
            s->roomInfoModel->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, m));
        open(s);
        EXPECT_EQ(model->session()->buddyID, "2001");
        ASSERT_TRUE(clock_->runUntilIdle());
        EXPECT_EQ(model->isMember(), c.isMember);
    }
}

// Incoming ---------------------------------------------------------------------------------

TEST_F(ChatModelTest, LiveMessageIsReadOnlyWhileTheChatIsOnTop)
{
    auto s = single();
    open(s);
    model->didAppear();

    auto live = MessageModel::create();
    live->from = kKnown;
    live->to = kMe;
    live->msg = "在吗";
    live->guid = "20";
    live->isRead = false;
    deliver(live);
    deliver(live);  // the same message twice is one row

    EXPECT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(count(JTChatChange::Kind::InsertRow), 1);
    ASSERT_EQ(held.receipts.size(), 1u);
    EXPECT_EQ(held.receipts[0], std::make_pair(std::string(kKnown), std::string("20")));
    EXPECT_TRUE(storedMessages(kKnown).at(0)->isRead);

    // Behind another screen: a row, unread, no receipt; the next read step takes it.
    model->willDisappear("", false);
    auto later = MessageModel::create();
    later->from = kKnown;
    later->to = kMe;
    later->msg = "人呢";
    later->guid = "21";
    later->isRead = false;
    deliver(later);
    EXPECT_EQ(held.receipts.size(), 1u);
    EXPECT_FALSE(later->isRead);
    model->didAppear();
    ASSERT_EQ(held.receipts.size(), 2u);
    EXPECT_EQ(held.receipts[1].second, "21");
}

// While the chat is on top, an incoming message plays the alert unless the conversation is
// silenced or the message is a group change; then only a mention of the user lets it play.
TEST_F(ChatModelTest, IncomingAlertFollowsSilenceAndTheMentionMark)
{
    struct Case {
        const char* name;
        bool group;
        bool silenced;
        std::int64_t fileType;
        bool mark;
        bool alerts;
    };
    int n = 0;
    for (const Case& c : {
             Case { "Plain", false, false, MessageModel::kText, false, true },
             Case { "Silenced", false, true, MessageModel::kText, false, false },
             Case { "SilencedWithAMention", false, true, MessageModel::kText, true, true },
             Case { "GroupChange", true, false, 7, false, false },
             Case { "GroupChangeWithAMention", true, false, 7, true, true },
             Case { "GroupText", true, false, MessageModel::kText, false, true },
         }) {
        SCOPED_TRACE(c.name);
        JTMsgPlaySoundTestApi::reset();
        device::SystemSound::resetForTesting();
        auto s = std::make_shared<JTSessionInfo>();
        std::string peer = "1003" + std::to_string(++n) + "_" + kCorp;
        s->sessionID = c.group ? "room" + std::to_string(n) + "@group.orbalt.test" : peer;
        s->buddyID = s->sessionID;
        s->sessionType = c.group ? 1 : 0;
        s->isSilence = c.silenced;
        ASSERT_TRUE(updateLocalSave(s));
        auto defaults = foundation::UserDefaults::standard();
        if (c.mark)
            defaults->setObject(foundation::Value(kAtMentionMarkValue), s->sessionID);
        else
            defaults->removeObjectForKey(s->sessionID);
        open(s);
        model->didAppear();
        clock_->runFor(10);  // past the alert gap of an earlier alert
        std::size_t before = device::SystemSound::played().size();

        auto live = MessageModel::create();
        live->chatType = c.group ? MessageModel::kChatGroup : MessageModel::kChatSingle;
        live->from = c.group ? s->sessionID : peer;
        live->to = kMe;
        live->sendUserName = peer;
        live->fileType = c.fileType;
        live->msg = "有新消息";
        live->guid = std::to_string(100 + n);
        model->receiveMessage(live);
        EXPECT_EQ(device::SystemSound::played().size() > before, c.alerts);
        defaults->removeObjectForKey(s->sessionID);
    }
    JTMsgPlaySoundTestApi::reset();
    device::SystemSound::resetForTesting();
}

TEST_F(ChatModelTest, BadIncomingTextsAreShownAndStored)
{
    auto s = single();
    open(s);
    model->didAppear();
    std::string huge;
    while (huge.size() < 100'000)
        huge += "晚上见 see you ";
    std::string digits;  // one long run a phone number could match
    while (digits.size() < 100'000)
        digits += "7 ";
    std::string dotted;
    while (dotted.size() < 4096)
        dotted += "ab.c";
    std::vector<std::string> bodies = { huge, digits, std::string(4096, '7'), dotted, E + E + E,
        "[[[微笑", "]]]", "\u202e\u202dabc\u200f", "\xff\xfe\xc3", "" };
    for (const auto& body : bodies) {
        auto m = MessageModel::create();
        m->from = kKnown;
        m->to = kMe;
        m->msg = body;
        m->isRead = false;
        deliver(m);
    }
    EXPECT_EQ(model->messages().size(), bodies.size());
    EXPECT_EQ(storedMessages(kKnown).size(), bodies.size());
    auto context = JTChatRules::rowContext(false, kKnown, 375, 667);
    for (std::size_t row = 0; row < bodies.size(); ++row) {
        double h = model->heightForRow(row, context);
        EXPECT_TRUE(std::isfinite(h) && h >= 50) << row;
    }
}

TEST_F(ChatModelTest, BadPayloadsStillMeasure)
{
    auto s = single();
    struct Case {
        std::string width;
        std::string height;
    };
    std::vector<std::shared_ptr<MessageModel>> made;
    for (const Case& c : std::vector<Case> {
             { "nan", "nan" }, { "-1", "-1" }, { "", "" }, { "1e308", "1e308" }, { "inf", "3" } }) {
        auto m = stored("", "", MessageModel::kPicture);
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->width = c.width;
        m->imageChatData->height = c.height;
        m->imageChatData->imageName = "../x";
        ASSERT_TRUE(store_->updateMessageTable({ m }));
    }
    for (const char* body : { "{", "[1,2", "not json", "{\"type\":5}" }) {
        auto letter = stored(body, "");
        letter->attribute = "jimao";
        auto place = stored(body, "");
        place->attribute = "location";
        auto card = stored(body, "");
        card->attribute = "richText";
        ASSERT_TRUE(store_->updateMessageTable({ letter, place, card }));
    }
    open(s);
    auto context = JTChatRules::rowContext(false, kKnown, 375, 667);
    ASSERT_EQ(model->messages().size(), 5u + 12u);
    for (std::size_t row = 0; row < model->messages().size(); ++row) {
        double h = model->heightForRow(row, context);
        EXPECT_TRUE(std::isfinite(h) && h > 0 && h < 10'000) << row << ": " << h;
    }
}

// Sending text -------------------------------------------------------------------------------

TEST_F(ChatModelTest, TextGoesFromSendingToSentWithProgressFirst)
{
    auto s = single();
    open(s);
    SendLog log;
    ASSERT_TRUE(model->sendText("你好[微笑]"));

    ASSERT_EQ(held.sends.size(), 1u);
    auto record = held.sends[0].record;
    EXPECT_EQ(held.sends[0].kind, "text");
    EXPECT_EQ(record->to, kKnown);
    EXPECT_EQ(record->msgSendState, 1);
    EXPECT_EQ(SendLog::storedState(record->messageID), 1);
    EXPECT_EQ(model->messages().back(), record);

    held.sends[0].progress(0.5);
    held.sends[0].result(true, record);

    EXPECT_EQ(
        log.names(), (std::vector<std::string> { "xmppSendProgressNtf", "xmppSendCompleteNtf" }));
    EXPECT_EQ(log.entries[0].messageID, record->messageID);
    EXPECT_TRUE(log.entries[0].progress.isNumber());
    EXPECT_FLOAT_EQ(log.entries[0].progress.floatValue(), 0.5f);
    // The completion goes out after the final state is stored.
    EXPECT_EQ(log.entries[1].model, record);
    EXPECT_EQ(log.entries[1].storedState, 0);
    EXPECT_EQ(record->msgSendState, 0);
}

TEST_F(ChatModelTest, FailedTextEndsFailed)
{
    auto s = single();
    open(s);
    SendLog log;
    ASSERT_TRUE(model->sendText("你好"));
    held.sends[0].result(false, held.sends[0].record);
    EXPECT_EQ(held.sends[0].record->msgSendState, 2);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].storedState, 2);
}

TEST_F(ChatModelTest, GatewayTextIsSendingUntilItsRealResult)
{
    auto s = single("80716");
    open(s);
    SendLog log;
    ASSERT_TRUE(model->sendText("查询 <b>余额</b>" + E));
    ASSERT_EQ(held.sends.size(), 1u);
    auto record = held.sends[0].record;
    EXPECT_EQ(record->to, "msggw1");
    EXPECT_EQ(record->msg, "查询 <b>余额</b>" + E);  // exactly as typed
    EXPECT_EQ(record->msgSendState, 1);
    held.sends[0].result(false, record);
    EXPECT_EQ(record->msgSendState, 2);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].storedState, 2);
}

TEST_F(ChatModelTest, RefusedTextsSendNothing)
{
    struct Case {
        const char* name;
        std::string text;
        const char* toast;  // nullptr: silent
    };
    for (const Case& c : std::vector<Case> {
             { "Empty", "", nullptr },
             { "Blanks", "  \n", JTChatRules::kEmptyToast },
             { "TooLong", std::string(3001, 'a'), JTChatRules::kTooLongToast },
         }) {
        SCOPED_TRACE(c.name);
        auto s = single();
        open(s);
        changes.clear();
        EXPECT_FALSE(model->sendText(c.text));
        EXPECT_TRUE(held.sends.empty());
        EXPECT_TRUE(model->messages().empty());
        EXPECT_TRUE(storedMessages(kKnown).empty());
        if (c.toast)
            EXPECT_EQ(toasts(), std::vector<std::string> { c.toast });
        else
            EXPECT_TRUE(toasts().empty());
    }
    auto s = single();
    open(s);
    EXPECT_TRUE(model->sendText(std::string(3000, 'a')));
    EXPECT_TRUE(model->sendText("  \n", true));  // an urgent letter is not checked
    EXPECT_EQ(held.sends.back().record->attribute, "jimao");
}

TEST_F(ChatModelTest, PadSendKeepsEndMarksWithoutMentions)
{
    auto s = single();
    open(s);
    ASSERT_TRUE(model->sendTextFromPad("a" + E + "b"));
    EXPECT_EQ(held.sends[0].record->msg, "a" + E + "b");
    ASSERT_TRUE(model->sendText("a" + E + "b"));
    EXPECT_EQ(held.sends[1].record->msg, "ab");
}

// Mentions -----------------------------------------------------------------------------------

TEST_F(ChatModelTest, MentionGoesThroughTheAtSendAndEmptiesOnSuccess)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "room@group.orbalt.test";
    s->buddyID = s->sessionID;
    s->sessionType = 1;
    ASSERT_TRUE(updateLocalSave(s));
    open(s);
    ASSERT_TRUE(model->opensMemberPicker());

    auto pick = model->pickMember("", 0, false, JTChatMember { "B", "10003" });
    EXPECT_EQ(pick.text, "@B " + E);
    EXPECT_EQ(pick.cursor, 4u);
    ASSERT_TRUE(model->sendText(pick.text + "晚上见"));

    ASSERT_EQ(held.sends.size(), 1u);
    auto record = held.sends[0].record;
    EXPECT_EQ(held.sends[0].kind, "at");
    EXPECT_EQ(record->msg, "@B 晚上见");
    EXPECT_EQ(record->chatType, MessageModel::kChatGroup);
    EXPECT_EQ(record->atUserNames(), std::vector<std::string> { "10003_1001" });
    EXPECT_FALSE(model->atUserDict().empty());  // kept while the send may fail
    held.sends[0].result(true, record);
    EXPECT_TRUE(model->atUserDict().empty());
}

TEST_F(ChatModelTest, OneToOneDoesNotOpenThePicker)
{
    auto s = single();
    open(s);
    EXPECT_FALSE(model->opensMemberPicker());
}

TEST_F(ChatModelTest, DraftWithAMentionSurvivesLeavingAndReopening)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "room@group.orbalt.test";
    s->buddyID = s->sessionID;
    s->sessionType = 1;
    ASSERT_TRUE(updateLocalSave(s));
    open(s);
    std::shared_ptr<JTSessionInfo> handed;
    model->setWillUpdateChatSession([&](const auto& session) { handed = session; });
    auto pick = model->pickMember("", 0, false, JTChatMember { "B", "10003" });
    model->willDisappear(pick.text + "晚上", true);

    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->sessionDetailText, "[草稿]@B " + E + "晚上");
    auto saved = store_->sessionWithID(s->sessionID);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->sessionDraftText, pick.text + "晚上");

    model.reset();
    open(saved);
    EXPECT_EQ(model->willAppear(), pick.text + "晚上");
    ASSERT_EQ(model->atUserDict().size(), 1u);
    EXPECT_EQ(model->atUserDict()[0].second, "10003_1001");
}

TEST_F(ChatModelTest, LeavingWithoutDraftSummarisesTheLastMessage)
{
    auto s = single();
    stored("最后一句", "1");
    s->sessionDraftText = "旧草稿";
    ASSERT_TRUE(updateLocalSave(s));
    open(s);
    model->willDisappear("", false);
    auto saved = store_->sessionWithID(s->sessionID);
    EXPECT_EQ(saved->sessionDetailText, "最后一句");
    EXPECT_TRUE(saved->sessionDraftText.empty());
}

// The chat keeps a copy of its conversation for as long as it is open; the engine merges
// messages and group changes into the stored row meanwhile. Leaving writes only what the chat
// owns.
TEST_F(ChatModelTest, LeavingAGroupChatKeepsWhatChangedMeanwhile)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = s->buddyID = "2001";
    s->sessionType = 1;
    s->sessionName = "项目组";
    s->roomInfoModel = std::make_shared<RoomInfoModel>();
    s->roomInfoModel->roomJid = "2001";
    s->roomInfoModel->roomName = "项目组";
    for (const char* m : { "10003_1001", "10001_1001" })
        s->roomInfoModel->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, m));
    ASSERT_TRUE(updateLocalSave(s));
    open(s);
    model->didAppear();

    // While it is open: 赵六 joins and the group is renamed (the engine's column writes).
    auto room = std::make_shared<RoomInfoModel>(*s->roomInfoModel);
    room->roomName = "新项目组";
    room->roomMemberList.push_back(std::make_shared<RoomMemberModel>("10005_1001", "赵六"));
    JTSessionColumns changed;
    changed.room = room;
    changed.sessionName = "新项目组";
    ASSERT_TRUE(store_->updateSessionColumns("2001", changed));

    model->willDisappear("回头再说", true);
    auto stored = store_->sessionWithID("2001");
    ASSERT_NE(stored, nullptr);
    std::vector<std::string> members;
    for (const auto& m : stored->roomInfoModel->roomMemberList)
        members.push_back(m->userName);
    EXPECT_EQ(members, (std::vector<std::string> { "10003_1001", "10001_1001", "10005_1001" }));
    EXPECT_EQ(stored->sessionName, "新项目组");
    // What the chat owns is written.
    EXPECT_EQ(stored->sessionDraftText, "回头再说");
    EXPECT_EQ(stored->sessionDetailText, "[草稿]回头再说");
}

TEST_F(ChatModelTest, AMessageMergedAfterLeavingKeepsItsSummary)
{
    auto s = single();
    stored("早", "1");
    open(s);
    // A message the engine merges while the chat goes: newer than the chat's newest.
    auto late = MessageModel::create();
    late->from = kKnown;
    late->to = kMe;
    late->msg = "刚到的";
    late->isRead = false;
    late->timeStamp = 1'700'000'000;
    ASSERT_TRUE(JTMessageMerger::merge(*store_, late).isNew);
    model->willDisappear("", true);
    auto saved = store_->sessionWithID(s->sessionID);
    EXPECT_EQ(saved->sessionDetailText, "刚到的");
}

TEST_F(ChatModelTest, ALateArrivalTakesItsPlaceByTime)
{
    auto s = single();
    auto received = [&](const char* body, const char* guid, std::int64_t time) {
        auto m = MessageModel::create();
        m->from = kKnown;
        m->to = kMe;
        m->msg = body;
        m->guid = guid;
        m->isRead = false;
        m->timeStamp = time;
        EXPECT_TRUE(JTMessageMerger::merge(*store_, m).isNew);
        return m;
    };
    auto first = received("先", "1", 1'600'000'001);
    received("后", "3", 1'600'000'003);
    open(s);
    changes.clear();
    auto second = MessageModel::create();
    second->from = kKnown;
    second->to = kMe;
    second->msg = "中间迟到的";
    second->guid = "2";
    second->isRead = false;
    second->timeStamp = first->timeStamp;  // the same second as the first: after it
    deliver(second);

    std::vector<std::string> shown;
    for (const auto& m : model->messages())
        shown.push_back(m->msg);
    EXPECT_EQ(shown, (std::vector<std::string> { "先", "中间迟到的", "后" }));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, JTChatChange::Kind::InsertRow);
    EXPECT_EQ(changes[0].row, 1u);
    // The store reads it back in the same order.
    auto rows = storedMessages(kKnown);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]->msg, "中间迟到的");
    // Its summary stays the newer message's.
    EXPECT_EQ(store_->sessionWithID(s->sessionID)->sessionDetailText, "后");
}

// Voice ------------------------------------------------------------------------------------

TEST_F(ChatModelTest, VoiceShowsAtOnceAndSendsTheAmrOffTheMainQueue)
{
    auto s = single();
    open(s);
    auto wavPath = *model->fileInFolder("rec1.wav");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(wavPath, wav(3.4)).ok());
    SendLog log;
    ASSERT_TRUE(model->sendAudio("rec1", wavPath.string()));

    // The row is there before the conversion ran.
    ASSERT_EQ(model->messages().size(), 1u);
    auto shown = model->messages()[0];
    EXPECT_EQ(shown->chatVoiceData->duration, "3");
    EXPECT_TRUE(held.sends.empty());
    ASSERT_TRUE(clock_->runUntilIdle());

    ASSERT_EQ(held.sends.size(), 1u);
    auto sent = held.sends[0].record;
    EXPECT_EQ(sent->messageID, shown->messageID);
    EXPECT_EQ(sent->chatVoiceData->voiceName, "rec1.amr");
    EXPECT_EQ(sent->chatVoiceData->duration, "3");
    auto amr = foundation::FileManager::defaultManager().contents(*model->fileInFolder("rec1.amr"));
    ASSERT_TRUE(amr.ok());
    EXPECT_EQ(std::string(amr.value().begin(), amr.value().begin() + 6), "#!AMR\n");

    held.sends[0].result(true, sent);
    auto rows = storedMessages(kKnown);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->chatVoiceData->voiceName, "rec1.amr");
    EXPECT_EQ(rows[0]->msgSendState, 0);
    EXPECT_EQ(shown->msgSendState, 0);
    EXPECT_EQ(log.names().back(), "xmppSendCompleteNtf");
}

TEST_F(ChatModelTest, BadRecordingsAreRefusedWithAMessage)
{
    foundation::Data good = wav(2.0);
    struct Case {
        const char* name;
        foundation::Data bytes;
        bool sent;
        const char* duration;
    };
    for (const Case& c : std::vector<Case> {
             { "Empty", {}, false, "" },
             { "CutInItsHeader", foundation::Data(good.begin(), good.begin() + 20), false, "" },
             { "ShorterThanASecond", wav(0.9), false, "" },
             { "ClaimsMoreThanItHas", foundation::Data(good.begin(), good.begin() + 44 + 24000),
                 true, "1" },
             { "OnePointSeven", wav(1.7), true, "1" },
         }) {
        SCOPED_TRACE(c.name);
        held.sends.clear();
        auto s = single();
        open(s);
        changes.clear();
        auto path = *model->fileInFolder("bad.wav");
        ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(path, c.bytes).ok());
        EXPECT_EQ(model->sendAudio("bad", path.string()), c.sent);
        if (c.sent) {
            EXPECT_EQ(model->messages().back()->chatVoiceData->duration, c.duration);
        } else {
            EXPECT_EQ(toasts(), std::vector<std::string> { JTChatModel::kTooShortToast });
            EXPECT_TRUE(model->messages().empty());
        }
        ASSERT_TRUE(clock_->runUntilIdle());
        // Nothing that was stored is lost: the recording stays.
        EXPECT_TRUE(foundation::FileManager::defaultManager().fileExists(path));
        model.reset();
        for (const auto& m : storedMessages(kKnown))
            ASSERT_TRUE(store_->deleteMessages({ m }));
    }
}

TEST_F(ChatModelTest, ConversionThatCannotBeWrittenEndsFailed)
{
    auto s = single();
    open(s);
    auto wavPath = *model->fileInFolder("rec2.wav");
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(wavPath, wav(2)).ok());
    // A folder where the AMR file should go.
    ASSERT_TRUE(foundation::FileManager::defaultManager()
                    .createDirectory(*model->fileInFolder("rec2.amr"))
                    .ok());
    SendLog log;
    ASSERT_TRUE(model->sendAudio("rec2", wavPath.string()));
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_TRUE(held.sends.empty());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].name, "xmppSendCompleteNtf");
    EXPECT_EQ(log.entries[0].storedState, 2);
    EXPECT_EQ(model->messages()[0]->msgSendState, 2);
}

// Picture ----------------------------------------------------------------------------------

TEST_F(ChatModelTest, PictureNotifiesAfterItsResultWasStored)
{
    auto s = single();
    open(s);
    SendLog log;
    foundation::Data jpeg = { 0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3 };
    ASSERT_TRUE(model->sendImage(jpeg, 150, 200));
    ASSERT_EQ(held.sends.size(), 1u);
    auto record = held.sends[0].record;
    EXPECT_EQ(record->fileType, MessageModel::kPicture);
    EXPECT_EQ(record->imageChatData->width, "150.000000");
    EXPECT_EQ(record->imageChatData->imageRelativePath,
        "/usersCache/10001/1001/IM_Cache/10003_1001/" + record->imageChatData->imageName);
    auto bytes
        = foundation::FileManager::defaultManager().contents(record->imageChatData->imagePath);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), jpeg);

    held.sends[0].progress(0.3);
    held.sends[0].result(true, record);
    ASSERT_TRUE(clock_->runUntilIdle());
    EXPECT_EQ(
        log.names(), (std::vector<std::string> { "xmppSendProgressNtf", "xmppSendCompleteNtf" }));
    // Stored before anyone heard of it.
    EXPECT_EQ(log.entries[1].storedState, 0);
    EXPECT_EQ(SendLog::storedState(record->messageID), 0);
}

// Delete, clear ----------------------------------------------------------------------------

TEST_F(ChatModelTest, DeleteRemovesRowStoredMessageAndFile)
{
    auto s = single();
    open(s);
    ASSERT_TRUE(model->sendImage({ 0xFF, 0xD8, 0xFF }, 10, 10));
    auto record = model->messages()[0];
    auto file = *model->fileInFolder(record->imageChatData->imageName);
    ASSERT_TRUE(foundation::FileManager::defaultManager().fileExists(file));

    model->removeMessage(record);
    EXPECT_TRUE(model->messages().empty());
    EXPECT_TRUE(storedMessages(kKnown).empty());
    EXPECT_FALSE(foundation::FileManager::defaultManager().fileExists(file));
    EXPECT_EQ(count(JTChatChange::Kind::DeleteRow), 1);
}

TEST_F(ChatModelTest, DeleteWithARefusedNameRemovesRowAndStoredMessageOnly)
{
    auto s = single();
    // A file beside the conversation folder that "../x" would reach.
    auto folder = *sessionCacheFolder(kKnown);
    ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder).ok());
    auto outside = folder.parent_path() / "x";
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(outside, "keep").ok());
    for (const char* name : { "../x", "..", ".hidden", "a/b", "a\\b" }) {
        SCOPED_TRACE(name);
        auto m = stored("", "", MessageModel::kPicture);
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imageName = name;
        ASSERT_TRUE(store_->updateMessageTable({ m }));
        open(s);
        ASSERT_EQ(model->messages().size(), 1u);
        EXPECT_EQ(model->fileInFolder(name), std::nullopt);
        model->removeMessage(model->messages()[0]);
        EXPECT_TRUE(storedMessages(kKnown).empty());
        EXPECT_TRUE(foundation::FileManager::defaultManager().fileExists(outside));
    }
}

TEST_F(ChatModelTest, ClearShowsAnEmptyConversation)
{
    auto s = single();
    stored("一", "1");
    open(s);
    ASSERT_EQ(model->messages().size(), 1u);
    removeAllMessage(model->session());
    model->sessionClear();
    EXPECT_TRUE(model->messages().empty());
    EXPECT_EQ(store_->sessionWithID(s->sessionID)->isClear, true);
    EXPECT_EQ(model->session()->sessionDetailText, "");
}

// Forwarding -------------------------------------------------------------------------------

TEST_F(ChatModelTest, ForwardPostsOneNotificationPerKind)
{
    auto s = single();
    open(s);
    ASSERT_TRUE(model->sendImage({ 0xFF, 0xD8, 0xFF, 0xE0 }, 10, 10));
    auto picture = model->messages()[0];
    std::vector<std::shared_ptr<JTContacter>> two
        = { contact("10003", "王五"), contact("10005", "赵六") };

    SendLog log;
    ASSERT_TRUE(model->forwardMessage(picture, two));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].name, "SendXmppImageWithContacterNtf");
    EXPECT_EQ(log.entries[0].info.get("userInfoKey").array().size(), 2u);
    auto object = log.entries[0].info.get("messageContentKey").objectAs<JTChatForwardPicture>();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->jpeg, (foundation::Data { 0xFF, 0xD8, 0xFF, 0xE0 }));

    // Cancelled picker, a kind without forwarding: nothing.
    EXPECT_FALSE(model->forwardMessage(picture, {}));
    auto change = MessageModel::create();
    change->fileType = 7;
    EXPECT_FALSE(model->forwardMessage(change, two));
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(ChatModelTest, ForwardOfAMissingOrRefusedFile)
{
    auto s = single();
    open(s);
    auto two = std::vector<std::shared_ptr<JTContacter>> { contact("10005", "赵六") };
    SendLog log;
    for (const char* name : { "gone.jpg", "../x", "" }) {
        SCOPED_TRACE(name);
        changes.clear();
        auto m = MessageModel::create();
        m->fileType = MessageModel::kPicture;
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imageName = name;
        EXPECT_FALSE(model->forwardMessage(m, two));
        EXPECT_EQ(toasts(), std::vector<std::string> { "文件不存在，无法转发" });
        auto v = MessageModel::create();
        v->fileType = MessageModel::kVoice;
        v->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        v->chatVoiceData->voiceName = name;
        EXPECT_FALSE(model->forwardMessage(v, two));
    }
    EXPECT_TRUE(log.entries.empty());

    // A location goes without its picture.
    auto place = MessageModel::create();
    place->attribute = "location";
    place->msg = R"({"imageName":"../x","address":"北京"})";
    ASSERT_TRUE(model->forwardMessage(place, two));
    auto broken = MessageModel::create();
    broken->attribute = "location";
    broken->msg = "{not json";
    ASSERT_TRUE(model->forwardMessage(broken, two));
    ASSERT_EQ(log.entries.size(), 2u);
    for (const auto& e : log.entries) {
        EXPECT_EQ(e.name, "SendXmppLocationWithContacterNtf");
        EXPECT_FALSE(e.info.contains("messageObject"));
    }
}

TEST_F(ChatModelTest, ActionMenusByKind)
{
    struct Case {
        std::int64_t fileType;
        const char* attribute;
        std::vector<std::string> buttons;
    };
    for (const Case& c : std::vector<Case> {
             { 0, "", { "转发", "拷贝", "删除" } },
             { 0, "jimao", { "删除" } },
             { 0, "cloud_file", { "删除" } },
             { 0, "location", { "转发", "删除" } },
             { 0, "richText", { "转发", "删除" } },
             { 1, "", { "转发", "删除" } },
             { 2, "", { "转发", "删除" } },
         }) {
        SCOPED_TRACE(std::to_string(c.fileType) + c.attribute);
        MessageModel m;
        m.fileType = c.fileType;
        m.attribute = c.attribute;
        EXPECT_EQ(JTChatModel::actionButtons(m), c.buttons);
    }
}

// Rows ---------------------------------------------------------------------------------------

TEST_F(ChatModelTest, RowsFollowTheStampRuleAndTheBubblesMeasure)
{
    auto s = single();
    auto a = stored("一", "");
    auto b = stored("二", "");
    auto c = stored("三", "");
    b->timeStamp = a->timeStamp + 60;
    c->timeStamp = b->timeStamp + 61;
    ASSERT_TRUE(store_->updateMessageTable({ b, c }));
    open(s);
    auto context = JTChatRules::rowContext(false, kKnown, 375, 667);
    EXPECT_TRUE(model->showsTimeStampAt(0));
    EXPECT_FALSE(model->showsTimeStampAt(1));
    EXPECT_TRUE(model->showsTimeStampAt(2));
    // Same one-character text: the stamped row is 20 taller.
    EXPECT_DOUBLE_EQ(model->heightForRow(2, context), model->heightForRow(1, context) + 20);
    EXPECT_DOUBLE_EQ(model->heightForRow(1, context),
        JTChatMessageTextCell::measure(*b, true, false, 0, 375).rowHeight);
    EXPECT_EQ(model->heightForRow(3, context), 0);
}

TEST(JTChatRulesRowsTest, FixedRowsOfTheScreens)
{
    struct Case {
        const char* attribute;
        bool stamp;
        double screenHeight;
        double height;
    };
    for (const Case& c : std::vector<Case> {
             { "location", false, 667, 156 },
             { "location", true, 667, 166 },
             { "location", false, 736, 169.52 },
             { "location", false, 568, 136.93 },
         }) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.screenHeight));
        MessageModel m;
        m.attribute = c.attribute;
        auto context = JTChatRules::rowContext(false, "", 375, c.screenHeight);
        EXPECT_NEAR(JTChatRules::rowHeight(m, c.stamp, context), c.height, 0.01);
    }
    MessageModel card;
    card.attribute = "richText";
    EXPECT_NEAR(JTChatRules::rowHeight(card, false, JTChatRules::rowContext(false, "", 320, 568)),
        108.33, 0.01);
}

}  // namespace
}  // namespace chatmodeltest

namespace chatmodeltest {
namespace {

class RowHeightTableTest : public ChatModelTest { };

TEST_F(RowHeightTableTest, EachKindFollowsItsRule)
{
    auto incoming = [](std::int64_t fileType) {
        auto m = MessageModel::create();
        m->from = kKnown;
        m->to = kMe;
        m->fileType = fileType;
        m->msg = "好";
        return m;
    };
    auto voice = incoming(MessageModel::kVoice);
    voice->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
    voice->chatVoiceData->duration = "3";
    auto picture = incoming(MessageModel::kPicture);
    picture->imageChatData = std::make_shared<ChatImageDataModel>();
    picture->imageChatData->width = "100";
    picture->imageChatData->height = "100";
    auto text = incoming(MessageModel::kText);
    auto notice = incoming(MessageModel::kNotice);
    auto upgrade = incoming(6);
    upgrade->msg = JTChatRules::kUpgradeText;

    auto single = JTChatRules::rowContext(false, kKnown, 375, 667);
    auto group = JTChatRules::rowContext(true, "2001", 375, 667);
    double textRow = JTChatRules::rowHeight(*text, false, single);
    struct Case {
        const char* name;
        std::shared_ptr<MessageModel> message;
        bool stamp;
        const JTChatRules::RowContext* context;
        double height;
    };
    for (const Case& c : std::vector<Case> {
             { "VoiceOneToOne", voice, false, &single, 50 },
             { "VoiceGroup", voice, false, &group, 62 },
             { "VoiceGroupStamped", voice, true, &group, 82 },
             { "PictureSeventyPoints", picture, false, &single, 96 },
             { "PictureStampedTakesTen", picture, true, &single, 106 },
             { "TextGroupAddsTwelve", text, false, &group, textRow + 12 },
             { "TextStamped", text, true, &single, textRow + 20 },
             { "NoticeAddsNoTwelve", notice, false, &group, textRow },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(JTChatRules::rowHeight(*c.message, c.stamp, *c.context), c.height, 0.01);
    }
    // A kind this version cannot show measures the upgrade text.
    auto plain = incoming(MessageModel::kText);
    plain->msg = JTChatRules::kUpgradeText;
    EXPECT_DOUBLE_EQ(JTChatRules::rowHeight(*upgrade, false, single),
        JTChatRules::rowHeight(*plain, false, single));

    // The cache keeps what a picture took off for its first time stamp.
    JTChatRules::RowHeightCache cache;
    EXPECT_NEAR(cache.height(*picture, false, single), 96, 0.01);
    EXPECT_NEAR(cache.height(*picture, true, single), 116, 0.01);
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace chatmodeltest
