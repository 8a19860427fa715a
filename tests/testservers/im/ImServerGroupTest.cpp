// The group service of the IM stand-in server: reads under fixed ids, changes with their group
// events, creation with the uri answer, and group messages with the echo to the sender.
#include "tests/testservers/im/ImServerTestEnv.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace imserver::testing {
namespace {

using testsupport::RawXmppClient;
using testsupport::XmlNode;

// Each test runs against three fresh accounts and one fresh group: owner and member belong to it,
// outsider does not. A test acts on one account's stream and then waits on the others for the
// events that follow. The server behind env is reached through a shared instance, so a setting
// made on it, such as a reply rule, has to be undone by the test that made it.
class ImServerGroupTest : public ::testing::Test {
protected:
    ImServerEnv& env = ImServerEnv::get();
    std::string owner, member, outsider, gid, group;
    // Held by pointer so that a test can end a stream midway with reset() and log the same account
    // in again later: co is the owner's, cm the member's, cx the outsider's.
    std::unique_ptr<RawXmppClient> co, cm, cx;

    // The group is added before the streams open, so the three logins already find it. If addGroup
    // fails, the fatal assertion leaves SetUp with the clients still null; googletest then skips
    // the test body, which would otherwise dereference them.
    void SetUp() override
    {
        owner = env.newUser("owner");
        member = env.newUser("member");
        outsider = env.newUser("outsider");
        gid = "g" + std::to_string(env.next());
        ASSERT_TRUE(env.server().addGroup({ gid, kKey, "测试群", owner, { member }, {} }));
        // The address is built from the id, the key and the service domain, so gid g7 gives g7,
        // then # and kKey, then @group.orbalt.test. Requests about this group go to that address,
        // while the room list and creation go to the bare service domain.
        group = gid + "#" + kKey + "@group.orbalt.test";
        co = env.connect(owner);
        cm = env.connect(member);
        cx = env.connect(outsider);
    }

    // The stanza is joined from its parts without escaping, so inner must be well-formed XML and
    // the other values must hold no single quote. A read has to pass an empty inner explicitly to
    // reach the type argument. The id given here must equal the one passed to request(), which
    // finds the reply by it.
    std::string iq(const std::string& id, const std::string& to, const std::string& ns,
        const std::string& inner = {}, const std::string& type = "set")
    {
        return "<iq type='" + type + "' id='" + id + "' to='" + to + "'><query xmlns='" + ns + "'>"
            + inner + "</query></iq>";
    }
    // Builds a predicate for waitFor that matches a message whose x child is in the namespace
    // word. The word is captured by value because the predicate outlives the call's parameter.
    static std::function<bool(const XmlNode&)> event(const std::string& word)
    {
        return [word](const XmlNode& n) { return n.name == "message" && n.child("x", word); };
    }
    // A reply that never came and a reply without an error element both give the empty string, so
    // comparing with an expected code simply fails and nothing null is dereferenced.
    static std::string errorCode(const std::optional<XmlNode>& r)
    {
        return r && r->child("error") ? r->child("error")->attr("code") : "";
    }
};

TEST_F(ImServerGroupTest, ListHoldsTheMembersGroupsWithSilence)
{
    auto list
        = cm->request(iq("KNOoY-4", "group.orbalt.test", "getroomlist", "", "get"), "KNOoY-4");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->attr("type"), "result");
    const XmlNode* item = list->at("query/item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attr("jid"), group);
    EXPECT_EQ(item->attr("roomName"), "测试群");
    EXPECT_EQ(item->attr("silent"), "0");

    // Silence is set by a member for its own address, and the request goes to the group and not to
    // the service. Reading the list again on the same account shows the flag going from 0 to 1.
    auto silence = cm->request(
        iq("C4EW4-99", group, "mucsilent", "<item silent='1' jid='" + env.bare(member) + "'/>"),
        "C4EW4-99");
    ASSERT_TRUE(silence);
    EXPECT_EQ(silence->attr("type"), "result");
    list = cm->request(iq("KNOoY-4", "group.orbalt.test", "getroomlist", "", "get"), "KNOoY-4");
    EXPECT_EQ(list->at("query/item")->attr("silent"), "1");

    // Someone in no group still gets an answer. First the reply itself is required, then the
    // absence of an item, so a lost reply cannot pass for an empty list.
    auto none
        = cx->request(iq("KNOoY-4", "group.orbalt.test", "getroomlist", "", "get"), "KNOoY-4");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->at("query/item"));
}

