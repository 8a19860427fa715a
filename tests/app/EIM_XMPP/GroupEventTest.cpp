/*
 * Turns hand-built groupchat stanzas into RoomInfoModel records and those records into notice
 * messages, checking both results. A table of EventCase rows drives one parameterised test: event
 * and person build the stanza, parsedByMessageForMoniterGroup parses it, and handleGroupChangeInfo
 * words the notice from the same record. The expected texts take alice_c1 as the own user, whom a
 * notice calls 你. The tests at the end cover stanzas that give no record, the optional room list
 * the parser updates, type codes without a notice, and the nicknames the notice step writes back
 * into the record.
 */
#include "app/EIM_XMPP/GroupChangeNotice.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using imtest::ImFixture;
using xmpp::XmlElement;

// Wraps the children in an x element whose namespace is the event name, which is what selects the
// kind of event. The fixed values are the ones the parameterised test expects back: room g1, guid
// EV1 and a timestamp in milliseconds. The default sender is another user, so a case has to pass
// kOwn to play the own device.
std::string event(const std::string& name, const std::string& children,
    const std::string& sender = "bob_c1#k1@orbalt.test/Smack")
{
    // An empty sender leaves the attribute out instead of sending it empty; the last table row
    // needs a stanza that names no sender.
    std::string full = sender.empty() ? "" : " fromFullJID=\"" + sender + "\"";
    return "<message type=\"groupchat\" from=\"g1#k1@group.orbalt.test\"" + full
        + " guid=\"EV1\" sendtimestamp=\"1767225600000\"><x xmlns=\"" + name + "\">" + children
        + "</x></message>";
}

// Builds one user element. The address attribute can be chosen because accept and decline carry
// the user in "from", not "jid". A non-empty inner goes inside the element, which is how an item
// gets the actor that acted on it. Nothing is escaped, so arguments must already be valid XML
// text.
std::string person(const char* element, const char* user, const char* nick = nullptr,
    const char* addressAttribute = "jid", const std::string& inner = "")
{
    std::string s
        = std::string("<") + element + " " + addressAttribute + "=\"" + user + "#k1@orbalt.test\"";
    // A null nick omits the attribute, so a case can show the user name standing in for it, as in
    // "bob_c1退出该群".
    if (nick)
        s += std::string(" nick=\"") + nick + "\"";
    return inner.empty() ? s + "/>" : s + ">" + inner + "</" + element + ">";
}

struct EventCase {
    const char* name;
    std::string stanza;
    // The code the event must parse to. One namespace can give two: newmember is 1 when an item
    // holds an actor (an invitation) and 16 when none does (a plain join).
    std::int32_t groupType;
    // In this table, true for the own account on resource Smack, and for newowner also from the
    // own account's Phone. The actor does not count: AdminsSetByOwn has the own user as actor but
    // bob as sender, so it is false.
    bool isShield;
    std::function<void(const RoomInfoModel&)> check;
    const char* notice;  // nullptr: no notice expected to be checked
};

// gtest finds this by argument-dependent lookup and prints the case name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupEventTest : public ImFixture, public testing::WithParamInterface<EventCase> { };

TEST_P(GroupEventTest, ParsesEventAndTellsIt)
{
    const EventCase& c = GetParam();
    auto stanza = XmlElement::parse(c.stanza);
    ASSERT_TRUE(stanza) << c.stanza;
    auto record = RoomInfoModel::parsedByMessageForMoniterGroup(*stanza);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->groupType, c.groupType);
    EXPECT_EQ(record->roomJid, "g1");
    EXPECT_EQ(record->guid, "EV1");
    EXPECT_EQ(record->receivedTime, "1767225600000");
    EXPECT_EQ(record->isShield, c.isShield);
    // Has to run before the notice is built: handleGroupChangeInfo fills empty nicknames in the
    // record, so a later check could not tell the parser's work from the notice's.
    if (c.check)
        c.check(*record);
    auto notice = GroupChangeNotice::handleGroupChangeInfo(*record);
    ASSERT_NE(notice, nullptr);
    if (c.notice) {
        // The text also pins what happens to names on the way: the new name "It''s" is announced
        // as "It's", the doubled quote made single.
        EXPECT_EQ(notice->msg, c.notice);
    }
    EXPECT_EQ(notice->hint, "群提示");
    // The same id is expected in each case, so messageID cannot be used to tell two notices apart.
    EXPECT_EQ(notice->messageID, "bej7m-21");
    EXPECT_EQ(notice->chatType, 1);
    EXPECT_EQ(notice->fileType, 0);
    EXPECT_EQ(notice->to, "g1");
    // Exit, kick, destruction and nickname change put the room in from; the other types leave it
    // empty, although to is the room in each case.
    bool fromSet = c.groupType == 2 || c.groupType == 3 || c.groupType == 9 || c.groupType == 10;
    EXPECT_EQ(notice->from, fromSet ? "g1" : "");
    // Types above 10 lose the guid: the hand-over (8) keeps EV1, the admin change (11) has an
    // empty one.
    EXPECT_EQ(notice->guid, c.groupType <= 10 ? "EV1" : "");
    // The record keeps the milliseconds as text; the notice holds whole seconds, 1767225600000 /
    // 1000.
    EXPECT_EQ(notice->timeStamp, 1767225600);
    EXPECT_TRUE(notice->isRead);
}

