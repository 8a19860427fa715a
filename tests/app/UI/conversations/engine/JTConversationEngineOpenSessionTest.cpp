// Opening and creating conversations through the engine against the IM stand-in: a chat with a
// contact or a group from another screen, the contact page's hand-over, the "+" menu's picker
// with the group it creates at the server, the chat screen's and settings screens' reports, and
// the swipe buttons with a group kept in the user's group list.
#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/account/JTUserInfoManager.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace enginetest {
namespace {

// Domain half of a room address. The room() helper puts it after the group id and kKey, and a peer
// sends groupchat messages to the result.
constexpr const char* kGroupService = "group.orbalt.test";
// These names are the server accounts of the extra contacts: contact id, corp 1001, then the app
// key. The pick test rebuilds the same form from a contact id, so "10006" becomes
// "10006_1001#appk" in the member addresses it looks for.
constexpr const char* kQianNode = "10006_1001#appk";
constexpr const char* kSunNode = "10007_1001#appk";
constexpr const char* kZhouNode = "10008_1001#appk";

// The corp id is fixed at 1001 because conversation ids are made of contact id and corp: contact
// "10005" is expected to open "10005_1001".
std::shared_ptr<JTContacter> contact(const std::string& id, const std::string& name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    return c;
}

// Callers pass pointers to derived types such as JTContacter or JTSessionInfo. The conversion to
// the base pointer happens at this parameter, so the Value is built from an Object pointer.
foundation::Value object(const std::shared_ptr<foundation::Object>& o)
{
    return foundation::Value(o);
}

// Adds people to the session fixture: three more contacts with server accounts, so that a group of
// five can be picked, and the user's own contact and profile, which the picker and the group names
// need.
class EngineOpenTest : public EngineSessionTest {
protected:
    // The base runs first because the steps below already use server_. A failed ASSERT in here
    // stops the set-up, and the test body is then not run.
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>> {
                 { "10006", "钱七" }, { "10007", "孙八" }, { "10008", "周九" } })
            ASSERT_TRUE(contacts->insertItemLocalContactData(contact(id, name)));
        // The five-person group names these three as members, so they exist as accounts at the
        // server and not only as local contacts.
        for (const char* node : { kQianNode, kSunNode, kZhouNode })
            ASSERT_TRUE(server_->addUser({ node, kPassword, node, "", "" }));
        // The picker shows the user as a disabled entry taken from the contacts. Without this row
        // createSession() raises the ContactsMissing alert instead, which the test on the plain
        // EngineSessionTest fixture relies on.
        ASSERT_TRUE(contacts->insertItemLocalContactData(contact(kUser, "张伟")));
        // The profile is separate from the contact row above: group names start with the profile's
        // name, and a later test lengthens that name alone to get a group refused.
        auto own = std::make_shared<JTUserInfo>();
        own->userID = kUser;
        own->name = "张伟";
        JTUserInfoManager::shareInstance()->setUserInfo(own);
    }
    void TearDown() override
    {
        // The base is torn down first so that the shared user info still exists while it does so.
        // Releasing the instance afterwards keeps a name changed by one test from reaching the
        // next.
        EngineSessionTest::TearDown();
        JTUserInfoManager::releaseShareInstance();
    }

    // For "7401" this gives "7401#", then kKey, then "@group.orbalt.test", the address the groups
    // added with addGroup answer to.
    static std::string room(const std::string& id) { return id + "#" + kKey + "@" + kGroupService; }
    static std::shared_ptr<JTSessionInfo> group(const std::string& id, const std::string& name)
    {
        return JTSessionInfo::createWithRoomInfo(HeldRoomSource::room(id, name));
    }
    // Stores a conversation with one message, as an earlier run of the app left it.
    void storeWithMessage(const std::shared_ptr<JTSessionInfo>& s, const std::string& body)
    {
        // The message type follows the conversation: a group's message is built as kChatGroup, a
        // contact's with the default type of text().
        auto m = s->isGroup() ? text(s->sessionID, body, MessageModel::kChatGroup)
                              : text(s->sessionID, body);
        // Taken before the merge, because the merge may change the mark on s. Without it a group
        // meant to start hidden with mark 2 would be saved as listed.
        std::int64_t mark = s->isInAddressBook;
        auto merged = JTMessageMerger::merge(*store_, m, s);
        ASSERT_TRUE(merged.stored && merged.session);
        // The merge result holds the new summary, times and unread count. They are copied to s
        // because s is what gets saved at the end; saving it with its old values would undo what
        // the merge stored.
        s->sessionDetailText = merged.session->sessionDetailText;
        s->timeStampShow = merged.session->timeStampShow;
        s->timeStampSort = merged.session->timeStampSort;
        s->unReadCount = merged.session->unReadCount;
        s->messageArray.push_back(m);
        s->isInAddressBook = mark;  // the merge shows a hidden group again
        // This second save puts the remembered mark into the store together with the merged
        // values. A failed ASSERT leaves this helper only, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(updateLocalSave(s));
    }
    // Delivers an object the way another screen would, under the key the receiver looks up.
    // Running the clock until idle finishes the work the observers queue, so callers can check
    // results on the next line.
    void post(const char* name, const char* key, const std::shared_ptr<foundation::Object>& o)
    {
        foundation::Dictionary info;
        info.set(key, object(o));
        foundation::NotificationCenter::defaultCenter().post(name, {}, info);
        clock_->runUntilIdle();
    }
    // Section 1 is the pinned list and any other number gives the ordinary one, which the tests
    // call section 2. The ids come in display order, so comparing them checks the order as well as
    // the content.
    [[nodiscard]] std::vector<std::string> listedIDs(int section) const
    {
        std::vector<std::string> ids;
        for (const auto& s : section == 1 ? engine->topSessionArray() : engine->norSessionArray())
            ids.push_back(s->sessionID);
        return ids;
    }
    // The createroom requests the user sent to the stand-in.
    [[nodiscard]] std::vector<std::string> createRequests() const
    {
        std::vector<std::string> out;
        for (const auto& r : server_->received()) {
            // The text must begin with "<iq" as well as contain "createroom": rfind with position
            // 0 can match only at the start. Other stanzas that merely mention the word are left
            // out, so the size is the number of requests sent.
            if (r.channel == "xmpp" && r.user == kMeNode
                && r.text.find("createroom") != std::string::npos && r.text.rfind("<iq", 0) == 0)
                out.push_back(r.text);
        }
        return out;
    }
};