TEST_F(ImServerGroupTest, DetailOwnerMembersAndName)
{
    auto detail
        = cm->request(iq("P7gO9-Ios17", group, "getroomproperties", "", "get"), "P7gO9-Ios17");
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->attr("type"), "result");
    const XmlNode* form = detail->children.front().child("x", "jabber:x:data");
    ASSERT_TRUE(form);
    // The nodes are pointers into detail, which must stay alive and unchanged while the map is
    // used.
    std::map<std::string, const XmlNode*> fields;
    for (const auto* f : form->all("field"))
        fields[f->attr("var")] = f;
    // This check has to come before the lookups below: operator[] on a missing key would insert a
    // null pointer, and the next line would dereference it.
    ASSERT_TRUE(fields.count("roomName") && fields.count("owner") && fields.count("members"));
    EXPECT_EQ(fields["roomName"]->child("value")->text, "测试群");
    EXPECT_TRUE(fields.count("creationDate") && fields.count("maxNum") && fields.count("admin"));
    const XmlNode* ownerValue = fields["owner"]->child("value");
    EXPECT_EQ(ownerValue->text, env.bare(owner) + "/owner nick");
    EXPECT_FALSE(ownerValue->attr("creationDate").empty());
    // SetUp listed only one account as a member, yet two values are expected, because the owner
    // counts as a member too. The getroommembers answer below follows the same count.
    EXPECT_EQ(fields["members"]->all("value").size(), 2u);

    auto ownerReply = cm->request(iq("KNOoY-Ios5", group, "getroomowner", "", "get"), "KNOoY-Ios5");
    ASSERT_TRUE(ownerReply);
    EXPECT_EQ(ownerReply->at("query/item")->attr("jid"), env.bare(owner));
    EXPECT_EQ(ownerReply->at("query/item")->attr("nick"), "owner nick");

    auto members = cm->request(iq("KNOoY-Ios6", group, "getroommembers", "", "get"), "KNOoY-Ios6");
    ASSERT_TRUE(members);
    EXPECT_EQ(members->child("query")->all("item").size(), 2u);

    auto name = cm->request(iq("as176-1236", group, "getroomname", "", "get"), "as176-1236");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->attr("from"), group);
    const XmlNode* nameForm = name->at("query/x");
    ASSERT_TRUE(nameForm);
    EXPECT_EQ(nameForm->all("field")[0]->attr("var"), "roomName");
    EXPECT_EQ(nameForm->all("field")[0]->child("value")->text, "测试群");
}

TEST_F(ImServerGroupTest, GroupMessageReachesMembersAndEchoesToTheSender)
{
    cm->send(
        "<message type='groupchat' to='" + group + "' id='gm-1'><body>大家好</body></message>");
    auto echo = cm->waitForId("gm-1");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->attr("type"), "groupchat");
    // The sender appears as a resource of the group: the group address, a slash, the account name
    // up to its #, a space and the nickname. An account member5#k would give /member5 member nick.
    EXPECT_EQ(
        echo->attr("from"), group + "/" + member.substr(0, member.find('#')) + " member nick");
    EXPECT_EQ(echo->attr("to"), env.full(member));

    auto got = co->waitForId("gm-1");
    ASSERT_TRUE(got);
    // An equal from and guid show that the echo and the owner's copy are one message. Since from
    // names the group, the sender's own address travels in fromFullJID.
    EXPECT_EQ(got->attr("from"), echo->attr("from"));
    EXPECT_EQ(got->attr("fromFullJID"), env.full(member));
    EXPECT_EQ(got->attr("guid"), echo->attr("guid"));
    EXPECT_FALSE(got->attr("sendtimestamp").empty());
    EXPECT_EQ(got->child("body")->text, "大家好");
    // Silence is checked last, when both copies have arrived and the server has therefore already
    // handled the message. Asked earlier, an empty stream would prove nothing.
    EXPECT_TRUE(nothingArrivesBeforeBarrier(*cx, { cm.get() })) << "non-members get nothing";
}

