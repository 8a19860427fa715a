/*
 * Feeds literal server replies and messages to the static parsers of the room and user models and
 * checks the fields they fill. No session is opened: a string goes through parse() into an XML
 * element, and a parser turns that into models. The cases concentrate on how addresses are cut
 * down to bare names and on what a nickname becomes when the reply leaves it out, leaves it empty
 * or packs it together with the user name.
 */
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include "app/EIM_XMPP/Model/UserModel.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

namespace {

using imtest::ImFixture;
using xmpp::XmlElement;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Malformed text is
// reported, and the test goes on with an empty element.
XmlElement parse(const std::string& text)
{
    auto e = XmlElement::parse(text);
    EXPECT_TRUE(e.has_value()) << text;
    return e.value_or(XmlElement {});
}

class GroupRepliesTest : public ImFixture { };

TEST_F(GroupRepliesTest, GroupList)
{
    auto rooms = RoomInfoModel::parsedByUserStr(
        parse("<iq type=\"result\" id=\"KNOoY-4\"><query xmlns=\"getroomlist\">"
              "<room jid=\"g1#k1@group.orbalt.test\" roomName=\"一组\" silent=\"1\"/>"
              "<other jid=\"plain\"/></query></iq>"));
    // Two rooms, because children of the query are taken whatever their element name: the one
    // called other counts too.
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0]->roomJid, "g1");
    EXPECT_EQ(rooms[0]->roomName, "一组");
    EXPECT_EQ(rooms[0]->silent, "1");
    EXPECT_EQ(rooms[1]->roomJid, "plain");
    EXPECT_TRUE(
        RoomInfoModel::parsedByUserStr(parse("<iq><query xmlns=\"getroomlist\"/></iq>")).empty());
    // A reply without a query is treated like one with an empty query: an empty list, not a
    // failure.
    EXPECT_TRUE(RoomInfoModel::parsedByUserStr(parse("<iq/>")).empty());
}

TEST_F(GroupRepliesTest, GroupDetail)
{
    auto room = RoomInfoModel::parsedByRoomDetail(parse(
        "<iq type=\"result\"><query xmlns=\"getroomproperties\"><x xmlns=\"jabber:x:data\">"
        "<field var=\"roomName\"><value>G</value></field>"
        "<field var=\"creationDate\"><value>1700</value></field>"
        "<field var=\"maxNum\"><value>200</value></field>"
        "<field var=\"owner\"><value creationDate=\"1\">own#k1@orbalt.test</value></field>"
        "<field var=\"admin\"><value creationDate=\"2\">ad#k1@orbalt.test/Ad Min</value></field>"
        "<field var=\"extra\"><value>x</value></field>"
        "</x></query></iq>"));
    EXPECT_EQ(room->roomName, "G");
    EXPECT_EQ(room->roomCreationDate, "1700");
    EXPECT_EQ(room->roomMaxNum, "200");
    // The reply carries no room address, so the caller has to know which room it asked about.
    EXPECT_EQ(room->roomJid, "");
    ASSERT_TRUE(room->roomOwner);
    EXPECT_EQ(room->roomOwner->userName, "own");
    // The nickname comes from the resource part of the address. The owner's address has none, so
    // the user name stands in; the admin's ends in /Ad Min and gives that.
    EXPECT_EQ(room->roomOwner->userNickName, "own");
    EXPECT_EQ(room->roomOwner->creationDate, "1");
    ASSERT_EQ(room->adminList.size(), 1u);
    EXPECT_EQ(room->adminList[0]->userName, "ad");
    EXPECT_EQ(room->adminList[0]->userNickName, "Ad Min");
    // Owner and admins are held apart and are not copied into the member list.
    EXPECT_TRUE(room->roomMemberList.empty());
}

TEST_F(GroupRepliesTest, LegacyCreationMessage)
{
    auto room = RoomInfoModel::getRoomInfoPareMessage_old(
        parse("<message from=\"g1#k1@group.orbalt.test/x\"><x xmlns=\"jabber:x:createroom\">"
              "<groupName>G</groupName><occupants>"
              "<item nickname=\"bob_c1 Bob B\" affiliation=\"owner\"/>"
              "<item nickname=\"carol_c1\" affiliation=\"member\"/></occupants></x></message>"));
    EXPECT_EQ(room->roomJid, "g1");
    EXPECT_EQ(room->roomName, "G");
    // The nickname attribute packs two values, split at the first space: bob_c1 Bob B gives the
    // user name bob_c1 and the nickname Bob B. The item with the owner affiliation also fills the
    // group's owner fields.
    EXPECT_EQ(room->groupOwner, "bob_c1");
    EXPECT_EQ(room->groupOwnerNickName, "Bob B");
    ASSERT_EQ(room->roomMemberList.size(), 2u);
    EXPECT_EQ(room->roomMemberList[1]->userName, "carol_c1");
    // Without a space the whole text is the user name, and here the nickname stays empty rather
    // than repeating it.
    EXPECT_EQ(room->roomMemberList[1]->userNickName, "");
    EXPECT_TRUE(room->rooMberNike.isArray());
}