const std::string kOwn = "alice_c1#k1@orbalt.test/Smack";

// The empty first argument means no prefix, so a test is called ParsesEventAndTellsIt/Created. The
// last argument supplies that suffix, hence case names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(, GroupEventTest, testing::Values(
    EventCase{"Created",
              event("roomcreated", "<groupname>G</groupname><occupants>"
                                   + person("item", "alice_c1", "Alice")
                                   + person("item", "bob_c1", "Bob")
                                   + "</occupants>" + person("actor", "alice_c1"),
                    kOwn),
              0, true,
              [](const RoomInfoModel& r) {
                  ASSERT_EQ(r.roomMemberList.size(), 2u);
                  EXPECT_EQ(r.actor, "alice_c1");
                  EXPECT_EQ(r.roomName, "G");
              },
              nullptr},
    EventCase{"CreatedByOwnerNamesOwnerNick",
              event("roomcreated",
                    "<groupname>G</groupname><occupants>"
                    "<item jid=\"bob_c1#k1@orbalt.test\" nick=\"Bob\" affiliation=\"owner\"/>"
                    + person("item", "alice_c1", "Alice") + "</occupants>"
                    + person("actor", "bob_c1")),
              0, false,
              [](const RoomInfoModel& r) {
                  // The actor is the owner here and has no nick of its own, so the notice's "Bob"
                  // comes from the owner's item. In the next case the actor is not the owner, and
                  // the notice uses the user name carol_c1 even though the actor has the nick
                  // Carol.
                  EXPECT_EQ(r.groupOwner, "bob_c1");
                  EXPECT_EQ(r.groupOwnerNickName, "Bob");
              },
              "Bob创建群（G）,包括成员Bob、Alice"},
    EventCase{"CreatedByOtherActorNamesActorUserName",
              event("roomcreated",
                    "<groupname>G</groupname><occupants>"
                    "<item jid=\"bob_c1#k1@orbalt.test\" nick=\"Bob\" affiliation=\"owner\"/>"
                    "</occupants>" + person("actor", "carol_c1", "Carol")),
              0, false, nullptr, "carol_c1创建群（G）,包括成员Bob"},
    EventCase{"Invited",
              event("newmember", person("item", "carol_c1", "Carol", "jid",
                                        person("actor", "bob_c1", "Bob"))
                                     + person("item", "alice_c1", "Alice")
                                     + person("item", "dan_c1")),
              1, false,
              [](const RoomInfoModel& r) {
                  // Guards the index below. A failed ASSERT leaves only this lambda; the test body
                  // still goes on to the notice.
                  ASSERT_EQ(r.isinviterList.size(), 3u);
                  // This item has no nick, and the parser itself has already put the user name in
                  // its place.
                  EXPECT_EQ(r.isinviterList[2]->userNickName, "dan_c1");
                  // Only the first item holds an actor, yet it is the inviter for the whole list.
                  EXPECT_EQ(r.invitename, "bob_c1");
              },
              "Bob邀请Carol、你、dan_c1加入群"},
    EventCase{"JoinedWithoutActor",
              event("newmember", person("item", "dan_c1", "Dan") + person("item", "eve_c1")),
              16, false,
              [](const RoomInfoModel& r) {
                  // With two items and no actor, the first one is taken as the user who joined;
                  // eve_c1 does not show in the notice.
                  EXPECT_EQ(r.joinGroupUserName, "dan_c1");
                  EXPECT_TRUE(r.isinviterList.empty());
              },
              "Dan加入了群聊"},
    EventCase{"OwnJoin", event("newmember", person("item", "alice_c1", "A")), 16, false, nullptr,
              "你加入了群聊"},
    EventCase{"OwnExit", event("exited", person("item", "alice_c1"), kOwn), 2, true, nullptr,
              "你退出该群"},
    EventCase{"OtherExit", event("exited", person("item", "bob_c1")), 2, false, nullptr,
              "bob_c1退出该群"},
    EventCase{"OwnKicked",
              event("bekicked", person("item", "alice_c1", "A", "jid", person("actor", "bob_c1", "Bob"))),
              3, false, nullptr, "你被Bob移出了群聊"},
    EventCase{"OwnKicks",
              event("bekicked",
                    person("item", "bob_c1", "Bob", "jid", person("actor", "alice_c1", "A")), kOwn),
              3, true, nullptr, "你将Bob移出了群聊"},
    EventCase{"OthersKick",
              event("bekicked",
                    person("item", "bob_c1", "Bob", "jid", person("actor", "carol_c1"))),
              3, false, nullptr, "Bob被carol_c1移出了群聊"},
    EventCase{"RenamedByOther",
              event("set-natural-name",
                    "<newNaturalName>It''s</newNaturalName>" + person("actor", "bob_c1", "Bob")),
              4, false, nullptr, "Bob将群组名称改为:“It's”"},
    EventCase{"RenamedByOwnOtherDevice",
              event("set-natural-name", "<newNaturalName>N</newNaturalName>"
                                            + person("actor", "alice_c1"),
                    "alice_c1#k1@orbalt.test/Phone"),
              4, false, nullptr, "你将群组名称改为:“N”"},
    EventCase{"Inviting",
              event("inviting",
                    "<invite from=\"bob_c1#k1@orbalt.test\" nick=\"Bob\" roomName=\"G\"/>"),
              5, false, [](const RoomInfoModel& r) { EXPECT_EQ(r.roomName, "G"); },
              "Bob邀请你加入群(G)"},
    EventCase{"Accepted", event("invitationaccepted", person("accept", "carol_c1", "Carol", "from")),
              6, false, nullptr, "Carol同意加入群聊"},
    EventCase{"Declined", event("invitationdeclined", person("decline", "carol_c1", nullptr, "from")),
              7, false, nullptr, "carol_c1拒绝加入群聊"},
    EventCase{"HandedOver",
              event("ownerbehandover",
                    person("item", "carol_c1", "Carol", "jid", person("actor", "alice_c1", "A")),
                    "alice_c1#k1@orbalt.test/Phone"),
              8, false,
              [](const RoomInfoModel& r) {
                  // The actor nested in the item is the former owner, the item itself the new one.
                  EXPECT_EQ(r.oriGroupOwner, "alice_c1");
                  EXPECT_EQ(r.groupOwner, "carol_c1");
              },
              "群主变更改为:“Carol”"},
    EventCase{"Destroyed", event("roomdestroyed", person("actor", "bob_c1", "Bob")), 9, false,
              nullptr, "该群已被Bob解散"},
    EventCase{"OwnDestroyed", event("roomdestroyed", person("actor", "alice_c1"), kOwn), 9, true,
              nullptr, "你解散了该群"},
    EventCase{"NicknameChanged",
              event("nicknamechanged",
                    person("item", "bob_c1", "Bobby", "jid", person("actor", "bob_c1", "Bob"))),
              10, false,
              [](const RoomInfoModel& r) {
                  // The item carries the new nickname and its nested actor the old one; both name
                  // the same user.
                  EXPECT_EQ(r.alterOriUsername, "bob_c1");
                  EXPECT_EQ(r.alterNickname, "Bobby");
                  EXPECT_EQ(r.alterUsername, "bob_c1");
                  EXPECT_EQ(r.alterOriNickname, "Bob");
              },
              "Bob修改群昵称为:Bobby"},
    EventCase{"OwnNicknameChanged",
              event("nicknamechanged",
                    person("item", "alice_c1", "Al", "jid", person("actor", "alice_c1", "A")), kOwn),
              10, true, nullptr, "你修改群昵称为:Al"},
    EventCase{"AdminsSetByOwn",
              event("beadmin", person("item", "bob_c1", "Bob", "jid", person("actor", "alice_c1"))
                                   + person("item", "alice_c1", "A")),
              11, false, nullptr, "你将Bob、你设置成管理员"},
    EventCase{"AdminsCanceled",
              event("admincanceled",
                    person("item", "bob_c1", "Bob", "jid", person("actor", "carol_c1", "Carol"))),
              12, false,
              [](const RoomInfoModel& r) { EXPECT_EQ(r.beCancelAdminList.size(), 1u); },
              "Carol取消Bob的管理员身份"},
    EventCase{"JoinRequest",
              event("joinrequest",
                    "<item jid=\"dan_c1#k1@orbalt.test\" roomName=\"G\"/><joinreason>hi</joinreason>"),
              13, false,
              [](const RoomInfoModel& r) {
                  EXPECT_EQ(r.requestJoinGroupReason, "hi");
                  EXPECT_EQ(r.roomName, "G");
              },
              "dan_c1申请加入群"},
    EventCase{"Approved", event("beapproved", person("actor", "bob_c1", "Bob")), 14, false, nullptr,
              "Bob同意了你的入群邀请"},
    EventCase{"RefusedWithoutReason", event("berefused", person("actor", "bob_c1", "Bob")), 15,
              false, nullptr, "Bob拒绝了你的入群邀请"},
    EventCase{"RefusedWithReason",
              event("berefused", person("actor", "bob_c1", "Bob") + "<refusereason>full</refusereason>"),
              15, false, nullptr, "Bob拒绝了你的入群邀请，拒绝理由为:full"},
    EventCase{"NewOwnerFromOwnOtherDevice",
              event("newowner", person("item", "bob_c1", "Bob"), "alice_c1#k1@orbalt.test/Phone"),
              17, true, nullptr, "群主变更改为:“Bob”"},
    EventCase{"NoSenderNeverShields", event("exited", person("item", "alice_c1"), ""), 2, false,
              nullptr, "你退出该群"}),
    [](const auto& info) { return std::string(info.param.name); });