// A refusal returns under the id of the message it refuses, which is how waitForId finds it.
// Writing to a group one is not in gives 1001, and writing to a group that does not exist gives
// 1003.
TEST_F(ImServerGroupTest, RefusedGroupMessagesComeBackAsErrorsWithCodes)
{
    cx->send("<message type='groupchat' to='" + group
        + "' id='gm-x'><body>let me in</body>"
          "</message>");
    auto refused = cx->waitForId("gm-x");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->attr("type"), "error");
    EXPECT_EQ(errorCode(refused), "1001");

    cm->send("<message type='groupchat' to='nogroup#appk@group.orbalt.test' id='gm-y'><body>?"
             "</body></message>");
    EXPECT_EQ(errorCode(cm->waitForId("gm-y")), "1003");
}

// One refused request and the code it must carry. The inner XML uses placeholders because the
// table is built when the tests are registered, before SetUp has created the accounts whose
// addresses belong there.
struct RefusalCase {
    const char* name;
    const char* id;
    const char* ns;
    bool asOwner;
    const char* inner;  // %OWNER% %MEMBER% stand for bare addresses
    const char* code;
};

// The group fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class ImServerGroupRefusalTest : public ImServerGroupTest,
                                 public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(ImServerGroupRefusalTest, RefusalsCarryTheGroupErrorCode)
{
    const RefusalCase& c = GetParam();
    std::string inner = c.inner;
    // The search restarts from the beginning after each replacement, so it ends only because an
    // address does not itself contain the placeholder. For OwnerCannotExit, %OWNER% is replaced
    // once, the next find returns npos, and the %MEMBER% pass changes nothing.
    for (auto [key, value] : { std::pair<std::string, std::string> { "%OWNER%", env.bare(owner) },
             { "%MEMBER%", env.bare(member) } })
        for (auto at = inner.find(key); at != std::string::npos; at = inner.find(key))
            inner.replace(at, key.size(), value);
    // Taken by reference, since a unique_ptr cannot be copied and the fixture must keep owning the
    // stream.
    auto& client = c.asOwner ? co : cm;
    auto reply = client->request(iq(c.id, group, c.ns, inner), c.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->attr("type"), "error");
    EXPECT_EQ(errorCode(reply), c.code);
}

