/*
 * Feeds hand-written XMPP stanzas to MessageModel and checks the records that come back. A table
 * of ParseCase rows drives one parameterised test: the helpers build the XML text, parse() turns
 * it into an element, parsedByMessageStr makes a record or null, and the row's own check looks at
 * the fields peculiar to that stanza. A second, smaller table covers file kinds that stay plain
 * text, and the last tests cover the error flag, the offline wrapper and a stanza built by
 * XmlMessage and read back. The fixture's fixed clock and time zone decide the expected times
 * wherever a stanza carries no usable stamp.
 */
#include "app/EIM_XMPP/Model/MessageModel.h"

#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using imtest::ImFixture;
using xmpp::XmlElement;

// Bad XML is reported with its text and then replaced by an empty element, so the calling test
// goes on and fails on its own checks instead of reading an empty optional. EXPECT is used because
// gtest's ASSERT macros need a function returning void.
XmlElement parse(const std::string& text)
{
    auto e = XmlElement::parse(text);
    EXPECT_TRUE(e.has_value()) << text;
    return e.value_or(XmlElement {});
}

// Both arguments are pasted in unescaped, so a row must write markup characters in text as
// entities itself. The id S1 and the two addresses are fixed, which is why the chat rows expect
// bob_c1 and alice_c1 unless the stanza overrides them.
std::string chat(const std::string& attributes, const std::string& children)
{
    return "<message xmlns=\"jabber:client\" type=\"chat\" id=\"S1\" "
           "from=\"bob_c1#k1@orbalt.test/Smack\" to=\"alice_c1#k1@orbalt.test/Smack\" "
        + attributes + ">" + children + "</message>";
}

// In a group stanza the address before the slash is the room and the resource names the speaker,
// as "account nickname". The room g1 is therefore the usual expected sender, while the speaker is
// looked up in sendUserName.
std::string group(const std::string& resource, const std::string& children)
{
    return "<message type=\"groupchat\" id=\"S2\" from=\"g1#k1@group.orbalt.test/" + resource
        + "\" to=\"alice_c1#k1@orbalt.test/Smack\">" + children + "</message>";
}

// The namespace is what marks the block as a file payload, and its spelling is part of the wire
// format, so it has to match the parser letter for letter.
std::string fileExtension(const std::string& fields)
{
    return "<x xmlns=\"jabber:x:fileMessageExtention\">" + fields + "</x>";
}