// A chat with a contact -------------------------------------------------------------------------

struct ContactCase {
    // The name serves twice, as the suffix of the test's name and through PrintTo in failure
    // output, so it has to be unique in the suite and made of letters and digits.
    const char* name;
    std::string contactID;
    std::string sessionID;
    bool listedBefore;
    std::string openChat;  // the session id of the chat on screen, "" for none
    // True when the expected result is a return to the chat on screen. It is given by hand and not
    // derived from openChat, since the gateway contact gets a new chat even when its own chat is
    // open.
    bool backToChat;
    friend void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }
};

class EngineContactOpenTest : public EngineOpenTest,
                              public testing::WithParamInterface<ContactCase> { };

TEST_P(EngineContactOpenTest, OpensTheChatOrGoesBackToIt)
{
    const ContactCase& c = GetParam();
    auto person = contact(c.contactID, c.contactID == "10005" ? "赵六" : "联系人");
    // Stored before started() so that the engine finds it in its first load. The pin sets it
    // apart: an entry made anew for the contact and stored over this one would lose both the pin
    // and the summary checked at the end.
    if (c.listedBefore) {
        auto s = sessionWithContacter(*person);
        s->isTop = true;
        storeWithMessage(s, "上次的话");
    }
    started();
    // The same chat object is set as the engine's open chat and as the one the delegate returns.
    // It has to be in place before the notification, because the engine compares with it to choose
    // between going back and opening.
    if (!c.openChat.empty()) {
        auto chat = std::make_shared<RecordingChat>(c.openChat);
        JTConversationEngineTestApi::setChat(*engine, chat);
        delegate->chatToReturn = chat;
    }
    // Keeps the listed entry itself, null when nothing was listed. The later comparison is by
    // pointer, so it also fails if the entry is replaced by an equal one.
    auto before = engine->isSessionExistWithID(c.sessionID);
    // Drops the row changes reported during the start, so the list compared below holds those of
    // the notification alone.
    delegate->rows.clear();

    post(kCreateSessionWithContacterNtf, kUserInfoKey, person);

    // A single switch is expected in each case. The flag is false for a contact here and true in
    // the group tests.
    EXPECT_EQ(delegate->tabSwitches, std::vector<bool> { false });
    EXPECT_EQ(delegate->backToChat, c.backToChat ? 1 : 0);
    auto listed = engine->isSessionExistWithID(c.sessionID);
    ASSERT_NE(listed, nullptr);
    if (c.backToChat) {
        EXPECT_TRUE(delegate->openedChats.empty());
    } else {
        // The size is asserted before the first element is read, so a chat that did not open ends
        // the test instead of indexing an empty vector.
        ASSERT_EQ(delegate->openedChats.size(), 1u);
        EXPECT_EQ(delegate->openedChats[0]->sessionID, c.sessionID);
        EXPECT_NE(delegate->openedChats[0], listed) << "the chat works on a copy";
    }
    auto stored = store_->sessionWithID(c.sessionID);
    ASSERT_NE(stored, nullptr);
    if (c.listedBefore) {
        // The listed conversation is the one opened: nothing new is listed or stored over it.
        EXPECT_EQ(listed, before);
        EXPECT_TRUE(delegate->rows.empty());
        EXPECT_TRUE(listed->isTop);
        EXPECT_TRUE(stored->isTop);
        EXPECT_NE(stored->sessionDetailText.find("上次的话"), std::string::npos);
        EXPECT_EQ(store_->messageCountWithSession(c.sessionID), 1);
    } else {
        // "insert 2,0" means section 2, row 0: the new conversation enters the ordinary list at
        // the top.
        EXPECT_EQ(delegate->rows, std::vector<std::string> { "insert 2,0" });
        EXPECT_EQ(listedIDs(2).front(), c.sessionID);
        EXPECT_EQ(stored->contacterID, c.contactID);
    }
}

// An open chat brings the user back only when it is the contact's own: with "10003_1001" open,
// contact 10003 returns to it, but with "10005_1001" open a new chat is pushed. The gateway is the
// exception, getting a second chat although its own is on screen.
INSTANTIATE_TEST_SUITE_P(, EngineContactOpenTest,
    testing::Values(
        ContactCase { "NewContactIsListedAndStored", "10005", "10005_1001", false, "", false },
        ContactCase {
            "ListedContactOpensANewChat", "10003", "10003_1001", true, "10005_1001", false },
        ContactCase {
            "OpenChatOfTheContactIsShownAgain", "10003", "10003_1001", true, "10003_1001", true },
        ContactCase { "GatewayContactPushesASecondChat", kMessageGatewayContacterID,
            kMessageGatewaySessionID, true, kMessageGatewaySessionID, false }),
    [](const auto& info) { return std::string(info.param.name); });

// A chat with a group from the group list -------------------------------------------------------