// The name of a case becomes part of the test name, so it must be unique and made of letters,
// digits or underscores. Each case gets its own group from SetUp, so no case depends on what
// another one did.
INSTANTIATE_TEST_SUITE_P(, ImServerGroupRefusalTest,
    ::testing::Values(
        RefusalCase { "MemberCannotDestroy", "Y2V8D-iOS24", "destroyroom", false, "", "1002" },
        RefusalCase { "MemberCannotKickOwner", "C3EW3-99", "kickout", false,
            "<item affiliation='none' jid='%OWNER%'/>", "1002" },
        RefusalCase { "OwnerCannotExit", "bej7m-25", "exit", true,
            "<item affiliation='none' jid='%OWNER%'/>", "1009" },
        RefusalCase { "NoHandOverToSelf", "Y2V8D-iOS23", "handoverowner", true,
            "<item jid='%OWNER%'/>", "1012" },
        RefusalCase { "AddExistingMember", "uuqrT-Ios14", "addmember", true,
            "<item affiliation='member' jid='%MEMBER%/m' member='true'/>", "1007" },
        RefusalCase { "BadSilence", "C4EW4-99", "mucsilent", false,
            "<item silent='2' jid='%MEMBER%'/>", "1013" },
        RefusalCase { "NoInvitation", "Y2V8D-iOS21", "acceptinvitation", false,
            "<accept to='%OWNER%'/>", "1010" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImServerGroupTest, CreationAnswersWithUriAndAnnouncesTheRoom)
{
    // The request goes to the service because the room has no address yet. In the owner, members
    // and invitees values, the part before the slash is the bare address and the part after it the
    // nickname within the group.
    co->send("<iq type='set' id='create-1' to='group.orbalt.test'><query xmlns='createroom'>"
             "<x xmlns='jabber:x:data' type='submit'>"
             "<field var='roomName' type='text-single'><value>新群</value></field>"
             "<field var='appkey' type='text-single'><value>appk</value></field>"
             "<field var='owner' type='jid-multi'><value>"
        + env.bare(owner) + "/老板</value></field><field var='members' type='jid-multi'><value>"
        + env.bare(member)
        + "/成员</value></field><field var='invitees' type='jid-multi'>"
          "<value>"
        + env.bare(outsider) + "/外人</value></field></x></query></iq>");
    auto answer = co->waitForId("create-1");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->attr("type"), "result");
    ASSERT_TRUE(answer->child("uri"));
    // The answer is the only source of the new room's address, so it is kept for comparing with
    // the event's sender and for addressing the acceptance below. The appkey sent in the form must
    // reappear in it after the #.
    std::string uri = answer->child("uri")->text;
    EXPECT_NE(uri.find("#appk@group.orbalt.test"), std::string::npos);

    auto created = cm->waitFor(event("roomcreated"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->attr("from"), uri);
    EXPECT_EQ(created->attr("fromFullJID"), env.full(owner));
    EXPECT_FALSE(created->attr("guid").empty());
    const XmlNode* x = created->child("x");
    EXPECT_EQ(x->child("groupname")->text, "新群");
    auto items = x->child("occupants")->all("item");
    // Only the owner and the member are occupants; the invitee does not count until it accepts.
    // The owner comes first, with the nickname from the form, 老板, and not the account's own
    // nickname.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->attr("affiliation"), "owner");
    EXPECT_EQ(items[0]->attr("nick"), "老板");
    EXPECT_TRUE(co->waitFor(event("roomcreated"))) << "the creator hears it too";

    auto invite = cx->waitFor(event("inviting"));
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->at("x/invite")->attr("roomName"), "新群");
    EXPECT_EQ(invite->at("x/invite")->attr("from"), env.bare(owner));

    // The invitee accepts and becomes a member.
    auto accept = cx->request("<iq type='set' id='Y2V8D-iOS21' to='" + uri
            + "'><query xmlns='acceptinvitation'><accept to='" + env.bare(owner)
            + "'/></query></iq>",
        "Y2V8D-iOS21");
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->attr("type"), "result");
    EXPECT_TRUE(co->waitFor(event("invitationaccepted")));
    EXPECT_TRUE(cm->waitFor(event("newmember")));
}

// The outsider asks for a room but names another account as its owner, which is refused with 1008.
// The owner field must therefore match the account that sends the request.
TEST_F(ImServerGroupTest, CreationForSomeoneElseIsRefused)
{
    auto answer = cx->request("<iq type='set' id='create-2' to='group.orbalt.test'><query "
                              "xmlns='createroom'><x xmlns='jabber:x:data' type='submit'><field "
                              "var='roomName'><value>x</value></field><field var='appkey'><value>"
                              "appk</value></field><field var='owner'><value>"
            + env.bare(owner) + "/o</value></field></x></query></iq>",
        "create-2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->attr("type"), "error");
    EXPECT_EQ(errorCode(answer), "1008");
}

TEST_F(ImServerGroupTest, ReplyRuleByNamespaceWithholdsTheCreationAnswer)
{
    env.server().addReplyRule({ "createroom", 0, true, 1 });
    co->send("<iq type='set' id='create-3' to='group.orbalt.test'><query xmlns='createroom'><x "
             "xmlns='jabber:x:data' type='submit'><field var='roomName'><value>x</value></field>"
             "<field var='appkey'><value>appk</value></field><field var='owner'><value>"
        + env.bare(owner) + "/o</value></field></x></query></iq>");
    // The barrier is taken while the rule is still in force, and the rule is cleared before the
    // first assertion that can leave the test. In another order, the answer might get through, or
    // the rule could stay on the shared server for later tests.
    auto before = co->takeBeforeBarrier();
    env.server().clearReplyRules();
    ASSERT_TRUE(before);
    // Other stanzas may arrive before the barrier, so only the id of the answer is ruled out, not
    // the presence of traffic.
    for (const auto& n : *before)
        EXPECT_NE(n.attr("id"), "create-3") << "the answer was withheld";
    // Without this search, a request that never reached the server would look the same as one
    // whose answer was withheld.
    auto got = env.server().received();
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const Received& r) {
        return r.text.find("create-3") != std::string::npos;
    })) << "the request itself was handled";
}

