// The receive classifier without the hub: one table of stanzas, live and from offline pages,
// each with what it is, where it goes and the key its repeats are known by. The user is
// alice_c1 with key #k1 on orbalt.test; a sent record waits under "w1".
#include "app/EIM_XMPP/ImReceiveClassifier.h"

#include "app/EIM_XMPP/ImSenderRules.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "platform/xmpp/XmlElement.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <variant>

namespace {

using Classifier = ImReceiveClassifier;
// An address outside the group service. The classifier accepts echoes from it for one record
// alone, the one that was sent there.
constexpr const char* kConference = "g1#k1@conference.orbalt.test";
using Source = ImReceiveClassifier::Source;
using xmpp::XmlElement;

// The switch has no default, so compilers can warn when a kind is added without a name here. The
// "?" covers a value outside the enum.
const char* kindName(Classifier::GroupEventKind kind)
{
    switch (kind) {
    case Classifier::GroupEventKind::MemberUpdate:
        return "member-update";
    case Classifier::GroupEventKind::RoomDestroyed:
        return "destroyed";
    case Classifier::GroupEventKind::RoomCreated:
        return "created";
    case Classifier::GroupEventKind::RenameAnswer:
        return "rename-answer";
    case Classifier::GroupEventKind::NickChange:
        return "nick";
    case Classifier::GroupEventKind::RoomUser:
        return "room-user";
    case Classifier::GroupEventKind::Monitored:
        return "monitored";
    }
    return "?";
}

// chatType is a plain integer in the record, not an enum, so the default is needed for values
// outside the three chat kinds.
const char* chatName(std::int64_t chatType)
{
    switch (chatType) {
    case MessageModel::kChatSingle:
        return "chat";
    case MessageModel::kChatGroup:
        return "group";
    case MessageModel::kChatNotice:
        return "notice";
    default:
        return "other";
    }
}

// One line per answer, so that a row of the table names everything the hub acts on.
std::string text(const Classifier::Delivery& delivery)
{
    // The visitor is compiled once for each type in the variant, and the branch is chosen at
    // compile time. The last branch takes whatever the others left, the group event; a new type
    // without its members would fail to compile.
    return std::visit(
        [](const auto& d) -> std::string {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Classifier::Ignored>) {
                return std::string("ignored: ") + Classifier::describe(d.reason);
            } else if constexpr (std::is_same_v<T, Classifier::OwnMessage>) {
                return "own " + d.messageID;
            } else if constexpr (std::is_same_v<T, Classifier::Message>) {
                const MessageModel& m = *d.record;
                // The repeat key comes last and is printed with the rest, so a change in how
                // repeats are recognized fails the row just as a wrong sender does.
                return std::string("message ") + chatName(m.chatType) + " from=" + m.from
                    + " to=" + m.to + " msg=" + m.msg + (m.isRead ? " read" : " unread")
                    + " key=" + d.repeatKey;
            } else {
                std::string out = std::string("group ") + kindName(d.kind) + " [";
                // Each record is shown as room and group type, in order: a member item followed by
                // an invitation gives "[ g1:1 g1:5 ]", and an event without records gives "[ ]".
                for (const auto& r : d.records)
                    out += " " + r->roomJid + ":" + std::to_string(r->groupType);
                out += " ]";
                // Printed when a result exists, even if it is 0: success reads "rename=0@g1" and a
                // refusal "rename=28@g1".
                if (d.renameResult)
                    out += " rename=" + std::to_string(*d.renameResult) + "@" + d.renamedGroup;
                return out + " key=" + d.repeatKey;
            }
        },
        delivery);
}