// One row of the table. When refused is true the test stops after checking for null, so the
// expected values after it are fillers. An empty check means the common fields are enough for that
// row.
struct ParseCase {
    const char* name;
    std::string stanza;
    bool refused;
    // The rows expect 0 for one-to-one chat, 1 for a group and 3 for system and team notices. A
    // team notice gets 3 although its stanza says type="chat", because its pubacct block decides.
    std::int64_t chatType;
    // Rows expect 0 for plain text, the number in fileType for payloads, 8 for the sms marker and
    // 12 for notices. The last two come from a namespace and not from a fileType element.
    std::int64_t fileType;
    std::string from;
    std::string to;
    std::function<void(const MessageModel&)> check;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it must stay in the
// namespace of ParseCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageParserTest : public ImFixture, public testing::WithParamInterface<ParseCase> { };

TEST_P(MessageParserTest, ParsesTheStanza)
{
    const ParseCase& c = GetParam();
    auto m = MessageModel::parsedByMessageStr(parse(c.stanza));
    // Refusal means a null record, not an empty one. The refused rows are a receipt, the muc#user
    // and muc#changenick notices, and any x element holding a status. The last is refused even
    // though it also has a body, so text alone does not save a stanza.
    if (c.refused) {
        EXPECT_EQ(m, nullptr);
        return;
    }
    // A fatal check, since the lines below dereference the record.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->chatType, c.chatType);
    EXPECT_EQ(m->fileType, c.fileType);
    // For a group the sender is the room, except when the speaker is the addressee. In
    // OwnGroupEchoSwapsSides the resource names alice_c1, who is also in the to address, so from
    // becomes alice_c1 and to becomes g1.
    EXPECT_EQ(m->from, c.from);
    EXPECT_EQ(m->to, c.to);
    // The error argument is left at its default here, so a parsed record counts as sent normally
    // and as read. ErrorMarkerMarksFailedSend covers the other value.
    EXPECT_EQ(m->msgSendState, 0);
    EXPECT_TRUE(m->isRead);
    if (c.check)
        c.check(*m);
}

// Passes when none of the six payload pointers is set. It has the signature of ParseCase::check,
// so rows can name it directly, and other checks call it after their own.
void noPayload(const MessageModel& m)
{
    EXPECT_FALSE(m.imageChatData || m.chatVoiceData || m.chatVideoModel || m.fileModel
        || m.locationDataModel || m.systemMessageModel);
}

// Row names become the test name suffixes through the lambda at the end, so they must be unique
// and made of letters, digits or underscores. Rows with nullptr as their check rely on the common
// fields. One of them gives the kind as "  4abc" and expects 4: leading blanks are skipped and
// reading stops at the first character that is not a digit.
INSTANTIATE_TEST_SUITE_P(, MessageParserTest, testing::Values(
    ParseCase{"TextWithMillisecondSendStamp",
              chat("sendtimestamp=\"1767229200123\" recvtimestamp=\"1767232800000\" guid=\"G1\"",
                   "<thread>T1</thread><body>hello &amp; bye</body>"),
              false, 0, 0, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // The entity is decoded once by the XML parser, so the record holds a bare
                  // ampersand.
                  EXPECT_EQ(m.msg, "hello & bye");
                  EXPECT_EQ(m.messageID, "S1");
                  EXPECT_EQ(m.guid, "G1");
                  EXPECT_EQ(m.thread, "T1");
                  // The send stamp is in milliseconds and the record keeps seconds: 1767229200123
                  // becomes 1767229200. It also wins over the receive stamp, which lies an hour
                  // later.
                  EXPECT_EQ(m.timeStamp, 1767229200);
                  // 1767229200 is 01:00 UTC, so the text is local time eight hours ahead.
                  // YearIsTheCalendarYearAtNewYear pins the year in this text: 31 December 2026
                  // shares its week with 1 January 2027, and a week-based year could print 2027
                  // for it.
                  EXPECT_EQ(m.receivedTime, "2026-01-01 09:00:00");
                  noPayload(m);
              }},
    ParseCase{"ReceiveStampWhenSendStampEmpty",
              chat("sendtimestamp=\"\" recvtimestamp=\"1767232800000\"", "<body>x</body>"),
              false, 0, 0, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // A send stamp that is present but empty counts as missing, so the receive stamp
                  // is taken next.
                  EXPECT_EQ(m.timeStamp, 1767232800);
                  EXPECT_EQ(m.receivedTime, "2026-01-01 10:00:00");
                  // A missing thread element gives an empty string.
                  EXPECT_EQ(m.thread, "");
              }},
    ParseCase{"NoStampTakesTheClock",
              chat("", "<body>x</body>"), false, 0, 0, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // With neither stamp the fixture's clock is used. The next two rows reach the
                  // same value through unusable stamps: "12345" is too short, and "abcdefghijklm"
                  // has the 13 characters of a millisecond stamp but no digits, so length alone
                  // cannot be the test.
                  EXPECT_EQ(m.timeStamp, 1767225600);
                  EXPECT_EQ(m.receivedTime, "2026-01-01 08:00:00");
              }},
    ParseCase{"ShortStampTakesTheClock",
              chat("sendtimestamp=\"12345\"", "<body>x</body>"), false, 0, 0, "bob_c1", "alice_c1",
              [](const MessageModel& m) { EXPECT_EQ(m.timeStamp, 1767225600); }},
    ParseCase{"LetterStampTakesTheClock",
        chat("sendtimestamp=\"abcdefghijklm\"", "<body>x</body>"), false, 0, 0, "bob_c1",
        "alice_c1", [](const MessageModel& m) { EXPECT_EQ(m.timeStamp, 1767225600); }},
    ParseCase{"TeamNoticeWithTextMarksOutOfOrderHasNoContent",
        chat("", "<x xmlns=\"http://jabber.org/protocol/pubacct\">&lt;/text&gt;&lt;msg&gt;"
                 "&lt;msg_digest&gt;Orbalt团队消息&lt;/msg_digest&gt;&lt;msg_content&gt;C1"
                 "&lt;/msg_content&gt;&lt;/msg&gt;&lt;text&gt;</x>"),
        false, 3, 12, "bob_c1", "alice_c1",
        [](const MessageModel& m) {
            // The closing text mark comes before the opening one, so there is no span between them
            // to cut out. The expected content is empty, not the C1 from msg_content, and the
            // notice record itself still exists.
            ASSERT_TRUE(m.systemMessageModel);
            EXPECT_EQ(m.systemMessageModel->content, "");
        }},
    ParseCase{"YearIsTheCalendarYearAtNewYear",
              chat("sendtimestamp=\"1798675200000\"", "<body>x</body>"), false, 0, 0, "bob_c1",
              "alice_c1",
              [](const MessageModel& m) { EXPECT_EQ(m.receivedTime, "2026-12-31 08:00:00"); }},
    ParseCase{"ForwardReplacesTheRecipient",
              chat("forward=\"carol_c1#k1@orbalt.test\" fromFullJID=\"bob_c1#k1@orbalt.test/Phone\"",
                   "<body>x</body>"),
              false, 0, 0, "bob_c1", "carol_c1",
              [](const MessageModel& m) {
                  // The forward address takes the place of the stanza's own to, so the row expects
                  // carol_c1 both here and as the recipient. It is cut at '#' like other
                  // addresses.
                  EXPECT_EQ(m.pfForward, "carol_c1");
                  // Of the full address just the resource after the slash is kept.
                  EXPECT_EQ(m.fromFullJID, "Phone");
              }},
    ParseCase{"LastExtraDataWins",
              chat("", "<x xmlns=\"jabber:x:message:extraData\">a</x>"
                       "<x xmlns=\"jabber:x:message:extraData\">b</x><body>x</body>"),
              false, 0, 0, "bob_c1", "alice_c1",
              [](const MessageModel& m) { EXPECT_EQ(m.attribute, "b"); }},
    ParseCase{"SmsMarkerInChat",
              chat("", "<message-biz xmlns=\"sms\"/><body>x</body>"), false, 0, 8, "bob_c1",
              "alice_c1", noPayload},
    ParseCase{"SmsMarkerInGroup",
              group("bob_c1 Bob", "<message-biz xmlns=\"sms\"/><body>x</body>"), false, 1, 8,
              "g1", "alice_c1", noPayload},
    ParseCase{"PictureReadsEveryField",
              chat("", fileExtension("<fileType>1</fileType><middle_link>m</middle_link>"
                                     "<original_link>o</original_link><small_link>s</small_link>"
                                     "<fileName>p.png</fileName><fileLength>9</fileLength>"
                                     "<width>640</width><height>480</height>"
                                     "<imagepath>ip</imagepath>")),
              false, 0, 1, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // Stops the check before a null payload is dereferenced; the other payload rows
                  // do the same.
                  ASSERT_TRUE(m.imageChatData);
                  const auto& i = *m.imageChatData;
                  // Joining the three links in one string also catches two of them being swapped,
                  // since "mos" comes out in no other order.
                  EXPECT_EQ(i.middleLink + i.originalLink + i.smallLink, "mos");
                  EXPECT_EQ(i.imageName, "p.png");
                  EXPECT_EQ(i.fileLength, "9");
                  EXPECT_EQ(i.width + "x" + i.height, "640x480");
                  // The picture row writes this element as imagepath in lower case, while the
                  // location row writes imagePath. XML names are case-sensitive, so the two
                  // spellings are not interchangeable.
                  EXPECT_EQ(i.imagePath, "ip");
              }},
    ParseCase{"GifPicture",
              chat("", fileExtension("<fileType>-1</fileType><fileName>a.gif</fileName>")), false,
              0, -1, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // Kind -1 is an animated picture and uses the same payload type as kind 1. The
                  // minus sign must survive the reading of the number.
                  ASSERT_TRUE(m.imageChatData);
                  EXPECT_EQ(m.imageChatData->imageName, "a.gif");
              }},
    ParseCase{"Voice",
              chat("", fileExtension("<fileType>2</fileType><original_link>v</original_link>"
                                     "<fileName>a.amr</fileName><thread>vt</thread>"
                                     "<duration>7</duration>")),
              false, 0, 2, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // The thread inside the file block, "vt", belongs to the voice payload and is
                  // separate from the message's own thread element.
                  ASSERT_TRUE(m.chatVoiceData);
                  EXPECT_EQ(m.chatVoiceData->voiceUrl, "v");
                  EXPECT_EQ(m.chatVoiceData->voiceName, "a.amr");
                  EXPECT_EQ(m.chatVoiceData->thread, "vt");
                  EXPECT_EQ(m.chatVoiceData->duration, "7");
              }},
    ParseCase{"VideoKeepsItsDimensions",
              chat("", fileExtension("<fileName>v.mp4</fileName><fileType>4</fileType>"
                                     "<original_link>o</original_link><middle_link>m</middle_link>"
                                     "<duration>12</duration><fileLength>99</fileLength>"
                                     "<width>320</width><height>240</height>")),
              false, 0, 4, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // Here fileName comes before fileType, so the kind has to be found wherever it
                  // stands in the block.
                  ASSERT_TRUE(m.chatVideoModel);
                  const auto& v = *m.chatVideoModel;
                  EXPECT_EQ(v.videoName, "v.mp4");
                  EXPECT_EQ(v.videoDowloadUrl, "o");
                  // For a video the middle link is the preview picture and the original link is
                  // the download address.
                  EXPECT_EQ(v.videoImageLink, "m");
                  EXPECT_EQ(v.videoPlyaTime, "12");
                  EXPECT_EQ(v.videoLenth, "99");
                  EXPECT_EQ(v.width, "320");
                  EXPECT_EQ(v.height, "240");
              }},
    ParseCase{"OwnFileStanzaKeepsSizeAndName",
              chat("", fileExtension("<fileType>6</fileType><original_link>o</original_link>"
                                     "<fileName>../../r.pdf</fileName>"
                                     "<fileSize>123456789012</fileSize>")),
              false, 0, 6, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.fileModel);
                  EXPECT_EQ(m.fileModel->orignal_link, "o");
                  // Sizes stay text. This one is larger than a 32-bit integer can hold.
                  EXPECT_EQ(m.fileModel->size, "123456789012");
                  // Kept as data; whoever makes a path of it validates it.
                  EXPECT_EQ(m.fileModel->fileName, "../../r.pdf");
              }},
    ParseCase{"FileSizeElementWinsOverFileSize",
              chat("", fileExtension("<fileType>6</fileType><size>5</size><fileSize>6</fileSize>")),
              false, 0, 6, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.fileModel);
                  // With both elements present, size gives 5 and fileSize gives 6; the first is
                  // preferred. The row above shows fileSize used when it stands alone.
                  EXPECT_EQ(m.fileModel->size, "5");
              }},
    ParseCase{"Location",
              chat("", fileExtension("<fileName>location_jietu</fileName><fileType>10</fileType>"
                                     "<original_link>o</original_link><middle_link>m</middle_link>"
                                     "<small_link>s</small_link><fileLength>1</fileLength>"
                                     "<width>2</width><height>3</height><latitude>31.2</latitude>"
                                     "<longitude>121.5</longitude><location_desc>d</location_desc>"
                                     "<imagePath>p</imagePath>")),
              false, 0, 10, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.locationDataModel);
                  const auto& l = *m.locationDataModel;
                  // The location payload keeps its own copy of the kind as text, next to the
                  // number in the message.
                  EXPECT_EQ(l.fileType, "10");
                  EXPECT_EQ(l.original_link + l.middle_link + l.small_link, "oms");
                  EXPECT_EQ(l.latitude + "," + l.longitude, "31.2,121.5");
                  EXPECT_EQ(l.location_desc, "d");
                  EXPECT_EQ(l.imagePath, "p");
                  // The stanza has no title element, so the field stays empty.
                  EXPECT_EQ(l.title, "");
              }},
    ParseCase{"Card",
              chat("", "<body>rich textmsg</body>"
                       + fileExtension("<fileType>13</fileType><title>T</title>"
                                       "<summary>S</summary><iconUrl>I</iconUrl>"
                                       "<webSite>W</webSite>")),
              false, 0, 13, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // A card has no payload object; its four texts sit on the message itself.
                  EXPECT_EQ(m.title + m.summary + m.iconUrl + m.website, "TSIW");
                  noPayload(m);
              }},
    ParseCase{"LeadingBlanksAndTrailingTextInKind",
              chat("", fileExtension("<fileType>  4abc</fileType>")), false, 0, 4, "bob_c1",
              "alice_c1", nullptr},
    ParseCase{"SystemNotice",
              "<message type=\"headline\" from=\"orbalt.test\" to=\"alice_c1#k1@orbalt.test\">"
              "<x xmlns=\"jabber:x:SystemMessageExtention\"><title>T</title>"
              "<content>C</content></x></message>",
              false, 3, 12, "orbalt.test", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.systemMessageModel);
                  EXPECT_EQ(m.systemMessageModel->title, "T");
                  EXPECT_EQ(m.systemMessageModel->content, "C");
                  // The stanza has no stamp, so both times come from the clock, and the notice
                  // must show the same text as the message that holds it.
                  EXPECT_EQ(m.systemMessageModel->time, m.receivedTime);
              }},
    ParseCase{"TeamNoticeContent",
              chat("", "<x xmlns=\"http://jabber.org/protocol/pubacct\">&lt;msg&gt;&lt;msg_digest"
                       "&gt;Orbalt团队消息&lt;/msg_digest&gt;&lt;msg_content&gt;C1&lt;/msg_content"
                       "&gt;&lt;/msg&gt;</x>"),
              false, 3, 12, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  // The inner markup is escaped in the stanza. Reading the stanza turns it into
                  // text, and that text is then read as XML a second time for the digest and the
                  // content.
                  ASSERT_TRUE(m.systemMessageModel);
                  EXPECT_EQ(m.systemMessageModel->title, "Orbalt团队消息");
                  EXPECT_EQ(m.systemMessageModel->content, "C1");
              }},
    ParseCase{"TeamNoticeTextWins",
              chat("", "<x xmlns=\"http://jabber.org/protocol/pubacct\">&lt;msg&gt;&lt;msg_digest"
                       "&gt;Orbalt团队消息&lt;/msg_digest&gt;&lt;msg_content&gt;C1&lt;/msg_content"
                       "&gt;&lt;text&gt;T2&lt;/text&gt;&lt;/msg&gt;</x>"),
              false, 3, 12, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.systemMessageModel);
                  // The same notice with a text element added: T2 is taken and C1 from msg_content
                  // is ignored.
                  EXPECT_EQ(m.systemMessageModel->content, "T2");
              }},
    ParseCase{"TeamNoticeWithUndeclaredEntityIsNotParsed",
              chat("", "<x xmlns=\"http://jabber.org/protocol/pubacct\">&lt;msg&gt;&lt;msg_digest"
                       "&gt;&amp;lol;&lt;/msg_digest&gt;&lt;/msg&gt;&lt;text&gt;T3&lt;/text&gt;</x>"),
              false, 3, 12, "bob_c1", "alice_c1",
              [](const MessageModel& m) {
                  ASSERT_TRUE(m.systemMessageModel);
                  // After the stanza is read the digest holds "&lol;", an entity nobody declared,
                  // so the inner XML is rejected and the title stays empty. The text part is still
                  // found, which shows it does not depend on that inner parse.
                  EXPECT_EQ(m.systemMessageModel->title, "");
                  EXPECT_EQ(m.systemMessageModel->content, "T3");
              }},
    ParseCase{"GroupFromAnotherMember",
              group("bob_c1 Bob Smith", "<body>x</body>"), false, 1, 0, "g1", "alice_c1",
              [](const MessageModel& m) {
                  // The resource is split at its first blank, so "bob_c1 Bob Smith" gives the
                  // account bob_c1 and a nickname that keeps its own blank.
                  EXPECT_EQ(m.sendUserName, "bob_c1");
                  EXPECT_EQ(m.sendNickName, "Bob Smith");
              }},
    ParseCase{"GroupResourceWithoutNickname",
              group("bob_c1", "<body>x</body>"), false, 1, 0, "g1", "alice_c1",
              [](const MessageModel& m) {
                  EXPECT_EQ(m.sendUserName, "bob_c1");
                  // With no blank in the resource the whole of it is the account.
                  EXPECT_EQ(m.sendNickName, "");
              }},
    ParseCase{"OwnGroupEchoSwapsSides",
              group("alice_c1 Alice", "<body>x</body>"), false, 1, 0, "alice_c1", "g1", nullptr},
    ParseCase{"MentionListKeepsTrailingEmptyName",
              group("bob_c1 Bob", "<body>x</body><x xmlns=\"jabber:x:atMessageExtention\">"
                                  "<names>alice_c1;carol_c1;</names></x>"),
              false, 1, 0, "g1", "alice_c1",
              [](const MessageModel& m) {
                  // "alice_c1;carol_c1;" ends in a separator, so splitting gives a third, empty
                  // name. Code that walks the list has to expect it.
                  EXPECT_EQ(m.atUserNames(),
                            (std::vector<std::string>{"alice_c1", "carol_c1", ""}));
              }},
    ParseCase{"GroupPicture",
              group("bob_c1 Bob", fileExtension("<fileType>1</fileType>")), false, 1, 1, "g1",
              "alice_c1", [](const MessageModel& m) { EXPECT_TRUE(m.imageChatData); }},
    ParseCase{"OtherTypeKeepsTextDefaults",
              "<message type=\"normal\" from=\"bob_c1#k1@orbalt.test\">"
              "<body>x</body>" + fileExtension("<fileType>1</fileType>") + "</message>",
              false, 0, 0, "bob_c1", "",
              noPayload},
    ParseCase{"ReceiptIsRefused",
              chat("", "<received xmlns=\"urn:xmpp:receipts\" id=\"M1\"/>"), true, 0, 0, "", "",
              nullptr},
    ParseCase{"RoomNoticeIsRefused",
              group("bob_c1 Bob", "<x xmlns=\"http://jabber.org/protocol/muc#user\"/>"), true, 0,
              0, "", "", nullptr},
    ParseCase{"NickChangeIsRefused",
              group("bob_c1 Bob", "<x xmlns=\"http://jabber.org/protocol/muc#changenick\"/>"),
              true, 0, 0, "", "", nullptr},
    ParseCase{"StatusInAnyXIsRefused",
              group("bob_c1 Bob", "<body>x</body><x xmlns=\"other\"><status code=\"1\"/></x>"),
              true, 0, 0, "", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

class MessageParserKindTest : public ImFixture,
                              public testing::WithParamInterface<std::pair<const char*, int>> { };

// Numbers without a payload type, and values that are not usable numbers, must fall back to kind 0
// and still give a record.
TEST_P(MessageParserKindTest, KindsWithoutPayloadStayText)
{
    auto m = MessageModel::parsedByMessageStr(parse(
        chat("", fileExtension(std::string("<fileType>") + GetParam().first + "</fileType>"))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fileType, GetParam().second);
    noPayload(*m);
}

// 12 gives 0 here although notices have kind 12, because a notice is recognised by its namespace
// and not by this element. The twenty-digit value does not fit in 64 bits and must also end as 0.
INSTANTIATE_TEST_SUITE_P(, MessageParserKindTest,
    testing::Values(std::pair { "3", 0 }, std::pair { "5", 0 }, std::pair { "7", 0 },
        std::pair { "8", 0 }, std::pair { "9", 0 }, std::pair { "11", 0 }, std::pair { "12", 0 },
        std::pair { "0", 0 }, std::pair { "abc", 0 }, std::pair { "", 0 },
        std::pair { "99999999999999999999", 0 }));

class MessageParserMiscTest : public ImFixture { };

TEST_F(MessageParserMiscTest, ErrorMarkerMarksFailedSend)
{
    // The second argument marks the stanza as one that came back with an error; the record is
    // otherwise parsed as usual.
    auto m = MessageModel::parsedByMessageStr(parse(chat("", "<body>x</body>")), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->msgSendState, 2);
}

TEST_F(MessageParserMiscTest, OfflineWrapperKeepsCountOfRefusedStanza)
{
    auto stanza = parse(chat("guid=\"G9\"",
        "<received xmlns=\"urn:xmpp:receipts\"/>"
        "<x xmlns=\"ravo:offline:pushpull:count\">12</x>"));
    // First shows that the receipt alone is refused, so the record below can come only from the
    // offline wrapper.
    ASSERT_EQ(MessageModel::parsedByMessageStr(stanza), nullptr);
    auto m = MessageModel::parseOfflineMessage(stanza);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->from, "bob_c1");
    // The replacement record is filled in part: sender, guid and count come from the stanza, while
    // the recipient stays empty.
    EXPECT_EQ(m->to, "");
    EXPECT_EQ(m->guid, "G9");
    EXPECT_EQ(m->offlineCount, 12);
    EXPECT_EQ(m->chatType, 0);
    EXPECT_EQ(m->fileType, 0);
    // 36 characters is the length of a UUID with hyphens, so the id is a new one and not the
    // stanza's S1.
    EXPECT_EQ(m->messageID.size(), 36u);
}

TEST_F(MessageParserMiscTest, OfflineWrapperPassesParsedRecordThrough)
{
    auto stanza = parse(group("bob_c1 B",
        "<body>x</body>"
        "<x xmlns=\"ravo:offline:pushpull:count\">3</x>"));
    // When the stanza parses, the wrapper returns that record with the count added, keeping its id
    // S2 and its text.
    auto m = MessageModel::parseOfflineMessage(stanza);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->chatType, 1);
    EXPECT_EQ(m->msg, "x");
    EXPECT_EQ(m->offlineCount, 3);
    EXPECT_EQ(m->messageID, "S2");
}