TEST_F(ImServerGroupTest, MemberChangesSendTheirEvents)
{
    // Add with actor, then remove.
    auto add = co->request(
        iq("uuqrT-Ios14", group, "addmember",
            "<item affiliation='member' jid='" + env.bare(outsider) + "/外人' member='true'/>"),
        "uuqrT-Ios14");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->attr("type"), "result");
    auto added = cm->waitFor(event("newmember"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->at("x/item")->attr("jid"), env.bare(outsider));
    EXPECT_EQ(added->at("x/item")->attr("nick"), "外人");
    EXPECT_EQ(added->at("x/item/actor")->attr("jid"), env.bare(owner));

    auto kick = co->request(iq("C3EW3-99", group, "kickout",
                                "<item affiliation='none' jid='" + env.bare(outsider) + "'/>"),
        "C3EW3-99");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->attr("type"), "result");
    auto kicked = cx->waitFor(event("bekicked"));
    ASSERT_TRUE(kicked) << "the removed member is told too";
    EXPECT_EQ(kicked->at("x/item/actor")->attr("jid"), env.bare(owner));

    // Nickname, admin and exit.
    ASSERT_TRUE(cm->request(
        iq("Y2V8D-88", group, "changenick", "<item jid='" + env.bare(member) + "' nick='小明'/>"),
        "Y2V8D-88"));
    auto nick = co->waitFor(event("nicknamechanged"));
    ASSERT_TRUE(nick);
    EXPECT_EQ(nick->at("x/item")->attr("nick"), "小明");
    // The actor still carries the old nickname while the item carries the new one, so the event
    // shows both sides of the change.
    EXPECT_EQ(nick->at("x/item/actor")->attr("nick"), "member nick");

    // Only the arrival of a reply is asserted here, not its type; the beadmin event is what proves
    // the change. The cancellation below needs this step first.
    ASSERT_TRUE(co->request(
        iq("SA-IOS01", group, "setadmin", "<item jid='" + env.bare(member) + "'/>"), "SA-IOS01"));
    EXPECT_TRUE(cm->waitFor(event("beadmin")));
    ASSERT_TRUE(
        co->request(iq("SA-IOS02", group, "canceladmin", "<item jid='" + env.bare(member) + "'/>"),
            "SA-IOS02"));
    EXPECT_TRUE(cm->waitFor(event("admincanceled")));

    // Leaving comes last because the steps above need the member in the group. It succeeds for an
    // ordinary member, while the owner's exit is refused with 1009.
    auto exit = cm->request(
        iq("bej7m-25", group, "exit", "<item affiliation='none' jid='" + env.bare(member) + "'/>"),
        "bej7m-25");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->attr("type"), "result");
    auto exited = co->waitFor(event("exited"));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->at("x/item")->attr("jid"), env.bare(member));
}

TEST_F(ImServerGroupTest, RenameAnswersTheRequesterAndTellsTheOthers)
{
    // The namespaces differ: the query uses setnaturalname, while the x element inside it, like
    // the resulting event, uses set-natural-name. The sender is an ordinary member, so renaming
    // does not require the owner.
    auto rename = cm->request("<iq type='set' id='snn-iOS' to='" + group
            + "'><query "
              "xmlns='setnaturalname'><x xmlns='set-natural-name'>改名</x>"
              "</query></iq>",
        "snn-iOS");
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->attr("type"), "result");
    auto answer = cm->waitFor(event("set-natural-name"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->child("x")->text, "改名");
    EXPECT_FALSE(answer->at("x/newNaturalName")) << "the requester's answer has no new name";
    EXPECT_EQ(
        answer->attr("from"), group + "/" + member.substr(0, member.find('#')) + " member nick");

    auto told = co->waitFor(event("set-natural-name"));
    ASSERT_TRUE(told);
    EXPECT_EQ(told->at("x/newNaturalName")->text, "改名");
    EXPECT_EQ(told->at("x/actor")->attr("jid"), env.bare(member));
}