// Names the first step for a live stanza. What an onward stanza contains is not told here, since
// that takes a second call, classifyDelivery.
std::string text(const Classifier::LiveVerdict& verdict)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Classifier::Instruction>) {
                return "instruction";
            } else if constexpr (std::is_same_v<T, Classifier::OwnEcho>) {
                return (v.isSent ? "echo sent " : "echo refused ") + v.messageID;
            } else if constexpr (std::is_same_v<T, Classifier::ArriveReceipt>) {
                return "arrive " + v.messageID + " guid=" + v.guid + " to=" + v.to
                    + " key=" + v.repeatKey;
            } else if constexpr (std::is_same_v<T, Classifier::ReadReceipt>) {
                return "read " + v.reader + " guid=" + v.guid + " key=" + v.repeatKey;
            } else if constexpr (std::is_same_v<T, Classifier::Ignored>) {
                return std::string("ignored: ") + Classifier::describe(v.reason);
            } else {
                std::string out = "onward";
                // An announcement says how many offline messages wait and from whom. It can come
                // with delivery or replace it, in which case " only" is added: a count of 1 does
                // the first and a count of 2 the second.
                if (v.announcement)
                    out += " announce " + std::to_string(v.announcement->count) + " ("
                        + v.announcement->record->from + ")";
                return v.isDelivered ? out : out + " only";
            }
        },
        verdict);
}

// One row of the table: a stanza, the way it arrived and the full text expected for it. The name
// also becomes the test's name.
struct Case {
    const char* name;
    Source source;
    std::string stanza;
    // Live: "ack <id> | <first step> | <delivery>", "no ack | instruction" for an instruction;
    // pages: the delivery alone.
    std::string expected;
};

// Keeps failure messages short; GoogleTest would otherwise print the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// These strings and the table below are set up when the program starts, in the order in which they
// stand. They have to stay above kCases, which reads them while it is being built.
const std::string kBob = "bob_c2#k1@orbalt.test/Smack";
const std::string kToMe = " to='alice_c1#k1@orbalt.test/Smack'";
const std::string kGroup = "g1#k1@group.orbalt.test";
// The key of a message joins the sender's bare address, the resource and "i" with the stanza id.
// In a group the member takes the place of the resource.
const std::string kBobKey = "m|bob_c2#k1@orbalt.test|Smack|im1";
// An event's key uses the guid, "g" and then G1, although the stanza also has the id e1. The
// leading space lets it be joined straight to the expected text.
const std::string kEventKey = " key=e|g1#k1@group.orbalt.test|gG1";

// The defaults make a plain message from bob to the user, so a row names just what it changes.
// Passing "orbalt.test" as the sender makes it a stanza from the server.
std::string chat(const std::string& inner, const std::string& from = kBob,
    const std::string& id = "m1", const std::string& type = "chat")
{
    return "<message type='" + type + "' id='" + id + "' from='" + from + "'" + kToMe + ">" + inner
        + "</message>";
}

// The number is passed as text so that rows can try a leading space or a word: " 2" counts as two
// and "many" as zero.
std::string count(const std::string& n)
{
    return "<body>hi</body><x xmlns='ravo:offline:pushpull:count'>" + n + "</x>";
}

// A stanza of group g1 sent by bob in the group, with guid G1.
std::string groupStanza(const std::string& inner, const std::string& type = "groupchat")
{
    // Carries both an id and a guid. The acknowledgement names the id, e1, while a group event's
    // repeat key is built from the guid.
    return "<message type='" + type + "' id='e1' guid='G1' from='" + kGroup + "/bob_c2 Bob'" + kToMe
        + ">" + inner + "</message>";
}

// A group message of g1 from `member` ("user nick").
std::string inGroup(const std::string& member, const std::string& id,
    const std::string& to = "alice_c1#k1@orbalt.test/Smack")
{
    // `member` is the part after the slash, user name and nick with a space between them. The
    // classifier compares the user name without regard to case, so "ALICE_c1 A" is the user's own
    // copy.
    return "<message type='groupchat' id='" + id + "' from='" + kGroup + "/" + member + "' to='"
        + to + "'><body>hi</body></message>";
}

// The caller writes the attributes itself, since kinds differ: an arrive receipt names the message
// it answers by id, while a read receipt has just a guid.
std::string receipt(const std::string& attributes)
{
    return "<received xmlns='urn:xmpp:receipts' " + attributes + "/>";
}