TEST_F(EngineOpenTest, AGroupIsStoredOrShownAgainAndItsMessagesNeedNoRoomLoad)
{
    struct Case {
        const char* name;
        std::string id;
        bool stored;
        // In these tests 1 means kept in the group list and shown in the conversations, 2 kept but
        // hidden, and 0 not kept. Opening turns 2 into 1 and leaves 0 and 1 as they are.
        std::int64_t mark;  // isInAddressBook given and stored before
        std::int64_t storedMark;  // after opening
    };
    const Case cases[] = {
        { "NotStored", "7401", false, 0, 0 },
        { "KeptAndHidden", "7402", true, 2, 1 },
        { "KeptAndListed", "7403", true, 1, 1 },
    };
    // Both the user and the sending peer are members of each group, so the peer's message below
    // has a room to go to and reaches the user.
    for (const Case& c : cases)
        ASSERT_TRUE(
            server_->addGroup({ c.id, kKey, c.name, kWangNode, { kWangNode, kMeNode }, {} }));
    for (const Case& c : cases) {
        if (!c.stored)
            continue;
        auto s = group(c.id, c.name);
        s->isInAddressBook = c.mark;
        storeWithMessage(s, "旧消息");
    }
    started();
    // Of the three groups, "7401" has not been stored and "7402" is stored with mark 2, so the
    // first load shows "7403" alone.
    EXPECT_EQ(listedIDs(2), std::vector<std::string> { "7403" });
    auto wang = peer(kWangNode);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->tabSwitches.clear();
        delegate->openedChats.clear();
        // A stored group is posted as read from the store, with mark and unread count. One not
        // stored is built from its room, as a group list would hand it over, and its chat must
        // still end up stored.
        auto given = c.stored ? store_->sessionWithID(c.id) : group(c.id, c.name);
        ASSERT_NE(given, nullptr);
        // Stored groups start with the unread message from storeWithMessage, so the check after
        // the new message is relative to this count.
        std::int64_t unread = given->unReadCount;
        post(kCreateSessionWithGroupNtf, kUserInfoKey, given);

        EXPECT_EQ(delegate->tabSwitches, std::vector<bool> { true });
        ASSERT_EQ(delegate->openedChats.size(), 1u);
        EXPECT_EQ(delegate->openedChats[0]->sessionID, c.id);
        EXPECT_EQ(listedIDs(2).front(), c.id);
        auto stored = store_->sessionWithID(c.id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->isInAddressBook, c.storedMark);
        EXPECT_FALSE(stored->isTmp);

        wang->send("<message type='groupchat' id='m" + c.id + "' to='" + room(c.id)
            + "'><body>你好</body></message>");
        const int soundsBefore = delegate->sounds;
        // The wait ends as soon as the count has risen by at least one. After the engine has
        // settled, the exact comparison catches a message counted twice, which the wait alone
        // would let pass.
        ASSERT_TRUE(waitUntil([&] { return unreadOf(c.id) >= unread + 1; })) << unreadOf(c.id);
        ASSERT_TRUE(receiveSettled());
        EXPECT_EQ(unreadOf(c.id), unread + 1);
        // A group stored earlier has its old message and the new one, making 2; the group first
        // stored by this opening has just the new one.
        EXPECT_EQ(store_->messageCountWithSession(c.id), c.stored ? 2 : 1);
        EXPECT_EQ(delegate->sounds - soundsBefore, 1);
    }
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 0) << "every group was stored already";
    // The groups were opened and written to in the order 7401, 7402, 7403, so newest first gives
    // the reverse.
    EXPECT_EQ(listedIDs(2), (std::vector<std::string> { "7403", "7402", "7401" }));
}

// The posted session has an empty id. The tab is switched before the id matters, so that one
// report still comes, but nothing is opened or listed.
TEST_F(EngineOpenTest, AGroupWithoutIdOnlySwitchesTheTab)
{
    started();
    post(kCreateSessionWithGroupNtf, kUserInfoKey, std::make_shared<JTSessionInfo>());
    EXPECT_EQ(delegate->tabSwitches, std::vector<bool> { true });
    EXPECT_TRUE(delegate->openedChats.empty());
    EXPECT_TRUE(engine->norSessionArray().empty());
}

// The contact page's hand-over ------------------------------------------------------------------

// The contact page stores the phone and posts the notification: the running list opens the chat
// then, and the next start must not open it a second time.
TEST_F(EngineOpenTest, APhoneHandedOverToARunningListIsClearedWhenItsChatOpens)
{
    started();
    // The start is run to its end before the phone is stored. Otherwise the start could pick the
    // phone up itself, and the clearing checked below would not prove that the notification did
    // it.
    clock_->runUntilIdle();
    auto defaults = foundation::UserDefaults::standard();
    ASSERT_TRUE(defaults->setObject(foundation::Value("13800000005"), "phoneForSendNews"));
    post(kCreateSessionWithContacterNtf, kUserInfoKey, contact("10005", "赵六"));
    ASSERT_EQ(delegate->openedChats.size(), 1u);
    EXPECT_EQ(delegate->openedChats[0]->sessionID, "10005_1001");
    EXPECT_FALSE(defaults->stringForKey("phoneForSendNews").has_value());

    engine->stop();
    // A new delegate begins with empty records, so a chat opened by the second engine cannot be
    // confused with the one opened above. The stored data and the defaults are those left by the
    // first engine.
    delegate = std::make_shared<RecordingDelegate>();
    JTConversationEngine::Settings settings;
    settings.reachabilityHost = "127.0.0.1";
    engine = JTConversationEngine::create(delegate, settings);
    started();
    clock_->runUntilIdle();
    EXPECT_TRUE(delegate->openedChats.empty()) << "the next start opens no chat by itself";
}