TEST_F(ImServerGroupTest, HandOverAndDestroy)
{
    // Handing over comes first because it gives the member the right used next: the same
    // destroyroom request from an ordinary member is refused with 1002.
    ASSERT_TRUE(co->request(
        iq("Y2V8D-iOS23", group, "handoverowner", "<item jid='" + env.bare(member) + "'/>"),
        "Y2V8D-iOS23"));
    auto handed = cm->waitFor(event("ownerbehandover"));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->at("x/item")->attr("jid"), env.bare(member));
    EXPECT_EQ(handed->at("x/item/actor")->attr("jid"), env.bare(owner));

    auto destroy = cm->request(iq("Y2V8D-iOS24", group, "destroyroom"), "Y2V8D-iOS24");
    ASSERT_TRUE(destroy);
    EXPECT_EQ(destroy->attr("type"), "result");
    auto gone = co->waitFor(event("roomdestroyed"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->at("x/actor")->attr("jid"), env.bare(member));
    // Once destroyed, the group answers like one that never existed, with 1003, even to its former
    // owner.
    auto after
        = co->request(iq("P7gO9-Ios17", group, "getroomproperties", "", "get"), "P7gO9-Ios17");
    EXPECT_EQ(errorCode(after), "1003");
}

TEST_F(ImServerGroupTest, JoinRequestIsDecidedOnce)
{
    auto ask = cx->request(iq("RJG-IOS01", group, "joingroup",
                               "<item jid='" + env.bare(outsider)
                                   + "' nick='新人'/><joinreason>"
                                     "请让我加入</joinreason><approvebyadmin>yes</approvebyadmin>"),
        "RJG-IOS01");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->attr("type"), "result");
    auto request = co->waitFor(event("joinrequest"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->at("x/item")->attr("jid"), env.bare(outsider));
    EXPECT_EQ(request->at("x/joinreason")->text, "请让我加入");

    auto approve = co->request(
        iq("RJG-IOS02", group, "approvejoin", "<item jid='" + env.bare(outsider) + "'/>"),
        "RJG-IOS02");
    ASSERT_TRUE(approve);
    EXPECT_EQ(approve->attr("type"), "result");
    EXPECT_TRUE(cx->waitFor(event("beapproved")));
    auto joined = cm->waitFor(event("newmember"));
    ASSERT_TRUE(joined);
    // An outsider added by the owner is announced with an actor, the owner. One who asked to join
    // and was approved is announced without, so a reader of newmember must accept a missing actor.
    EXPECT_FALSE(joined->at("x/item/actor")) << "a joiner has no actor";

    // The request was already approved, so the refusal changes nothing and returns an error whose
    // result element names the decision that stands, beapproved.
    auto late = co->request(
        iq("RJG-IOS03", group, "refusejoin", "<item jid='" + env.bare(outsider) + "'/>"),
        "RJG-IOS03");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->attr("type"), "error");
    ASSERT_TRUE(late->at("error/result"));
    EXPECT_EQ(late->at("error/result")->text, "beapproved");
}