// Joins the shared fixture with the table parameter, so each row runs as a test of its own with a
// fresh fixture.
class ImReceiveClassifierTest : public imtest::ImFixture, public testing::WithParamInterface<Case> {
protected:
    // Builds the classifier from plain values and two lookups, which stand in for the hub: one
    // tells whether an id waits for an answer, the other where its record was sent.
    [[nodiscard]] Classifier classifier() const
    {
        // "w3" was sent to an address of the sender's own choosing.
        Classifier::Context context { imtest::kOwn, imtest::kKey, imtest::kDomain,
            [](std::string_view id) { return id == "w1" || id == "w3"; },
            [](std::string_view id) {
                // An empty target means the record has no address of its own. For "w1" an error
                // from the conference address is therefore ignored, while the same error for "w3"
                // settles it as refused.
                return id == "w3" ? std::string(kConference) : std::string();
            } };
        return Classifier(std::move(context), rules_);
    }

    const ImSenderRules rules_ {};
};

// Walks a stanza through the steps a live one takes: classifyLive first, then classifyDelivery if
// the verdict is to go onward and be delivered. A stanza from an offline page skips the first
// step, so it has no acknowledgement and no echo verdict in its text.
TEST_P(ImReceiveClassifierTest, TellsWhatTheStanzaIsAndWhereItGoes)
{
    const Case& c = GetParam();
    auto stanza = XmlElement::parse(c.stanza);
    // Stops at a row whose XML can't be parsed, because the stanza is dereferenced below.
    ASSERT_TRUE(stanza) << c.stanza;
    const Classifier classify = classifier();
    if (c.source == Source::OfflinePage) {
        EXPECT_EQ(text(classify.classifyDelivery(*stanza, Source::OfflinePage)), c.expected);
        return;
    }
    Classifier::LiveAnswer answer = classify.classifyLive(*stanza);
    // The id is optional. Without one the text is "no ack", which the table expects for an
    // instruction. An arrive receipt is acknowledged under the id it answers, w1, and not under
    // its stanza's id, s9.
    std::string got = answer.acknowledge ? "ack " + *answer.acknowledge : "no ack";
    got += " | " + text(answer.verdict);
    const auto* onward = std::get_if<Classifier::Onward>(&answer.verdict);
    // Calling classifyDelivery for the other verdicts would add a third part that their rows don't
    // have. An announcement of several messages stops here too, since isDelivered is false.
    if (onward && onward->isDelivered)
        got += " | " + text(classify.classifyDelivery(*stanza, Source::Live));
    EXPECT_EQ(got, c.expected);
}