TEST_F(MessageParserMiscTest, RefusedGroupStanzaOfflineGivesGroupKind)
{
    auto stanza = parse(group("bob_c1 B", "<x xmlns=\"http://jabber.org/protocol/muc#user\"/>"));
    auto m = MessageModel::parseOfflineMessage(stanza);
    ASSERT_NE(m, nullptr);
    // The group kind and the room survive although the room notice itself is refused.
    EXPECT_EQ(m->chatType, 1);
    EXPECT_EQ(m->from, "g1");
}

TEST_F(MessageParserMiscTest, BuiltStanzasParseBackToTheirRecord)
{
    auto sent = MessageModel::create();
    sent->msg = "hi";
    auto file = std::make_shared<FileModel>();
    file->fileName = "r.pdf";
    file->size = "42";
    file->orignal_link = "http://f/r";
    sent->fileModel = file;
    XmlElement e
        = XmlMessage::createFileXmlWithmessageModel(sent, "bob_c1#k1@orbalt.test/Smack", {});
    // The builder is given the recipient but no sender, so the sender is set here before the text
    // is parsed again.
    e.setAttribute("from", "alice_c1#k1@orbalt.test/Smack");
    auto back = MessageModel::parsedByMessageStr(parse(e.xmlString()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->messageID, sent->messageID);
    // The kind was never set on the sent record; 6 comes from the stanza written for its file
    // payload.
    EXPECT_EQ(back->fileType, 6);
    ASSERT_TRUE(back->fileModel);
    EXPECT_EQ(back->fileModel->fileName, "r.pdf");
    EXPECT_EQ(back->fileModel->size, "42");
    EXPECT_EQ(back->to, "bob_c1");
}

}  // namespace