TEST_F(EngineOpenTest, AHandedOverPhoneOpensItsContactOnceAndIsCleared)
{
    struct Case {
        const char* name;
        const char* phone;
        std::string opened;  // "" for none
    };
    // The order matters: the known phone leaves conversation 10005_1001 in the store, and the next
    // engine would list it. The unknown phone therefore goes first, where that conversation must
    // not exist.
    for (const Case& c : { Case { "UnknownPhone", "13900000000", "" },
             Case { "KnownPhone", "13800000005", "10005_1001" } }) {
        SCOPED_TRACE(c.name);
        auto defaults = foundation::UserDefaults::standard();
        // The phone is in place before the new engine starts, so here the start itself has to find
        // it. No notification is posted in this test.
        ASSERT_TRUE(defaults->setObject(foundation::Value(c.phone), "phoneForSendNews"));
        engine->stop();
        delegate = std::make_shared<RecordingDelegate>();
        JTConversationEngine::Settings settings;
        settings.reachabilityHost = "127.0.0.1";
        engine = JTConversationEngine::create(delegate, settings);
        started();
        clock_->runUntilIdle();

        // Checked for both cases: a phone that matches no contact is cleared too, and so is not
        // tried again at each later start.
        EXPECT_FALSE(defaults->stringForKey("phoneForSendNews").has_value());
        if (c.opened.empty()) {
            EXPECT_TRUE(delegate->openedChats.empty());
            EXPECT_EQ(engine->isSessionExistWithID("10005_1001"), nullptr);
        } else {
            ASSERT_EQ(delegate->openedChats.size(), 1u);
            EXPECT_EQ(delegate->openedChats[0]->sessionID, c.opened);
            EXPECT_EQ(listedIDs(2), std::vector<std::string> { c.opened });
            // The chat opened is the engine's open chat: a message for it goes there.
            EXPECT_EQ(engine->chatVC(), delegate->chatToReturn);
        }
    }
}

// The "+" menu ----------------------------------------------------------------------------------

struct PickCase {
    const char* name;
    // An empty list and "none" differ: the first answers with an empty map, the second with no map
    // at all. Neither may open a chat or send a request.
    std::vector<std::string> picked;  // contact ids; "none" for no answer at all
    std::string groupName;  // the name the stand-in gets, "" for no group
    std::string chat;  // the one-to-one chat opened, "" for none
    friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
};

class EnginePickTest : public EngineOpenTest, public testing::WithParamInterface<PickCase> { };

// Drives the whole path from the menu: the picker's callback is kept by the delegate and called by
// the test, then one pick leads to a chat and several lead to a createroom request, whose answer
// opens the group.
TEST_P(EnginePickTest, PicksMakeAChatOrANamedGroup)
{
    const PickCase& c = GetParam();
    started();
    engine->createSession();
    ASSERT_EQ(delegate->pickers.size(), 1u);
    auto& picker = delegate->pickers[0];
    // The user joins a group besides those picked, so 199 picks make 200 members.
    EXPECT_EQ(picker.limit, 199);
    ASSERT_EQ(picker.disabled.size(), 1u);
    ASSERT_TRUE(picker.disabled.count(kUser));
    EXPECT_EQ(picker.disabled.at(kUser)->name, "张伟");

    auto contacts = JTContactsDatabase::create(kUser, kCorp);
    if (c.picked == std::vector<std::string> { "none" }) {
        picker.picked(std::nullopt);
    } else {
        JTContacterMap chosen;
        // Looked up in the same user's contact database that SetUp filled, so the names put into
        // the group name are the stored ones.
        for (const auto& id : c.picked)
            chosen[id] = contacts->getLocalContacterWithContactID(id);
        picker.picked(chosen);
    }
    if (!c.groupName.empty()) {
        EXPECT_EQ(delegate->loadings, std::vector<std::string> { "创建群组..." });
        // The loading notice stays until the server has answered, so its dismissal marks the end
        // of the creation. The single-person and empty picks show no notice and have nothing to
        // wait for.
        ASSERT_TRUE(waitUntil([&] { return delegate->dismissals >= 1; }));
    }
    // Gives a request that should not have been sent the time to arrive at the server. Without the
    // round trip the check for no requests could pass simply because it looked too early.
    ASSERT_TRUE(testsupport::imRoundTrip());
    clock_->runUntilIdle();
    EXPECT_EQ(delegate->dismissals, c.groupName.empty() ? 0 : 1);

    auto requests = createRequests();
    if (c.groupName.empty()) {
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(delegate->loadings.empty());
    } else {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].find("<value>" + c.groupName + "</value>"), std::string::npos)
            << requests[0];
        for (const auto& id : c.picked)
            EXPECT_NE(requests[0].find(id + "_1001#appk@orbalt.test"), std::string::npos) << id;
        ASSERT_EQ(delegate->openedChats.size(), 1u);
        auto opened = delegate->openedChats[0];
        EXPECT_TRUE(opened->isGroup());
        EXPECT_EQ(opened->sessionName, c.groupName);
        auto listed = engine->isSessionExistWithID(opened->sessionID);
        ASSERT_NE(listed, nullptr);
        ASSERT_TRUE(listed->roomInfoModel);
        const auto& members = listed->roomInfoModel->roomMemberList;
        // The picked people plus the user, who comes first in the list. With two picks the size is
        // 3.
        ASSERT_EQ(members.size(), c.picked.size() + 1);
        EXPECT_EQ(members[0]->userName, kMe);
        EXPECT_TRUE(delegate->toasts.empty());

        // The server's creation event leaves its notice in the one listed group.
        std::string id = opened->sessionID;
        // The notice makes the engine load the group's room, which ends the creation.
        ASSERT_TRUE(waitUntil([&] { return store_->messageCountWithSession(id) >= 1; }));
        // The first message ends the wait; settling before the exact count lets a second notice,
        // if one were stored, show up.
        ASSERT_TRUE(receiveSettled());
        EXPECT_EQ(store_->messageCountWithSession(id), 1);
        auto notices = store_->messagesWithSessionID(id, 0, 10);
        ASSERT_EQ(notices.size(), 1u);
        // Just the beginning is compared, up to the user's own name, so the order in which the
        // other members follow is left open.
        EXPECT_EQ(
            notices[0]->msg.rfind("你创建了群聊 「" + c.groupName + "」, 群成员包括:张伟, ", 0), 0u)
            << notices[0]->msg;
        auto ids = listedIDs(2);
        // Both the creation's answer and the server's event concern this group. The count must be
        // one, since either could have listed it separately.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1);
        auto stored = store_->sessionWithID(id);
        ASSERT_TRUE(stored && stored->roomInfoModel);
        EXPECT_FALSE(stored->isTmp);
        EXPECT_EQ(stored->sessionName, c.groupName);
        std::vector<std::string> storedMembers;
        for (const auto& m : stored->roomInfoModel->roomMemberList)
            storedMembers.push_back(m->userName);
        // The stored members may come back in another order than they were picked, so both lists
        // are sorted before they are compared.
        std::sort(storedMembers.begin(), storedMembers.end());
        std::vector<std::string> expectedMembers { kMe };
        for (const auto& pickedID : c.picked)
            expectedMembers.push_back(pickedID + "_1001");
        std::sort(expectedMembers.begin(), expectedMembers.end());
        EXPECT_EQ(storedMembers, expectedMembers);
    }
    if (c.chat.empty() && c.groupName.empty()) {
        EXPECT_TRUE(delegate->openedChats.empty());
    }
    if (!c.chat.empty()) {
        ASSERT_EQ(delegate->openedChats.size(), 1u);
        EXPECT_EQ(delegate->openedChats[0]->sessionID, c.chat);
    }
}