TEST_F(GroupRepliesTest, LegacyMemberUpdatePutsOwnerFirst)
{
    auto room = RoomInfoModel::pareMessage(
        parse("<message from=\"g1#k1@group.orbalt.test\">"
              "<x xmlns=\"jabber:x:MemberUpdatedMessageExtention\"><groupName>G</groupName>"
              "<members>[{\"affiliation\":\"member\",\"memberId\":\"a\",\"memberNick\":\"A\"},"
              "{\"affiliation\":\"owner\",\"memberId\":\"o\",\"memberNick\":\"O\"}]</members>"
              "</x></message>"));
    ASSERT_EQ(room->roomMemberList.size(), 2u);
    // The members arrive as JSON text with the owner second, and the parser moves the owner to the
    // front.
    EXPECT_EQ(room->roomMemberList[0]->userName, "o");
    EXPECT_EQ(room->roomMemberList[1]->userName, "a");
    EXPECT_EQ(room->groupOwnerNickName, "O");

    auto broken = RoomInfoModel::pareMessage(parse(
        "<message from=\"g1#k1@group.orbalt.test\">"
        "<x xmlns=\"jabber:x:MemberUpdatedMessageExtention\"><members>[{</members></x></message>"));
    // Member text that is not valid JSON yields an empty list, while the raw text is still kept
    // for the caller.
    EXPECT_TRUE(broken->roomMemberList.empty());
    EXPECT_EQ(broken->roomMemberListStr, "[{");
}

TEST_F(GroupRepliesTest, PeopleReplies)
{
    auto search = UserModel::parsedByUserStr(
        parse("<iq><query xmlns=\"jabber:iq:search\"><x xmlns=\"jabber:x:data\">"
              "<item><field var=\"jid\"><value>bob_c1#k1@orbalt.test</value></field>"
              "<field var=\"Name\"><value>Bob</value></field>"
              "<field var=\"Email\"><value>b@x</value></field>"
              "<field var=\"Username\"><value>bob_c1#k1</value></field></item>"
              "<item><field var=\"Username\"><value>dan_c1</value></field>"
              "<field var=\"Phone\"><value>1</value></field></item></x></query></iq>"));
    ASSERT_EQ(search.size(), 2u);
    EXPECT_EQ(search[0]->jid, "bob_c1");
    EXPECT_EQ(search[0]->name, "Bob");
    // The Name field fills both name and nickName.
    EXPECT_EQ(search[0]->nickName, "Bob");
    EXPECT_EQ(search[0]->Email, "b@x");
    EXPECT_EQ(search[0]->userName, "bob_c1");
    EXPECT_EQ(search[1]->userName, "dan_c1");
    EXPECT_EQ(search[1]->Email, "");
    // The reply's Phone field is not carried into phone, which stays empty.
    EXPECT_EQ(search[1]->phone, "");

    EXPECT_EQ(
        UserModel::parsedByUserIq(parse("<iq><query xmlns=\"getroomowner\"/></iq>")), nullptr);
    auto owner = UserModel::parsedByUserIq(
        parse("<iq><query xmlns=\"getroomowner\"><item jid=\"o#x#k1@orbalt.test\" nick=\"\"/>"
              "</query></iq>"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->jid, "o#x");
    EXPECT_EQ(owner->userName, "o#x");
    // For the owner an empty nick falls back to the user name, unlike in the member list below.
    EXPECT_EQ(owner->nickName, "o#x");

    auto members = UserModel::parsedGroupMemberByIq(
        parse("<iq><query xmlns=\"getroommembers\"><item jid=\"a#k1@d\"/>"
              "<item jid=\"b#k1@d\" nick=\"\"/><item jid=\"c#k1@d\" nick=\"C\"/></query></iq>"));
    ASSERT_EQ(members.size(), 3u);
    // A missing nick falls back to the user name, but one that is present and empty stays empty,
    // as for b.
    EXPECT_EQ(members[0]->nickName, "a");
    EXPECT_EQ(members[1]->nickName, "");
    EXPECT_EQ(members[2]->nickName, "C");
    EXPECT_EQ(members[2]->jid, "");

    auto older = UserModel::parsedByiq(parse(
        "<iq><query><item jid=\"a#k1@d\" nick=\"a_c1 Al Pha\"/><item jid=\"b#k1@d\" nick=\"b\"/>"
        "</query></iq>"));
    ASSERT_EQ(older.size(), 2u);
    // In this form a nick with a space overrides the address: a_c1 Al Pha gives the user name
    // a_c1, although the jid says a. Without a space the nick is taken whole.
    EXPECT_EQ(older[0]->userName, "a_c1");
    EXPECT_EQ(older[0]->nickName, "Al Pha");
    EXPECT_EQ(older[1]->nickName, "b");
}

}  // namespace