// Most rows come in pairs that change one thing, such as the sender, the id or the source, so a
// failing row points to one rule. An error for w1 settles it as refused when it comes from
// orbalt.test and is ignored from another server. A message from bob_c2 under w1 is still
// delivered, because a waiting id alone doesn't make an echo. The same group message keeps "to=g1"
// when live and gets "to=alice_c1" from a page. A new row needs a name of its own made of letters
// and digits.
const Case kCases[] = {
    // Echoes from the address a stanza went to ----
    Case { "EchoFromTheStanzasOwnTargetSettlesAsSent", Source::Live,
        "<message type='groupchat' id='w3' from='G1#k1@conference.orbalt.test/alice_c1 A'>"
        "<body>x</body></message>",
        "ack w3 | echo sent w3" },
    Case { "ErrorFromTheStanzasOwnTargetSettlesAsRefused", Source::Live,
        "<message type='error' id='w3' from='g1#k1@conference.orbalt.test'/>",
        "ack w3 | echo refused w3" },
    Case { "TheTargetAnswersOnlyForItsOwnRecord", Source::Live,
        "<message type='error' id='w1' from='g1#k1@conference.orbalt.test'/>",
        "ack w1 | ignored: echo from a sender that may not send one" },
    Case { "AnotherMembersCopyFromTheTargetIsNoEcho", Source::Live,
        "<message type='groupchat' id='w3' from='g1#k1@conference.orbalt.test/bob_c2 Bob'>"
        "<body>x</body></message>",
        "ack w3 | onward | message group from=g1 to= msg=x unread "
        "key=m|g1#k1@conference.orbalt.test|bob_c2|iw3" },
    // Instructions, acknowledgements and echoes ----
    Case { "InstructionIsDroppedUnacknowledged", Source::Live,
        chat("<Instruction>logout</Instruction>", "orbalt.test"), "no ack | instruction" },
    Case { "OwnGroupEchoSettlesAsSent", Source::Live, inGroup("ALICE_c1 A", "w1"),
        "ack w1 | echo sent w1" },
    // Another member's message that carries an id the user waits for is that member's message:
    // neither dropped nor taken as the user's echo.
    Case { "AnotherMembersMessageUnderAWaitingIdIsDelivered", Source::Live,
        inGroup("bob_c2 Bob", "w1"),
        "ack w1 | onward | message group from=g1 to=alice_c1 msg=hi unread "
        "key=m|g1#k1@group.orbalt.test|bob_c2|iw1" },
    Case { "AGroupCopyFromOutsideTheGroupServiceIsNoEcho", Source::Live,
        "<message type='groupchat' id='w1' from='g1#k1@evil.test/alice_c1 A'><body>x</body>"
        "</message>",
        "ack w1 | onward | message group from=g1 to= msg=x unread "
        "key=m|g1#k1@evil.test|alice_c1|iw1" },
    Case { "ErrorEchoFromTheServerSettlesAsRefused", Source::Live,
        "<message type='error' id='w1' from='orbalt.test'/>", "ack w1 | echo refused w1" },
    Case { "ErrorEchoFromAnotherServerIsIgnored", Source::Live,
        "<message type='error' id='w1' from='evil.test'/>",
        "ack w1 | ignored: echo from a sender that may not send one" },
    Case { "GroupMessageWithoutAWaitingIdIsAMessage", Source::Live, groupStanza("<body>hi</body>"),
        "ack e1 | onward | message group from=g1 to=alice_c1 msg=hi unread"
        " key=m|g1#k1@group.orbalt.test|bob_c2|ie1" },
    Case { "ChatMessageUnderAWaitingIdIsNoEcho", Source::Live, chat("<body>hi</body>", kBob, "w1"),
        "ack w1 | onward | message chat from=bob_c2 to=alice_c1 msg=hi unread"
        " key=m|bob_c2#k1@orbalt.test|Smack|iw1" },
    // Receipts ----
    Case { "ArriveReceiptIsAcknowledgedUnderTheIdItAnswers", Source::Live,
        chat(receipt("id='w1' guid='77' type='arrive'"), "orbalt.test", "s9"),
        "ack w1 | arrive w1 guid=77 to=alice_c1 key=a|w1" },
    Case { "ArriveReceiptFromAPeerIsIgnored", Source::Live,
        chat(receipt("id='w1' guid='77' type='arrive'"), kBob, "s9"),
        "ack w1 | ignored: arrive receipt from a sender that may not send one" },
    Case { "ReadReceiptIsAcknowledgedUnderItsOwnId", Source::Live,
        chat(receipt("guid='4242' type='readed'"), "BOB_c2#k1@orbalt.test/Smack", "r1"),
        "ack r1 | read BOB_c2 guid=4242 key=r|bob_c2|4242" },
    Case { "ReceiptOfAnotherKindIsNoMessage", Source::Live,
        chat(receipt("id='q1' type='other'"), kBob, "s9"),
        "ack q1 | onward | ignored: no message record" },
    // Offline announcements ----
    Case { "OfflineCountZeroIsOnlyDelivered", Source::Live, chat(count("0")),
        "ack m1 | onward | message chat from=bob_c2 to=alice_c1 msg=hi unread key=" + kBobKey },
    Case { "OfflineCountOneIsAnnouncedAndDelivered", Source::Live, chat(count("1")),
        "ack m1 | onward announce 1 (bob_c2) | message chat from=bob_c2 to=alice_c1 msg=hi unread "
        "key="
            + kBobKey },
    Case { "OfflineCountTwoIsOnlyAnnounced", Source::Live, chat(count(" 2")),
        "ack m1 | onward announce 2 (bob_c2) only" },
    Case { "NoOfflineCountIsOnlyDelivered", Source::Live, chat("<body>hi</body>"),
        "ack m1 | onward | message chat from=bob_c2 to=alice_c1 msg=hi unread key=" + kBobKey },
    Case { "OfflineCountThatIsNoNumberCountsZero", Source::Live, chat(count("many")),
        "ack m1 | onward | message chat from=bob_c2 to=alice_c1 msg=hi unread key=" + kBobKey },
    Case { "PageMessageCountingTwoIsDropped", Source::OfflinePage, chat(count("2")),
        "ignored: more offline messages wait" },
    // Group events, one per namespace ----
    Case { "MemberUpdate", Source::Live,
        groupStanza("<x xmlns='jabber:x:MemberUpdatedMessageExtention'><groupName>G</groupName>"
                    "<members>[]</members></x>"),
        "ack e1 | onward | group member-update [ g1:0 ]" + kEventKey },
    Case { "RoomDestroyed", Source::Live, groupStanza("<x xmlns='jabber:x:roomdestroyed'/>"),
        "ack e1 | onward | group destroyed [ g1:9 ]" + kEventKey },
    Case { "RoomCreated", Source::Live,
        groupStanza("<x xmlns='jabber:x:createroom'><groupName>G</groupName></x>"),
        "ack e1 | onward | group created [ g1:0 ]" + kEventKey },
    Case { "RenameAnswer", Source::Live, groupStanza("<x xmlns='set-natural-name'>New</x>"),
        "ack e1 | onward | group rename-answer [ g1:4 ] rename=0@g1" + kEventKey },
    Case { "RenameAnswerOfTypeErrorIsARefusalWithoutAnEvent", Source::Live,
        groupStanza("<x xmlns='set-natural-name'>New</x>", "error"),
        "ack e1 | onward | group rename-answer [ ] rename=28@g1" + kEventKey },
    Case { "NickChange", Source::Live,
        groupStanza("<x xmlns='http://jabber.org/protocol/muc#changenick'>"
                    "<item jid='bob_c2#k1@orbalt.test' nick='bob_c2 Bobby'/></x>"),
        "ack e1 | onward | group nick [ g1:10 ]" + kEventKey },
    Case { "RoomUserItemsThenInvitations", Source::Live,
        groupStanza("<x xmlns='http://jabber.org/protocol/muc#user'>"
                    "<item affiliation='member' role='participant'"
                    " jid='g1#k1@group.orbalt.test/carol_c3 Carol'/>"
                    "<item affiliation='admin' role='moderator'/>"
                    "<invite from='dave_c4#k1@orbalt.test' nick='Dave'/></x>"),
        "ack e1 | onward | group room-user [ g1:1 g1:5 ]" + kEventKey },
    Case { "MonitoredEvent", Source::Live,
        groupStanza("<x xmlns='exited'><item jid='bob_c2#k1@orbalt.test'/></x>"),
        "ack e1 | onward | group monitored [ g1:2 ]" + kEventKey },
    Case { "GroupEventFromAUserIsIgnored", Source::Live,
        chat("<x xmlns='jabber:x:roomdestroyed'/>", kBob, "e1", "groupchat"),
        "ack e1 | onward | ignored: group event from outside the group service" },
    // Notices ----
    Case { "NoticeFromTheServer", Source::Live,
        chat("<x xmlns='jabber:x:SystemMessageExtention'><title>T</title><content>C</content>"
             "</x>",
            "orbalt.test", "n1", "normal"),
        "ack n1 | onward | message notice from=orbalt.test to=alice_c1 msg= unread"
        " key=m|orbalt.test||in1" },
    Case { "NoticeFromAUserIsIgnored", Source::Live,
        chat("<x xmlns='jabber:x:SystemMessageExtention'><title>T</title></x>", kBob, "n1",
            "normal"),
        "ack n1 | onward | ignored: notice from a sender that may not send one" },
    // Own and error messages ----
    Case { "OwnChatMessageInAPageSettles", Source::OfflinePage,
        chat("<body>mine</body>", "alice_c1#k1@orbalt.test/Smack", "w1"), "own w1" },
    Case { "OwnGroupMessageInAPageSettles", Source::OfflinePage, inGroup("Alice_C1 A", "w2"),
        "own w2" },
    Case { "OwnGroupMessageLateIsNoMessage", Source::Live, inGroup("alice_c1 A", "w2"),
        "ack w2 | onward | own w2" },
    Case { "ErrorMessageIsNeverDelivered", Source::Live,
        chat("<body>x</body>", kBob, "m1", "error"), "ack m1 | onward | ignored: error stanza" },
    Case { "ErrorMessageInAPageIsNeverDelivered", Source::OfflinePage,
        chat("<body>x</body>", kBob, "m1", "error"), "ignored: error stanza" },
    // Plain messages, live and from a page ----
    Case { "ChatFromAPage", Source::OfflinePage, chat("<body>hi</body>"),
        "message chat from=bob_c2 to=alice_c1 msg=hi unread key=" + kBobKey },
    Case { "GroupMessageLiveKeepsItsTo", Source::Live, inGroup("bob_c2 Bob", "m1", kGroup),
        "ack m1 | onward | message group from=g1 to=g1 msg=hi unread"
        " key=m|g1#k1@group.orbalt.test|bob_c2|im1" },
    Case { "GroupMessageFromAPageIsAddressedToTheUser", Source::OfflinePage,
        inGroup("bob_c2 Bob", "m1", kGroup),
        "message group from=g1 to=alice_c1 msg=hi unread"
        " key=m|g1#k1@group.orbalt.test|bob_c2|im1" },
};