// One pick opens that person's chat. More make a group named after the user and the picked people,
// with at most three names: 2 picks give all three names, 5 picks give the same three followed by
// "等".
INSTANTIATE_TEST_SUITE_P(, EnginePickTest,
    testing::Values(PickCase { "NoAnswer", { "none" }, "", "" },
        PickCase { "NobodyPicked", {}, "", "" },
        PickCase { "OnePersonOpensTheirChat", { "10005" }, "", "10005_1001" },
        PickCase { "TwoPeopleMakeAGroup", { "10003", "10005" }, "张伟，王五，赵六", "" },
        PickCase { "FivePeopleEndTheNameWithDeng", { "10003", "10005", "10006", "10007", "10008" },
            "张伟，王五，赵六等", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// Runs on the base fixture on purpose: EngineOpenTest stores the user's own contact in its SetUp,
// and the alert appears because that contact cannot be found.
TEST_F(EngineSessionTest, WithoutTheUsersOwnContactThePickerIsNotShown)
{
    started();
    engine->createSession();
    ASSERT_EQ(delegate->alerts.size(), 1u);
    EXPECT_EQ(delegate->alerts[0].kind, JTEngineAlert::ContactsMissing);
    EXPECT_EQ(delegate->alerts[0].text, "通讯录获取失败");
}

TEST_F(EngineOpenTest, AGroupTheServerRefusesShowsTheToastAndListsNothing)
{
    // The stand-in refuses group names over 96 bytes; the library lets 50 characters through.
    // With the user's own name of 27 characters the group's name has 33 (99 bytes).
    std::string own = "张伟";
    // The 2 characters of the short name and these 25 make 27, or 81 bytes at 3 bytes each.
    // "，王五，赵六" adds 6 characters, 18 bytes, which takes the name over the server's limit but not
    // over the library's.
    for (int i = 0; i < 25; ++i)
        own += "长";
    JTUserInfoManager::shareInstance()->setName(own);
    started();
    auto contacts = JTContactsDatabase::create(kUser, kCorp);
    // Called directly, without the picker. The group name is put together inside this call, so the
    // long user name has to be set before it.
    engine->createGroupSession({ contacts->getLocalContacterWithContactID("10003"),
        contacts->getLocalContacterWithContactID("10005") });
    ASSERT_TRUE(waitUntil([&] { return !delegate->toasts.empty(); }));
    ASSERT_TRUE(testsupport::imRoundTrip());
    clock_->runUntilIdle();

    // The refusal comes from the server, so one request must have gone out, and it is not repeated
    // after the refusal.
    EXPECT_EQ(createRequests().size(), 1u);
    EXPECT_EQ(delegate->toasts, std::vector<std::string> { "创建群组失败" });
    EXPECT_EQ(delegate->loadings, std::vector<std::string> { "创建群组..." });
    EXPECT_EQ(delegate->dismissals, 1);
    EXPECT_TRUE(delegate->openedChats.empty());
    EXPECT_TRUE(engine->norSessionArray().empty());
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 0);
}

TEST_F(EngineOpenTest, ACreationLeftUnansweredFailsAtTheLibrarysDeadline)
{
    started();
    // Set before the creation starts, as it decides how the server treats the createroom request
    // that follows: the request is received but no answer comes back.
    server_->addReplyRule({ "createroom", 0, true, -1 });
    auto contacts = JTContactsDatabase::create(kUser, kCorp);
    engine->createGroupSession({ contacts->getLocalContacterWithContactID("10003"),
        contacts->getLocalContacterWithContactID("10005") });
    // The clock is moved only once the request has arrived. Advancing it earlier could use up part
    // of the minute before the library has begun to wait.
    ASSERT_TRUE(waitUntil([&] { return !createRequests().empty(); }));
    // The library waits a minute for the server's answer.
    clock_->runFor(59);
    ASSERT_TRUE(testsupport::imRoundTrip());
    clock_->runUntilIdle();
    EXPECT_EQ(createRequests().size(), 1u);
    EXPECT_TRUE(delegate->toasts.empty());
    EXPECT_EQ(delegate->dismissals, 0);

    // 59 and 2 seconds make 61, just past the minute, so the two halves of the test hold the
    // deadline between those points.
    clock_->runFor(2);
    ASSERT_TRUE(waitUntil([&] { return !delegate->toasts.empty(); }));
    ASSERT_TRUE(testsupport::imRoundTrip());
    clock_->runUntilIdle();
    // Still one: running out of time ends the creation and does not send the request again.
    EXPECT_EQ(createRequests().size(), 1u);
    EXPECT_EQ(delegate->toasts, std::vector<std::string> { "创建群组失败" });
    EXPECT_EQ(delegate->dismissals, 1);
    // Only the answer was lost: the server made the group, and its creation event may list
    // it, but no chat opens for a creation that failed.
    EXPECT_TRUE(delegate->openedChats.empty());
}

// Reports of the chat and its settings screens ---------------------------------------------------

class EngineReportTest : public EngineOpenTest {
protected:
    // 王五 (older) and 赵六 listed, as an earlier run stored them.
    void listTwo()
    {
        auto wang = sessionWithContacter(*contact("10003", "王五"));
        auto zhao = sessionWithContacter(*contact("10005", "赵六"));
        storeWithMessage(wang, "早");
        // Ten seconds separate the two messages, so the second conversation is newer and the order
        // 10005, 10003 does not hang on equal times.
        clock_->setNow(clock_->now() + 10);
        storeWithMessage(zhao, "晚");
        started();
        auto ids = listedIDs(2);
        ASSERT_GE(ids.size(), 2u);
        // Compares the first two ids alone, because a test may have stored an older conversation
        // before calling this, which then stands below them.
        ASSERT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 2),
            (std::vector<std::string> { "10005_1001", "10003_1001" }));
        delegate->rows.clear();
    }
};