class GroupEventMiscTest : public ImFixture { };

TEST_F(GroupEventMiscTest, UnknownEventsGiveNothing)
{
    // Three ways to get no record: a namespace that is not a group event, a message without an x
    // element, and a known event whose list of users is empty.
    for (const std::string& stanza :
        { event("http://jabber.org/protocol/muc#user", "<item/>"), event("whatever", ""),
            std::string("<message from=\"g1#k1@group.orbalt.test\"><body>x</body></message>"),
            event("newmember", ""), event("beadmin", "") }) {
        SCOPED_TRACE(stanza);
        auto e = XmlElement::parse(stanza);
        ASSERT_TRUE(e);
        EXPECT_EQ(RoomInfoModel::parsedByMessageForMoniterGroup(*e), nullptr);
    }
}

TEST_F(GroupEventMiscTest, RoomListFollowsExitsAndRenames)
{
    auto room = [](const char* jid) {
        auto r = std::make_shared<RoomInfoModel>();
        r->roomJid = jid;
        return r;
    };
    // g1 is in the list twice, so that removing a single entry can be told from removing every
    // match.
    std::vector<std::shared_ptr<RoomInfoModel>> rooms = { room("g0"), room("g1"), room("g1") };
    auto parse = [](const std::string& s) { return *XmlElement::parse(s); };

    ASSERT_TRUE(RoomInfoModel::parsedByMessageForMoniterGroup(
        parse(event("exited", person("item", "bob_c1"))), &rooms));
    // Another member's exit leaves the list as it was; only the own exit below takes an entry out.
    EXPECT_EQ(rooms.size(), 3u);

    ASSERT_TRUE(RoomInfoModel::parsedByMessageForMoniterGroup(
        parse(event("exited", person("item", "alice_c1"))), &rooms));
    ASSERT_EQ(rooms.size(), 2u);

    auto renamed = RoomInfoModel::parsedByMessageForMoniterGroup(
        parse(event("set-natural-name", "<newNaturalName>N</newNaturalName>")), &rooms);
    ASSERT_EQ(rooms.size(), 2u);
    // Compares pointers: the parsed record itself takes the place of the old entry, so the list
    // and the caller share one object.
    EXPECT_EQ(rooms.back(), renamed);

    // Renaming a room the list does not hold adds it, from 0 entries to 1.
    std::vector<std::shared_ptr<RoomInfoModel>> none;
    ASSERT_TRUE(RoomInfoModel::parsedByMessageForMoniterGroup(
        parse(event("set-natural-name", "<newNaturalName>N</newNaturalName>")), &none));
    EXPECT_EQ(none.size(), 1u);
}

TEST_F(GroupEventMiscTest, CodesOutsideTheTableGiveNoNotice)
{
    // The table above covers 0 to 17, so 18 is the first code past its end and -1 the first before
    // it.
    for (std::int32_t code : { 18, -1, 100 }) {
        RoomInfoModel r;
        r.groupType = code;
        EXPECT_EQ(GroupChangeNotice::handleGroupChangeInfo(r), nullptr) << code;
    }
}

TEST_F(GroupEventMiscTest, NoticeFillsEmptyNicknamesInTheRecord)
{
    RoomInfoModel r;
    r.groupType = 9;
    r.destroyGroupUserName = "bob_c1";
    auto notice = GroupChangeNotice::handleGroupChangeInfo(r);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->msg, "该群已被bob_c1解散");
    // The caller's record is changed, not a copy: a missing nickname is replaced by the user name
    // and stays there after the call.
    EXPECT_EQ(r.destroyGroupNickName, "bob_c1");
}

}  // namespace