// The prefix is left empty and the row's name is the suffix, so a single row can be picked with a
// filter. GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(, ImReceiveClassifierTest, testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// The offline receipt page keeps read receipts only, under the same key as live ones.
TEST(ImReceiveClassifierReadReceiptTest, OnlyReadReceiptsCount)
{
    struct Row {
        const char* stanza;
        const char* expected;  // "" when it is no read receipt
    };
    // The first row is the full match. The following ones each lack one condition: the type, the
    // namespace or the receipt element itself.
    const Row rows[] = {
        { "<message from='bob_c2#k1@orbalt.test'><received xmlns='urn:xmpp:receipts'"
          " guid='9' type='readed'/></message>",
            "bob_c2 9 r|bob_c2|9" },
        { "<message from='bob_c2#k1@orbalt.test'><received xmlns='urn:xmpp:receipts'"
          " guid='9' type='arrive'/></message>",
            "" },
        { "<message from='bob_c2#k1@orbalt.test'><received xmlns='other' guid='9'"
          " type='readed'/></message>",
            "" },
        { "<message from='bob_c2#k1@orbalt.test'><body>9</body></message>", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stanza);
        auto stanza = XmlElement::parse(row.stanza);
        ASSERT_TRUE(stanza);
        // Called on the class without a context, so a page of receipts can be read with no user,
        // key or domain at hand.
        auto read = Classifier::readReceipt(*stanza);
        // An absent receipt becomes an empty text, which lets one comparison serve both outcomes.
        // The key "r|bob_c2|9" joins the reader and the guid, the same form the live row with guid
        // 4242 expects.
        EXPECT_EQ(
            read ? read->reader + " " + read->guid + " " + read->repeatKey : "", row.expected);
    }
}

}  // namespace