TEST_F(EngineReportTest, TheChatHandsBackItsDraftAndTheNewestMessageKeepsTimeAndOrder)
{
    // The cases run on one engine and build on each other: the own send lifts 10003 to the top,
    // which leaves 10005 in row 1 for the case after it. Reordering them changes the expected
    // rows.
    struct Case {
        const char* name;
        std::string id;
        // Stored while the chat is open: a message of the peer (listed by the merge, the
        // chat's copy does not see it) or the user's own send (the copy takes its time).
        const char* peerMessage;
        const char* ownMessage;
        std::vector<std::string> rows;
        std::vector<std::string> order;
        const char* summary;  // of the listed entry and of the stored row
    };
    const Case cases[] = {
        { "NothingNewStaysInPlace", "10003_1001", nullptr, nullptr, { "reload 2,1" },
            { "10005_1001", "10003_1001" }, "早" },
        { "OwnSendMovesToTheTop", "10003_1001", nullptr, "我先走了",
            { "move 2,1>2,0", "reload 2,0" }, { "10003_1001", "10005_1001" }, "我先走了" },
        { "PeerMessageAfterOwnSendKeepsItsTime", "10005_1001", "好的", "明天见",
            { "move 2,1>2,0", "reload 2,0", "reload 2,0" }, { "10005_1001", "10003_1001" },
            "好的" },
        { "UnlistedOnlyCountsBadges", "10006_1001", nullptr, nullptr, {},
            { "10005_1001", "10003_1001" }, nullptr },
    };
    listTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves on a minute per case, so a message stored in this case is newer than whatever the
        // earlier ones left.
        clock_->setNow(clock_->now() + 60);
        // The copy plays the chat's own session object, apart from the listed entry. For a
        // conversation that is not listed it is built from a contact and has never been stored.
        auto entry = engine->isSessionExistWithID(c.id);
        auto copy = entry ? JTSessionInfo::createWithSession(*entry)
                          : sessionWithContacter(*contact("10006", "钱七"));
        delegate->rows.clear();
        // A value set here to tell a recomputed badge from an untouched one: any report of the
        // icon replaces it, even a report of 0.
        delegate->icon = -1;
        if (c.ownMessage) {
            // The chat stores its send and takes its time into the copy.
            auto own = text(kMe, c.ownMessage);
            own->to = c.id;
            own->from = kMe;
            auto merged = JTMessageMerger::merge(*store_, own, copy);
            ASSERT_TRUE(merged.stored && merged.isNewest);
            // Only the copy learns the time of the send; the listed entry still has the old one.
            // Handing the copy back is therefore what moves the row in the own-send case.
            copy->timeStampShow = copy->timeStampSort = own->timeStamp;
            copy->sessionDetailText = merged.session->sessionDetailText;
        }
        if (c.peerMessage) {
            // Puts the peer's message 60 seconds after the user's send. If the copy says T, the
            // listed entry says T + 60, and the copy's older time must not win when it is handed
            // back.
            clock_->setNow(clock_->now() + 60);
            auto merged = JTMessageMerger::merge(*store_, text(c.id, c.peerMessage));
            ASSERT_TRUE(merged.stored && merged.session);
            // Lists the peer's message without telling the chat's copy. The move and the first
            // reload expected in that case belong to this call, the last reload to the hand-over.
            engine->refreshDataWithSession(merged.session);
        }
        auto listed = engine->isSessionExistWithID(c.id);
        // Read before the hand-over, since the call changes the listed entry. The later of the two
        // times is expected both in the list and in the store.
        std::int64_t newest = listed ? std::max(listed->timeStampShow, copy->timeStampShow) : 0;
        // What the chat's copy says of the rest is old.
        copy->sessionDetailText = "旧的摘要";
        // The chat has shown its messages, so unlike the summary this value of the copy is the one
        // to be taken over.
        copy->unReadCount = 0;

        engine->willUpdateChatSession(copy);

        EXPECT_EQ(delegate->rows, c.rows);
        EXPECT_EQ(listedIDs(2), c.order);
        EXPECT_NE(delegate->icon, -1) << "badges recomputed";
        auto after = engine->isSessionExistWithID(c.id);
        // An unlisted conversation must stay unlisted, with only its badges counted. Leaving here
        // also matters for the checks below, which read the entry and compare with a summary that
        // is null in this case.
        if (!listed) {
            EXPECT_EQ(after, nullptr);
            continue;
        }
        ASSERT_TRUE(after);
        EXPECT_EQ(after, listed) << "the listed entry stays";
        EXPECT_EQ(after->timeStampShow, newest);
        EXPECT_EQ(after->timeStampSort, newest);
        EXPECT_EQ(after->unReadCount, 0);
        EXPECT_EQ(after->sessionDetailText, c.summary);
        auto stored = store_->sessionWithID(c.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->timeStampShow, newest);
        EXPECT_EQ(stored->sessionDetailText, c.summary);
    }
}