TEST_F(ImServerGroupTest, OfflineMemberGetsGroupMessagesAnnounced)
{
    cm.reset();  // the member goes away
    // The server notices the closed stream with some delay, so its state is polled up to 200 times
    // at 5 ms, about a second. Running out of tries also ends the loop, so the assertion after it
    // decides.
    for (int i = 0; i < 200 && env.server().isOnline(member); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(env.server().isOnline(member));
    for (int i = 0; i < 2; ++i) {
        std::string id = "gq" + std::to_string(i);
        co->send("<message type='groupchat' to='" + group + "' id='" + id
            + "'><body>b</body>"
              "</message>");
        // Waiting for the echo ensures that the server has handled this message before the next is
        // sent and before the member logs in. That fixes the announcement: the newest id, gq1,
        // with a count of 2.
        ASSERT_TRUE(co->waitForId(id));
    }
    cm = env.connect(member);
    auto announce = cm->waitFor(
        [](const XmlNode& n) { return n.child("x", "ravo:offline:pushpull:count") != nullptr; });
    ASSERT_TRUE(announce);
    EXPECT_EQ(announce->attr("type"), "groupchat");
    EXPECT_EQ(announce->attr("id"), "gq1");
    EXPECT_EQ(announce->child("x", "ravo:offline:pushpull:count")->text, "2");
}

// A member offline while the group changes: the login announces the change (the newest of
// what waits), and the group page that announcement asks for holds it with what came before it,
// also for a member the change removed; someone who was never in the group gets nothing, and
// the removed member nothing said after the removal.
TEST_F(ImServerGroupTest, AnOfflineMembersPageHoldsTheChangesThatWaitForIt)
{
    // The change is a std::string because it is put together at run time from the group and member
    // addresses, which differ from run to run.
    struct Case {
        const char* name;
        std::string change;  // the owner's request
        const char* event;  // the event word it leaves
    };
    httplib::Client http("127.0.0.1", env.server().httpPort());
    for (const Case& c :
        { Case { "Rename",
              iq("rn", group, "setnaturalname", "<x xmlns='set-natural-name'>新名字</x>"),
              "set-natural-name" },
            Case { "Removal", iq("rn", group, "kickout", "<item jid='" + env.bare(member) + "'/>"),
                "bekicked" } }) {
        SCOPED_TRACE(c.name);
        cm.reset();
        for (int i = 0; i < 200 && env.server().isOnline(member); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(env.server().isOnline(member));
        // The ids before and after repeat in both rounds, so the body carries the case name. The
        // second round's page may also hold rows of the first, and only the name tells them apart.
        co->send("<message type='groupchat' to='" + group + "' id='before'><body>之前" + c.name
            + "</body></message>");
        ASSERT_TRUE(co->waitForId("before"));
        // The result is awaited before the next text is sent, which fixes the order of text,
        // change, text that the checks below rely on.
        auto changed = co->request(c.change, "rn");
        ASSERT_TRUE(changed);
        ASSERT_EQ(changed->attr("type"), "result");
        co->send("<message type='groupchat' to='" + group + "' id='after'><body>之后" + c.name
            + "</body></message>");
        ASSERT_TRUE(co->waitForId("after"));

        cm = env.connect(member);
        auto announce = cm->waitFor([](const XmlNode& n) {
            return n.child("x", "ravo:offline:pushpull:count") != nullptr;
        });
        ASSERT_TRUE(announce);
        const bool removed = std::string(c.event) == "bekicked";
        // The newest that waits: the text after the change, or the removal itself, after which
        // nothing of the group reaches the member.
        if (removed)
            EXPECT_NE(announce->child("x", c.event), nullptr);
        else
            EXPECT_EQ(announce->attr("id"), "after");
        // A failed call or an empty body becomes a non-empty marker, so front() is always valid
        // and the check for an opening bracket fails with a readable text. The group is named here
        // without its domain, unlike in the stanzas.
        auto page = [&](const std::string& from, const std::string& begin) {
            auto res = http.Post("/hms/manage/selectgroup",
                "{\"from\":\"" + from + "\",\"group\":\"" + gid + "#" + kKey + "\",\"begin\":\""
                    + begin + "\",\"includebegin\":1,\"limit\":10,\"direction\":1}",
                "application/json");
            return res && !res->body.empty() ? res->body : std::string("<none>");
        };
        // The page the announcement asks for, and one from the newest of the group on.
        for (const std::string& begin : { announce->attr("guid"), std::string() }) {
            SCOPED_TRACE(begin.empty() ? "from the newest" : "from the announcement");
            std::string rows = page(member, begin);
            ASSERT_EQ(rows.front(), '[') << rows;
            EXPECT_NE(rows.find(c.event), std::string::npos) << rows;
            EXPECT_NE(rows.find(std::string("之前") + c.name), std::string::npos) << rows;
            // One comparison covers both cases: after a rename, the later text must be on the
            // page; after a removal, it must be missing. The earlier text is expected either way,
            // so a removed member keeps the history up to its removal.
            EXPECT_EQ(rows.find(std::string("之后") + c.name) != std::string::npos, !removed)
                << rows;
            EXPECT_EQ(page(outsider, begin).front(), '{') << "never in the group";
        }
        // After the removal the member is out of the group, so no further round could start from
        // the same state. A case placed after Removal would not run.
        if (removed)
            break;
    }
}

}  // namespace
}  // namespace imserver::testing