TEST_F(EngineReportTest, TheChatsDraftIsListedAndAnEmptyBarGivesTheSummaryBack)
{
    listTwo();
    auto entry = engine->isSessionExistWithID("10003_1001");
    ASSERT_TRUE(entry);
    // Leaving a draft is not a message: the time must stay the same through both steps, or the row
    // would climb above the newer conversation.
    const std::int64_t time = entry->timeStampShow;
    struct Step {
        const char* draft;
        const char* summary;
    };
    for (const Step& step : { Step { "明天带上合同", "[草稿]明天带上合同" }, Step { "", "早" } }) {
        SCOPED_TRACE(step.draft);
        // As the chat leaves: its columns stored, then its copy handed back.
        auto copy = JTSessionInfo::createWithSession(*entry);
        copy->sessionDraftText = step.draft;
        // The first character decides: an empty draft starts with the terminator, so the summary
        // is that of the last message, "早". Otherwise it is the draft with "[草稿]" in front.
        copy->sessionDetailText = *step.draft ? std::string("[草稿]") + step.draft : "早";
        JTSessionColumns columns;
        columns.sessionDraftText = copy->sessionDraftText;
        columns.sessionDetailText = copy->sessionDetailText;
        // The store gets the two columns before the copy is handed back, the same order as in the
        // chat, so the engine meets a store that already agrees with the copy.
        ASSERT_TRUE(store_->updateSessionColumns(copy->sessionID, columns));

        engine->willUpdateChatSession(copy);

        EXPECT_EQ(engine->isSessionExistWithID("10003_1001"), entry);
        EXPECT_EQ(entry->sessionDraftText, step.draft);
        EXPECT_EQ(entry->sessionDetailText, step.summary);
        EXPECT_EQ(entry->timeStampShow, time);
        EXPECT_EQ(listedIDs(2), (std::vector<std::string> { "10005_1001", "10003_1001" }));
    }
}

TEST_F(EngineReportTest, APinChangedInTheSettingsMovesTheRowAndIsStored)
{
    listTwo();
    // Each case starts from the result of the one before. The second repeats the pin to show that
    // a change to the same value moves nothing.
    struct Case {
        const char* name;
        std::string id;
        bool top;
        std::vector<std::string> pinned;
        std::vector<std::string> others;
    };
    const Case cases[] = {
        { "Pinned", "10003_1001", true, { "10003_1001" }, { "10005_1001" } },
        { "PinnedAgainChangesNothing", "10003_1001", true, { "10003_1001" }, { "10005_1001" } },
        { "Unpinned", "10003_1001", false, {}, { "10003_1001", "10005_1001" } },
        { "UnlistedIgnored", "10006_1001", true, {}, { "10003_1001", "10005_1001" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = engine->isSessionExistWithID(c.id);
        auto copy = entry ? JTSessionInfo::createWithSession(*entry)
                          : sessionWithContacter(*contact("10006", "钱七"));
        copy->isTop = c.top;
        post(kSessionEditNtf, "sessionEdit", copy);

        EXPECT_EQ(listedIDs(1), c.pinned);
        // After unpinning, 10003_1001 stands before 10005_1001 although its message is the older
        // one: a row that loses its pin comes back at the top of the ordinary list.
        EXPECT_EQ(listedIDs(2), c.others);
        auto stored = store_->sessionWithID(c.id);
        if (entry) {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->isTop, c.top);
            EXPECT_EQ(engine->isSessionExistWithID(c.id), entry) << "the listed entry stays";
        } else {
            // A pin for a conversation that is not listed is dropped, and must not create a row in
            // the store.
            EXPECT_EQ(stored, nullptr);
        }
    }
}

TEST_F(EngineReportTest, ALeftGroupLeavesTheListOnly)
{
    // Stored first and ten seconds before the other two, so it is the last of three rows. That is
    // why its removal is expected as "delete 2,2".
    auto kept = group("7404", "项目组");
    storeWithMessage(kept, "旧消息");
    clock_->setNow(clock_->now() + 10);
    listTwo();
    ASSERT_EQ(listedIDs(2).back(), "7404");
    EXPECT_FALSE(engine->isDeleted());

    struct Case {
        const char* name;
        std::string id;
        std::vector<std::string> rows;
    };
    for (const Case& c :
        { Case { "Listed", "7404", { "delete 2,2" } }, Case { "NotListed", "7405", {} } }) {
        SCOPED_TRACE(c.name);
        delegate->rows.clear();
        // Taken per case because one reload is expected each time, also for the group that is not
        // listed and so has no row to delete.
        int reloads = delegate->reloads;
        post(kExitGroupSessionNtf, "exit_session", group(c.id, "项目组"));
        EXPECT_EQ(delegate->rows, c.rows);
        EXPECT_EQ(delegate->reloads, reloads + 1);
        EXPECT_EQ(engine->isSessionExistWithID(c.id), nullptr);
        // False before the first report and true from then on; nothing in this test sets it back
        // between the two cases.
        EXPECT_TRUE(engine->isDeleted());
    }
    EXPECT_EQ(listedIDs(2), (std::vector<std::string> { "10005_1001", "10003_1001" }));
}

// Swipe buttons ---------------------------------------------------------------------------------

TEST_F(EngineOpenTest, DeletingRemovesAConversationButKeepsAGroupOfTheGroupList)
{
    struct Case {
        const char* name;
        std::string id;
        std::int64_t mark;  // isInAddressBook; -1 for a one-to-one conversation
        bool kept;
    };
    const Case cases[] = {
        { "OneToOne", "10003_1001", -1, false },
        { "GroupNotKept", "7501", 0, false },
        { "KeptGroup", "7502", 1, true },
        { "KeptHiddenGroup", "7503", 2, true },
    };
    for (const Case& c : cases) {
        std::shared_ptr<JTSessionInfo> s;
        if (c.mark < 0) {
            s = sessionWithContacter(*contact("10003", "王五"));
        } else {
            // The groups exist at the server with the user as a member, so the message sent to
            // "7502" at the end can be delivered.
            ASSERT_TRUE(
                server_->addGroup({ c.id, kKey, c.name, kWangNode, { kWangNode, kMeNode }, {} }));
            s = group(c.id, c.name);
            // A hidden group is listed again by its next message.
            s->isInAddressBook = c.mark == 2 ? 1 : c.mark;
        }
        storeWithMessage(s, "旧消息");
    }
    started();
    ASSERT_EQ(engine->norSessionArray().size(), 4u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto listed = engine->isSessionExistWithID(c.id);
        ASSERT_NE(listed, nullptr);
        // The mark is set on the listed entry after the start, because a group stored as hidden
        // would not be loaded and could not be swiped.
        if (c.mark == 2)
            listed->isInAddressBook = 2;
        // The row is looked up again for each case, since every deletion shifts the rows behind
        // it.
        auto it
            = std::find(engine->norSessionArray().begin(), engine->norSessionArray().end(), listed);
        int row = static_cast<int>(it - engine->norSessionArray().begin());
        delegate->rows.clear();
        // Button 0 deletes, and section 2 is the ordinary list. The other two buttons are covered
        // by the read and pin test.
        engine->buttonClicked(0, 2, row);
        clock_->runUntilIdle();

        EXPECT_EQ(delegate->rows, std::vector<std::string> { "delete 2," + std::to_string(row) });
        EXPECT_EQ(engine->isSessionExistWithID(c.id), nullptr);
        auto stored = store_->sessionWithID(c.id);
        // A kept group changes to mark 2, whatever it had before, and its message stays. The
        // others lose both the conversation and its messages.
        if (c.kept) {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->isInAddressBook, 2);
            EXPECT_EQ(store_->messageCountWithSession(c.id), 1);
        } else {
            EXPECT_EQ(stored, nullptr);
            EXPECT_EQ(store_->messageCountWithSession(c.id), 0);
        }
    }
    EXPECT_TRUE(engine->norSessionArray().empty());
    // Reads the store again: the kept groups are still stored there, so this shows that their
    // mark, not just the deleted rows, hides them.
    engine->reLoadLocalData();
    clock_->runUntilIdle();
    EXPECT_EQ(engine->loadsInFlight(), 0);
    EXPECT_TRUE(engine->norSessionArray().empty()) << "kept groups stay hidden";

    // A kept group's next message lists it again, marked listed, without a room load.
    auto wang = peer(kWangNode);
    wang->send("<message type='groupchat' id='back' to='" + room("7502")
        + "'><body>回来了</body></message>");
    ASSERT_TRUE(waitUntil([&] { return engine->isSessionExistWithID("7502") != nullptr; }));
    clock_->runUntilIdle();
    EXPECT_EQ(listedIDs(2), std::vector<std::string> { "7502" });
    EXPECT_EQ(store_->sessionWithID("7502")->isInAddressBook, 1);
    // The message from before the deletion and the new one, so the history of a kept group
    // continues.
    EXPECT_EQ(store_->messageCountWithSession("7502"), 2);
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 0);
}

TEST_F(EngineReportTest, ReadAndPinButtonsChangeTheRowAndTheStore)
{
    listTwo();
    // The one message stored by listTwo() is unread. The read button turns this 1 into 0 and,
    // pressed again, back into 1.
    ASSERT_EQ(unreadOf("10003_1001"), 1);
    struct Case {
        const char* name;
        // Button 1 switches read and unread, button 2 switches the pin. A pinned row is addressed
        // in section 1, so the unpin case uses 1,0 where the pin case used 2,1.
        int button, section, row;
        std::vector<std::string> pinned, others;
        std::int64_t wangUnread;
    };
    const Case cases[] = {
        { "MarkRead", 1, 2, 1, {}, { "10005_1001", "10003_1001" }, 0 },
        { "MarkUnread", 1, 2, 1, {}, { "10005_1001", "10003_1001" }, 1 },
        { "Pin", 2, 2, 1, { "10003_1001" }, { "10005_1001" }, 1 },
        { "Unpin", 2, 1, 0, {}, { "10003_1001", "10005_1001" }, 1 },
        { "PastTheEndDoesNothing", 0, 2, 5, {}, { "10003_1001", "10005_1001" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each press acts on the list the earlier ones left. In the last case row 5 lies beyond
        // the two rows listed, and the lists and the stored values must stay as they are.
        engine->buttonClicked(c.button, c.section, c.row);
        clock_->runUntilIdle();
        EXPECT_EQ(listedIDs(1), c.pinned);
        EXPECT_EQ(listedIDs(2), c.others);
        EXPECT_EQ(unreadOf("10003_1001"), c.wangUnread);
        auto stored = store_->sessionWithID("10003_1001");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->unReadCount, c.wangUnread);
        // 10003_1001 is the one conversation pinned in these cases, so a non-empty pinned list
        // means that this stored row must have its pin set.
        EXPECT_EQ(stored->isTop, !c.pinned.empty());
    }
}

}  // namespace
}  // namespace enginetest
