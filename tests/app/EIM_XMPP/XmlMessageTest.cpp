/*
 * Checks the stanzas that XmlMessage builds by comparing their serialised text with literal
 * strings, so attribute order, child order and escaping count as part of the contract. A table of
 * named cases feeds one parameterised test, and the builder in a case runs inside the test body,
 * once the fixture is in place. Small helpers create message, picture and user records whose fixed
 * values reappear in the expected text. The tests after the table cover what such a comparison
 * misses: ids and threads written back to a model, passwords masked in log output, recipients left
 * out, and sizes read from a file name.
 */
#include "app/EIM_XMPP/XmlMessage.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "platform/foundation/Log.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using imtest::ImFixture;
using xmpp::XmlElement;

const char* kPeer = "bob_c1#k1@orbalt.test/Smack";
// A group address has no resource. Builders that take "g1" and "#k1" separately are expected to
// arrive at this same address.
const char* kGroup = "g1#k1@group.orbalt.test";

// Going by the expected strings, chatType 0 yields type="chat" and 1 yields "groupchat". The
// payload pointers are left for the caller to fill. A new model is made per call, which matters
// because a builder may write to it: the group file message changes messageID.
std::shared_ptr<MessageModel> record(std::int64_t chatType, std::string msg = "hi")
{
    auto m = std::make_shared<MessageModel>();
    m->messageID = "M1";
    m->chatType = chatType;
    m->msg = std::move(msg);
    return m;
}

// The name is a parameter because it decides fileType in the output: "a.gif" gives -1, while
// "A.GIF" gives 1. The small link is left out so that the cases also show how a missing field is
// written.
std::shared_ptr<MessageModel> picture(std::int64_t chatType, std::string name)
{
    auto m = record(chatType);
    auto image = std::make_shared<ChatImageDataModel>();
    image->imageName = std::move(name);
    image->originalLink = "http://f/o.png";
    image->middleLink = "http://f/m.png";
    image->fileLength = "2048";
    image->width = "640";
    image->height = "480";
    m->imageChatData = image;  // smallLink stays empty
    return m;
}

// An empty nick makes the builders fall back to the user name as the resource, so ("bob_c1", "")
// ends in /bob_c1. The invitee flag moves a user from the members to the invitees in the group
// stanzas.
std::shared_ptr<UserModel> user(std::string name, std::string nick, bool invitee = false)
{
    auto u = std::make_shared<UserModel>();
    u->userName = std::move(name);
    u->nickName = std::move(nick);
    u->isInvitee = invitee;
    return u;
}

// One row of the table. It holds a function and not a finished element, because the rows are
// created when the suite is registered, before a fixture has set up the current user that many
// builders read.
struct Golden {
    // Becomes the last part of the test name, so it must be unique in the table and use letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::function<XmlElement()> build;
    // Must match the serialiser's output byte for byte. Adjacent literals are joined by the
    // compiler, so a line break in the source adds no whitespace to the expected text.
    const char* xml;
};

// GoogleTest finds this overload through the namespace of Golden, so it has to stay beside the
// struct. Without it a parameter would be printed as raw bytes, which says nothing about the
// failing case.
void PrintTo(const Golden& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds just the access to the parameter. TestWithParam would bring in a second
// testing::Test base next to the one that comes with ImFixture.
class XmlMessageGoldenTest : public ImFixture, public testing::WithParamInterface<Golden> { };

// The builder is invoked here, after the fixture's set-up, so values such as alice_c1 and UUID-1
// have to be in place by then. A harmless-looking reordering of children or attributes in a
// builder fails this test.
TEST_P(XmlMessageGoldenTest, BuildsTheExactStanza)
{
    EXPECT_EQ(GetParam().build().xmlString(), GetParam().xml);
}

// Lives at namespace scope so that the captureless lambdas can use it. It is also handed to the
// text, location and SMS group cases, whose expected stanzas contain no addresses element: a group
// message drops the bcc list.
const std::vector<std::string> kBcc = { "bob_c2", "carol_c1" };

// The prefix is left empty, so the test names start directly with the suite name. The lambda at
// the end of the call replaces the default numeric suffix with the case name, which keeps filters
// stable when rows are inserted.
INSTANTIATE_TEST_SUITE_P(, XmlMessageGoldenTest,
    testing::Values(Golden { "TextChatWithBccAndAttribute",
                        [] {
                            // Fixes the order of a full private text: extra data, addresses,
                            // thread, request, body. The two bcc names become two address elements
                            // in list order, and the receipt request carries type "arrive|read".
                            auto m = record(0);
                            m->attribute = "ext";
                            return XmlMessage::createTextXmlWithmessageModel(m, kPeer, kBcc);
                        },
                        "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
                        "<x xmlns=\"jabber:x:message:extraData\">ext</x>"
                        "<addresses xmlns=\"http://jabber.org/protocol/address\">"
                        "<address type=\"bcc\" jid=\"bob_c2#k1@orbalt.test/Smack\"/>"
                        "<address type=\"bcc\" jid=\"carol_c1#k1@orbalt.test/Smack\"/></addresses>"
                        "<thread>UUID-1</thread>"
                        "<request xmlns=\"urn:xmpp:receipts\" type=\"arrive|read\"/>"
                        "<body>hi</body></message>" },
        Golden { "TextForwardedRequestsWithoutType",
            [] {
                // Forwarding removes the type from the receipt request but keeps the request
                // itself. With no attribute set and an empty bcc list, the extra data and
                // addresses elements are left out instead of being written empty.
                auto m = record(0);
                m->isForward = 1;
                return XmlMessage::createTextXmlWithmessageModel(m, kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<thread>UUID-1</thread><request xmlns=\"urn:xmpp:receipts\"/>"
            "<body>hi</body></message>" },
        Golden { "TextGroupHasOnlyBody",
            [] {
                // An attribute that is set but empty and a bcc list are both supplied, yet the
                // body is the sole child. Thread and receipt request are absent too, in contrast
                // to the private text.
                auto m = record(1);
                m->attribute = "";
                return XmlMessage::createTextXmlWithmessageModel(m, kGroup, kBcc);
            },
            "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
            "<body>hi</body></message>" },
        Golden { "PictureChatAbsentSmallLinkIsNull",
            [] {
                // A missing small link is written as the text "(null)", so the element is present
                // even without a value. The body is a fixed phrase, and the request has no type,
                // unlike that of a plain text message.
                return XmlMessage::createImageXmlWithmessageModel(picture(0, "a.gif"), kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<body>file msg</body><thread>UUID-1</thread>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileName>a.gif</fileName>"
            "<fileType>-1</fileType><original_link>http://f/o.png</original_link>"
            "<middle_link>http://f/m.png</middle_link><small_link>(null)</small_link>"
            "<fileLength>2048</fileLength><width>640</width><height>480</height></x>"
            "<request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "PictureGroupCapitalGifIsStill",
            [] {
                // The same picture with an upper-case extension gets fileType 1 where "a.gif" gets
                // -1, so the extension test is case-sensitive. Being a group message, it also
                // loses the thread and the receipt request.
                return XmlMessage::createImageXmlWithmessageModel(picture(1, "A.GIF"), kGroup, {});
            },
            "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
            "<body>file msg</body>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileName>A.GIF</fileName>"
            "<fileType>1</fileType><original_link>http://f/o.png</original_link>"
            "<middle_link>http://f/m.png</middle_link><small_link>(null)</small_link>"
            "<fileLength>2048</fileLength><width>640</width><height>480</height></x>"
            "</message>" },
        Golden { "VideoChat",
            [] {
                // Shows how the model fields map to the shared file extension: the download URL
                // becomes original_link, the preview image middle_link, the playing time duration
                // and videoLenth fileLength. No small_link is written for a video.
                auto m = record(0);
                auto v = std::make_shared<ChatVideoModel>();
                v->videoName = "v.mp4";
                v->videoDowloadUrl = "http://f/v.mp4";
                v->videoImageLink = "http://f/v.jpg";
                v->videoPlyaTime = "12";
                v->videoLenth = "99";
                v->width = "320";
                v->height = "240";
                m->chatVideoModel = v;
                return XmlMessage::createVideoXmlWithmessageModel(m, kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<body>file msg</body><thread>UUID-1</thread>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileName>v.mp4</fileName>"
            "<fileType>4</fileType><original_link>http://f/v.mp4</original_link>"
            "<middle_link>http://f/v.jpg</middle_link><duration>12</duration>"
            "<fileLength>99</fileLength><width>320</width><height>240</height></x>"
            "<request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "LocationGroupKeepsThreadAndTypedRequest",
            [] {
                // Location messages depart from the group rule seen for text and pictures: the
                // thread and the typed request stay in the stanza. The bcc list is still dropped.
                // fileName is a fixed text, since the model is given no name here.
                auto m = record(1);
                auto l = std::make_shared<LocationDataModel>();
                l->original_link = "http://f/map.png";
                l->fileLength = "10";
                l->width = "1";
                l->height = "2";
                l->latitude = "31.2";
                l->longitude = "121.5";
                // Non-ASCII text is expected unchanged in the output, not turned into character
                // references.
                l->location_desc = "外滩";
                m->locationDataModel = l;
                return XmlMessage::createLocationXmlWithmessageModel(m, kGroup, kBcc);
            },
            "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
            "<body>location msg</body><thread>UUID-1</thread>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileName>location_jietu</fileName>"
            "<fileType>10</fileType><original_link>http://f/map.png</original_link>"
            "<fileLength>10</fileLength><width>1</width><height>2</height>"
            "<latitude>31.2</latitude><longitude>121.5</longitude>"
            "<location_desc>外滩</location_desc></x>"
            "<request xmlns=\"urn:xmpp:receipts\" type=\"arrive|read\"/></message>" },
        Golden { "VoiceChat",
            [] {
                // In a voice message fileType comes first and fileName follows the link, the
                // reverse of the picture and video order. No length or size elements are written.
                auto m = record(0);
                auto v = std::make_shared<ChatVoiceDataModel>();
                v->voiceUrl = "http://f/a.amr";
                v->voiceName = "a.amr";
                v->duration = "3";
                m->chatVoiceData = v;
                return XmlMessage::createVoiceXmlWithmessageModel(m, kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<body>file msg</body><thread>UUID-1</thread>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileType>2</fileType>"
            "<original_link>http://f/a.amr</original_link><fileName>a.amr</fileName>"
            "<duration>3</duration></x><request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "CardChat",
            [] {
                // A card takes its fields from the message record itself, not from a payload
                // object. Its body comes after the receipt request, and the extension closes the
                // stanza.
                auto m = record(0);
                m->title = "T";
                m->summary = "S";
                m->iconUrl = "http://i";
                // The ampersand checks escaping in element text: a=1&b=2 has to come out as
                // a=1&amp;b=2.
                m->website = "http://w?a=1&b=2";
                return XmlMessage::createCardXmlWithmessageModel(m, kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<thread>UUID-1</thread><request xmlns=\"urn:xmpp:receipts\" type=\"arrive|read\"/>"
            "<body>rich textmsg</body><x xmlns=\"jabber:x:fileMessageExtention\">"
            "<fileType>13</fileType><title>T</title><summary>S</summary>"
            "<iconUrl>http://i</iconUrl><webSite>http://w?a=1&amp;b=2</webSite></x></message>" },
        Golden { "FileChatKeepsId",
            [] {
                // In a private chat the id stays M1; the group variant, which changes it, has its
                // own test further down.
                auto m = record(0);
                auto f = std::make_shared<FileModel>();
                f->orignal_link = "http://f/r.pdf";
                f->fileName = "r.pdf";
                // Larger than a 32-bit integer can hold (4294967295), so the case would fail if
                // the size were narrowed on its way into fileSize.
                f->size = "123456789012";
                m->fileModel = f;
                return XmlMessage::createFileXmlWithmessageModel(m, kPeer, {});
            },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<body>file msg</body><thread>UUID-1</thread>"
            "<x xmlns=\"jabber:x:fileMessageExtention\"><fileType>6</fileType>"
            "<original_link>http://f/r.pdf</original_link><fileName>r.pdf</fileName>"
            "<fileSize>123456789012</fileSize></x>"
            "<request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "SmsChatWithBcc",
            [] { return XmlMessage::createSMSXmlWithmessageModel(record(0), kPeer, { "dan_c1" }); },
            "<message type=\"chat\" to=\"bob_c1#k1@orbalt.test/Smack\" id=\"M1\">"
            "<addresses xmlns=\"http://jabber.org/protocol/address\">"
            "<address type=\"bcc\" jid=\"dan_c1#k1@orbalt.test/Smack\"/></addresses>"
            "<message-biz xmlns=\"sms\"/><body>hi</body>"
            "<request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "SmsGroupKeepsRequest",
            [] { return XmlMessage::createSMSXmlWithmessageModel(record(1, ""), kGroup, kBcc); },
            "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
            "<message-biz xmlns=\"sms\"/><body>(null)</body>"
            "<request xmlns=\"urn:xmpp:receipts\"/></message>" },
        Golden { "MentionIgnoresBcc",
            [] {
                // The recipients are placed in the model here because this builder has no bcc
                // parameter. The expected stanza has no addresses element, so the model's list is
                // not used. The two x children share a tag name and can be told apart only by
                // namespace.
                auto m = record(1, "@bob hi");
                m->bcc = textList({ "x_c1" });
                // The names go into the stanza as given, including the closing semicolon.
                return XmlMessage::createAtUserNameXmlWithmessageModel(m, kGroup, "bob_c1;");
            },
            "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
            "<x xmlns=\"http://jabber.org/protocol/muc#notsilence\"/><body>@bob hi</body>"
            "<x xmlns=\"jabber:x:atMessageExtention\"><names>bob_c1;</names></x></message>" },
        Golden { "ReadReceipt",
            [] {
                // The second argument ends up as the guid of the received element and the third as
                // the id of the stanza itself; swapping them would still compile. The sender is
                // the current user, and the attribute order differs from that of the other
                // messages.
                return XmlMessage::createMessageReadReceiptXmlWithUserName("bob_c1", "G7", "R1");
            },
            "<message id=\"R1\" to=\"bob_c1#k1@orbalt.test/Smack\" "
            "from=\"alice_c1#k1@orbalt.test/Smack\" type=\"chat\">"
            "<received xmlns=\"urn:xmpp:receipts\" guid=\"G7\" type=\"readed\"/></message>" },
        Golden { "RegisterWithoutPhone",
            [] {
                // The false flag leaves the phone element out altogether, even though the same
                // person has a number in the next case.
                return XmlMessage::createRegisterXmlWithPersonal(
                    *NRIMPersonal::shareInstance(), false);
            },
            "<iq type=\"set\" id=\"5pB20-0\" to=\"orbalt.test\">"
            "<query xmlns=\"jabber:iq:register\"><username>alice_c1</username>"
            "<name>Alice</name><password>pw-secret</password><appid>k1</appid></query></iq>" },
        Golden { "RegisterWithPhoneAndAbsentNick",
            [] {
                // Works on a copy, so clearing the nickname does not touch the shared person. The
                // missing nickname then appears as the text "(null)" in the name element.
                NRIMPersonal p = *NRIMPersonal::shareInstance();
                p.nickName.reset();
                return XmlMessage::createRegisterXmlWithPersonal(p, true);
            },
            "<iq type=\"set\" id=\"5pB20-0\" to=\"orbalt.test\">"
            "<query xmlns=\"jabber:iq:register\"><username>alice_c1</username>"
            "<name>(null)</name><password>pw-secret</password><appid>k1</appid>"
            "<phone>13800000000</phone></query></iq>" },
        Golden { "AlterNickname",
            [] { return XmlMessage::createAlterNicknameXmlWithNickname("小A"); },
            "<iq type=\"set\" id=\"9R4Fq-2391\"><query xmlns=\"jabber:iq:name\">"
            "<name>小A</name></query></iq>" },
        Golden { "AlterPhone",
            [] { return XmlMessage::createAlterPhoneNumXmlWithNumber("13900000000"); },
            "<iq type=\"set\" id=\"9R4Fq-2381\"><query xmlns=\"jabber:iq:userphone\">"
            "<phone>13900000000</phone></query></iq>" },
        Golden { "Captcha",
            [] { return XmlMessage::createCaptchaXmlWithCaptcha("1234", "13900000000"); },
            "<iq type=\"set\" id=\"9R4Fq-2382\"><query xmlns=\"jabber:iq:userphone\">"
            "<phone>13900000000</phone><p xmlns=\"jabber:x:data\" type=\"submit\">"
            "<field var=\"phonecode\" type=\"text-single\" label=\"Phone Code\">"
            "<value>1234</value></field></p></query></iq>" },
        Golden { "AlterPassword",
            [] { return XmlMessage::createAlterPasswordXmlFromOldPassword("old1", "new2"); },
            "<iq type=\"set\" id=\"9R4Fq-45\"><query xmlns=\"jabber:iq:changepassword\">"
            "<oldPassword>old1</oldPassword><newPassword>new2</newPassword></query></iq>" },
        Golden { "SearchUser",
            [] { return XmlMessage::createSearchUserXmlWithUserName("bob", "#k1"); },
            "<iq type=\"set\" id=\"W9VL6-29\" to=\"search.orbalt.test\">"
            "<query xmlns=\"jabber:iq:search\"><x xmlns=\"jabber:x:data\" type=\"submit\">"
            "<field var=\"FORM_TYPE\" type=\"hidden\"><value>jabber:iq:search</value></field>"
            "<field var=\"search\" type=\"text-single\"><value>bob%#k1</value></field>"
            "<field var=\"Username\" type=\"boolean\"><value>1</value></field>"
            "<field var=\"Name\" type=\"boolean\"><value>1</value></field></x></query></iq>" },
        Golden { "FriendSilentOn",
            [] {
                return XmlMessage::createFriendSilentXmlForUsername(
                    "bob_c1", true, *NRIMPersonal::shareInstance());
            },
            "<iq type=\"set\" id=\"S3EW3-99\" to=\"silentpush1@pushsilence.orbalt.test\">"
            "<query xmlns=\"http://jabber.org/protocol/pushsilence\">"
            "<item silent=\"1\" jid=\"bob_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "FriendSilentOff",
            [] {
                // Switching off differs from switching on in the silent value alone; the stanza id
                // is the same, so a reply's id does not tell which of the two was sent.
                return XmlMessage::createFriendSilentXmlForUsername(
                    "bob_c1", false, *NRIMPersonal::shareInstance());
            },
            "<iq type=\"set\" id=\"S3EW3-99\" to=\"silentpush1@pushsilence.orbalt.test\">"
            "<query xmlns=\"http://jabber.org/protocol/pushsilence\">"
            "<item silent=\"0\" jid=\"bob_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "SilentList", [] { return XmlMessage::createFriendSilentXml(); },
            "<iq type=\"get\" id=\"QLqPh-16\"><query xmlns=\"jabber:iq:silence\"/></iq>" },
        Golden { "AddFriend",
            [] {
                // Friend requests go to the address with the /Smack resource, unlike the bare
                // address in the silence item. The status text is fixed in the builder and no
                // argument here changes it.
                return XmlMessage::createAddFriendXmlWithUsername(
                    "bob_c1", *NRIMPersonal::shareInstance());
            },
            "<presence id=\"AvdRr-13\" to=\"bob_c1#k1@orbalt.test/Smack\" type=\"subscribe\">"
            "<status>加个好友吧</status></presence>" },
        Golden { "AcceptFriend",
            [] { return XmlMessage::createAcceptFriendXmlWithSubjectUserName("bob_c1"); },
            "<presence id=\"AvdRr-24\" to=\"bob_c1#k1@orbalt.test/Smack\" type=\"subscribed\">"
            "<status>接受好友请求</status></presence>" },
        Golden { "RejectFriend",
            [] { return XmlMessage::createRejectFriendXmlWithSubjectUserName("bob_c1"); },
            "<presence id=\"AvdRr-23\" to=\"bob_c1#k1@orbalt.test/Smack\" type=\"unsubscribed\">"
            "<status>[REFUSE]</status></presence>" },
        Golden { "GroupList", [] { return XmlMessage::createRequestGroupListXml(); },
            "<iq type=\"get\" id=\"KNOoY-4\" to=\"group.orbalt.test\">"
            "<query xmlns=\"getroomlist\"/></iq>" },
        Golden { "GroupDetail",
            [] { return XmlMessage::createRequestGroupDetailXmlWithGroupId("g1", "#k1"); },
            "<iq type=\"get\" id=\"P7gO9-Ios17\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"getroomproperties\"/></iq>" },
        Golden { "GroupOwner",
            [] { return XmlMessage::createRequestGroupMasterXmlWithGroupId("g1", "#k1"); },
            "<iq type=\"get\" id=\"KNOoY-Ios5\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"getroomowner\"/></iq>" },
        Golden { "GroupMembers",
            [] { return XmlMessage::createRequestGroupMembersXmlWithGroupId("g1", "#k1"); },
            "<iq type=\"get\" id=\"KNOoY-Ios6\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"getroommembers\"/></iq>" },
        Golden { "GroupName",
            [] { return XmlMessage::createXmlRequestGroupNameViaGroupJid(kGroup); },
            "<iq type=\"get\" id=\"as176-1236\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"getroomname\"/></iq>" },
        Golden { "Kick",
            [] {
                // The member's address is copied as passed, so the caller has to supply it in
                // full. Affiliation "none" is what the item carries for a removal.
                return XmlMessage::createXmlRemoveGroupMemberName("bob_c1#k1@orbalt.test", kGroup);
            },
            "<iq type=\"set\" id=\"C3EW3-99\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"kickout\"><item affiliation=\"none\" jid=\"bob_c1#k1@orbalt.test\"/>"
            "</query></iq>" },
        Golden { "AddMembers",
            [] {
                // Bob has no nickname, so his user name serves as the resource. Carol is flagged
                // as an invitee and gets invitee="true" in place of member="true", though both
                // items have affiliation "member".
                return XmlMessage::createXmlAddGroupMemberArray(
                    { user("bob_c1", ""), user("carol_c1", "Carol", true) }, kGroup, "#k1");
            },
            "<iq type=\"set\" id=\"uuqrT-Ios14\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"addmember\">"
            "<item affiliation=\"member\" jid=\"bob_c1#k1@orbalt.test/bob_c1\" member=\"true\"/>"
            "<item affiliation=\"member\" jid=\"carol_c1#k1@orbalt.test/Carol\" invitee=\"true\"/>"
            "</query></iq>" },
        Golden { "AcceptInvitation",
            [] {
                // Two addresses are in play: the stanza goes to the group, while the inviter sits
                // in the `to` attribute of the inner accept element. Both parameters are
                // addresses, so their order needs care.
                return XmlMessage::createXmlAcceptInvitedByUserJID("bob_c1#k1@orbalt.test", kGroup);
            },
            "<iq type=\"set\" id=\"Y2V8D-iOS21\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"acceptinvitation\"><accept "
            "to=\"bob_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "DeclineInvitation",
            [] {
                // Declining has the shape of accepting, with another id, query namespace and child
                // name.
                return XmlMessage::createXmlRefuseInvitedByUserJID("bob_c1#k1@orbalt.test", kGroup);
            },
            "<iq type=\"set\" id=\"Y2V8D-iOS22\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"declineinvitation\"><decline to=\"bob_c1#k1@orbalt.test\"/>"
            "</query></iq>" },
        Golden { "HandOver",
            [] { return XmlMessage::createXmlHandOverNewMaster("bob_c1#k1@orbalt.test", kGroup); },
            "<iq type=\"set\" id=\"Y2V8D-iOS23\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"handoverowner\"><item jid=\"bob_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "Destroy", [] { return XmlMessage::createXmlDestroyGroupViaGroupJid(kGroup); },
            "<iq type=\"set\" id=\"Y2V8D-iOS24\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"destroyroom\"/></iq>" },
        Golden { "Rename",
            [] { return XmlMessage::createXmlModifyToNewGroupName("新<群>", kGroup); },
            "<iq type=\"set\" id=\"snn-iOS\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"setnaturalname\"><x xmlns=\"set-natural-name\">新&lt;群&gt;</x>"
            "</query></iq>" },
        Golden { "ChangeNick",
            [] {
                // The new nickname comes from the first argument, and the person supplies just the
                // address of the member being renamed.
                return XmlMessage::createXmlModifyGroupMemberNickName(
                    "A2", kGroup, *NRIMPersonal::shareInstance());
            },
            "<iq type=\"set\" id=\"Y2V8D-88\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"changenick\"><item jid=\"alice_c1#k1@orbalt.test\" nick=\"A2\"/>"
            "</query></iq>" },
        Golden { "GroupSilentOn",
            [] {
                // Takes a ready-made address for the item, whereas the friend version builds it
                // from a plain user name.
                return XmlMessage::createXmlSetGroupSilent(true, kGroup, "alice_c1#k1@orbalt.test");
            },
            "<iq type=\"set\" id=\"C4EW4-99\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"mucsilent\"><item silent=\"1\" jid=\"alice_c1#k1@orbalt.test\"/>"
            "</query></iq>" },
        Golden { "GroupSilentOff",
            [] {
                // False must be written out as silent="0"; the attribute is not dropped.
                return XmlMessage::createXmlSetGroupSilent(
                    false, kGroup, "alice_c1#k1@orbalt.test");
            },
            "<iq type=\"set\" id=\"C4EW4-99\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"mucsilent\"><item silent=\"0\" jid=\"alice_c1#k1@orbalt.test\"/>"
            "</query></iq>" },
        Golden { "Exit",
            [] {
                // Leaving uses the same affiliation "none" as a removal, but under the exit query
                // and with the user's own address.
                return XmlMessage::createXmlExitGroupViaGroupJid(kGroup, "alice_c1#k1@orbalt.test");
            },
            "<iq type=\"set\" id=\"bej7m-25\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"exit\"><item affiliation=\"none\" jid=\"alice_c1#k1@orbalt.test\"/>"
            "</query></iq>" },
        Golden { "SetAdmins",
            [] {
                // The flag selects both the query namespace and the stanza id: true gives setadmin
                // with SA-IOS01. Nicknames play no part, so "B" and an empty nick lead to items of
                // the same form without a resource.
                return XmlMessage::createXmlAboutGroupAdmin(
                    { user("bob_c1", "B"), user("carol_c1", "") }, kGroup, true);
            },
            "<iq type=\"set\" id=\"SA-IOS01\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"setadmin\"><item jid=\"bob_c1#k1@orbalt.test\"/>"
            "<item jid=\"carol_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "CancelAdmins",
            [] {
                // The same users with false give canceladmin and SA-IOS02, so replies to the two
                // requests can be told apart by id.
                return XmlMessage::createXmlAboutGroupAdmin(
                    { user("bob_c1", "B"), user("carol_c1", "") }, kGroup, false);
            },
            "<iq type=\"set\" id=\"SA-IOS02\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"canceladmin\"><item jid=\"bob_c1#k1@orbalt.test\"/>"
            "<item jid=\"carol_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "JoinRequestBare",
            [] {
                // No reason and no approval mean that neither element is written. The nickname
                // passed in, "A3", is used while the current user has a nickname of their own.
                return XmlMessage::createRequestJoinGroupXmlWithGroupJid(
                    kGroup, std::nullopt, "A3", false);
            },
            "<iq type=\"set\" id=\"RJG-IOS01\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"joingroup\"><item jid=\"alice_c1#k1@orbalt.test\" nick=\"A3\"/>"
            "</query></iq>" },
        Golden { "JoinRequestWithReasonAndApproval",
            [] {
                // With a reason and the approval flag, joinreason and approvebyadmin follow the
                // item in that order, and true is written as "yes".
                return XmlMessage::createRequestJoinGroupXmlWithGroupJid(
                    kGroup, "let me in", "A3", true);
            },
            "<iq type=\"set\" id=\"RJG-IOS01\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"joingroup\"><item jid=\"alice_c1#k1@orbalt.test\" nick=\"A3\"/>"
            "<joinreason>let me in</joinreason><approvebyadmin>yes</approvebyadmin></query></iq>" },
        Golden { "JoinRequestWithoutOwnNickUsesUserName",
            [] {
                // This builder takes no person, so the shared one has to be changed. Without a
                // nickname of one's own, the passed "A3" is ignored and the user name is written.
                // CreateGroupForm expects the nickname Alice again, so the shared person must be
                // set up anew for each test.
                NRIMPersonal::shareInstance()->nickName.reset();
                return XmlMessage::createRequestJoinGroupXmlWithGroupJid(
                    kGroup, std::nullopt, "A3", false);
            },
            "<iq type=\"set\" id=\"RJG-IOS01\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"joingroup\"><item jid=\"alice_c1#k1@orbalt.test\" nick=\"alice_c1\"/>"
            "</query></iq>" },
        Golden { "ApproveJoin",
            [] { return XmlMessage::createAgreeJoinGroupXmlWithGroupJid(kGroup, "bob_c1"); },
            "<iq type=\"set\" id=\"RJG-IOS02\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"approvejoin\"><item jid=\"bob_c1#k1@orbalt.test\"/></query></iq>" },
        Golden { "RefuseJoinWithReason",
            [] {
                // The applicant is passed as a plain user name and expanded to an address without
                // a resource. The reason adds a refusereason element after the item.
                return XmlMessage::createDisAgreeJoinGroupXmlWithGroupJid(kGroup, "bob_c1", "no");
            },
            "<iq type=\"set\" id=\"RJG-IOS03\" to=\"g1#k1@group.orbalt.test\">"
            "<query xmlns=\"refusejoin\"><item jid=\"bob_c1#k1@orbalt.test\"/>"
            "<refusereason>no</refusereason></query></iq>" },
        Golden { "CreateGroupForm",
            [] {
                // The mixed list is split by the invitee flag: Bob and Dan stay members in list
                // order and Carol moves to the invitees. The last argument leaves no trace in the
                // result. What comes back is the bare form element, with no iq around it.
                return XmlMessage::createCreateGroupXmlWithPersonal(*NRIMPersonal::shareInstance(),
                    { user("bob_c1", ""), user("carol_c1", "Carol", true), user("dan_c1", "Dan") },
                    "G", "ignored");
            },
            "<x xmlns=\"jabber:x:data\" type=\"submit\">"
            "<field var=\"roomName\" type=\"text-single\"><value>G</value></field>"
            "<field var=\"appkey\" type=\"text-single\"><value>k1</value></field>"
            "<field var=\"owner\" type=\"jid-multi\"><value>alice_c1#k1@orbalt.test/Alice</value>"
            "</field><field var=\"members\" type=\"jid-multi\">"
            "<value>bob_c1#k1@orbalt.test/bob_c1</value><value>dan_c1#k1@orbalt.test/Dan</value>"
            "</field><field var=\"invitees\" type=\"jid-multi\">"
            "<value>carol_c1#k1@orbalt.test/Carol</value></field></x>" },
        Golden { "CreateGroupFormEmptyMembers",
            [] {
                // An empty user list still yields the members and invitees fields, written without
                // values, so the form keeps its full set of fields.
                return XmlMessage::createCreateGroupXmlWithPersonal(
                    *NRIMPersonal::shareInstance(), {}, "G", "");
            },
            "<x xmlns=\"jabber:x:data\" type=\"submit\">"
            "<field var=\"roomName\" type=\"text-single\"><value>G</value></field>"
            "<field var=\"appkey\" type=\"text-single\"><value>k1</value></field>"
            "<field var=\"owner\" type=\"jid-multi\"><value>alice_c1#k1@orbalt.test/Alice</value>"
            "</field><field var=\"members\" type=\"jid-multi\"/>"
            "<field var=\"invitees\" type=\"jid-multi\"/></x>" }),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the tests that need more than one check or look at side effects, on the same fixture as
// the table.
class XmlMessageTest : public ImFixture { };

// The file builder may write to the record it is given: a group message gets a prefixed id, and
// the model has to end up with the id that was put in the stanza.
TEST_F(XmlMessageTest, GroupFileMessageTakesAndKeepsThePrefixedId)
{
    for (std::int64_t chatType : { 0, 1 }) {
        // Adds the chat type to a failure message, since both passes run the same checks.
        SCOPED_TRACE(chatType);
        // A new record per pass keeps an id changed in one pass from reaching the other.
        auto m = record(chatType);
        m->fileModel = std::make_shared<FileModel>();
        XmlElement e = XmlMessage::createFileXmlWithmessageModel(m, kGroup, {});
        // For chatType 1, M1 turns into "iosroomupdatM1"; for 0 it stays M1.
        std::string expected = chatType == 1 ? "iosroomupdatM1" : "M1";
        EXPECT_EQ(e.attribute("id"), expected);
        // If the model kept the old id, a receipt or reply naming the sent id could not be matched
        // to this record.
        EXPECT_EQ(m->messageID, expected);
    }
}

// An address that cannot be parsed must not stop the message from being built; the stanza simply
// has no recipient.
TEST_F(XmlMessageTest, UnpreparableAddressLeavesNoRecipient)
{
    // With a second @, the part after the first one, "b@c", is not a valid domain.
    XmlElement e = XmlMessage::createTextXmlWithmessageModel(record(0), "a@b@c/d", {});
    // Checks for the attribute's absence, because an empty `to` would be a different stanza.
    EXPECT_FALSE(e.hasAttribute("to"));
}

// The record has no picture payload at all, which the builder has to tolerate. It still writes the
// extension, with "(null)" for the name and fileType 1, the value also given to a name not
// recognised as a gif.
TEST_F(XmlMessageTest, PicturesWithoutPayloadWriteNullFields)
{
    XmlElement e = XmlMessage::createImageXmlWithmessageModel(record(0), kPeer, {});
    const XmlElement* ext = e.child("x", "jabber:x:fileMessageExtention");
    // Ends the test here if the extension is missing, since the next lines dereference the
    // pointer.
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->childText("fileName"), "(null)");
    EXPECT_EQ(ext->childText("fileType"), "1");
}

// Log text is produced by a separate function, so the stanza that is sent keeps its real
// passwords. Both the password change and the registration carry one, under different element
// names.
TEST_F(XmlMessageTest, LogTextMasksPasswords)
{
    std::string text
        = stanzaForLog(XmlMessage::createAlterPasswordXmlFromOldPassword("old1", "new2"));
    EXPECT_EQ(text.find("old1"), std::string::npos) << text;
    EXPECT_EQ(text.find("new2"), std::string::npos) << text;
    std::string reg = stanzaForLog(
        XmlMessage::createRegisterXmlWithPersonal(*NRIMPersonal::shareInstance(), false));
    EXPECT_EQ(reg.find("pw-secret"), std::string::npos) << reg;
    // The user name must remain readable. Without this check, a function that returned an empty
    // text would pass as well.
    EXPECT_NE(reg.find("alice_c1"), std::string::npos) << reg;
}

// Goes through the real logging call, to show that logStanza applies the masking itself and does
// not rely on its callers.
TEST_F(XmlMessageTest, LoggedStanzasAreMasked)
{
    std::vector<std::string> lines;
    // Level and sink are global to the process, so the earlier level is kept for restoring.
    foundation::LogLevel before = foundation::logLevel();
    // Lowers the threshold so that the line written by logStanza reaches the sink.
    foundation::setLogLevel(foundation::LogLevel::Debug);
    // The sink holds a reference to the local vector and copies the text, because a string_view
    // need not outlive the call.
    foundation::setLogSink([&lines](foundation::LogLevel, std::string_view, std::string_view m) {
        lines.emplace_back(m);
    });
    logStanza("sent", XmlMessage::createAlterPasswordXmlFromOldPassword("old1", "new2"));
    // Undone before the checks: a failing ASSERT_EQ returns from the test at once, which would
    // leave a sink that refers to a destroyed vector.
    foundation::setLogSink(nullptr);
    foundation::setLogLevel(before);
    // Guards the indexing below and also shows that a stanza makes exactly one log line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("old1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sent: <iq"), std::string::npos) << lines[0];
}

// This picture builder follows rules of its own: unset fields are written as "-1" and not
// "(null)", fileType comes last, and the group is passed as the short id "g1" and expanded to the
// full address.
TEST_F(XmlMessageTest, OlderGroupPictureForm)
{
    ImageModel image;
    image.imgeName = "p.gif";
    auto m = record(1);
    XmlElement e = XmlMessage::ImageMsgWithModel(image, *m, "g1");
    // The thread is written back into the image model but does not appear in the group stanza, so
    // the model is the one place to observe it.
    EXPECT_EQ(image.thread, "UUID-1");
    EXPECT_EQ(e.xmlString(),
        "<message type=\"groupchat\" to=\"g1#k1@group.orbalt.test\" id=\"M1\">"
        "<body>file msg</body><x xmlns=\"jabber:x:fileMessageExtention\">"
        "<fileName>p.gif</fileName><original_link>-1</original_link>"
        "<middle_link>-1</middle_link><small_link>-1</small_link>"
        "<fileLength>-1</fileLength><width>-1</width><height>-1</height>"
        "<fileType>-1</fileType></x></message>");
}

// The size is encoded in the name between underscores: in "img_640_480|x.png" the width is the
// second part and the height the third, cut at the bar. The last check covers a name with no bar,
// where the height runs to the end.
TEST_F(XmlMessageTest, ImageSizeHelpersReadTheEncodedName)
{
    EXPECT_EQ(XmlMessage::queryImageWidth("img_640_480|x.png"), "640");
    EXPECT_EQ(XmlMessage::queryImageHeight("img_640_480|x.png"), "480");
    EXPECT_EQ(XmlMessage::queryImageHeight("img_640_480"), "480");
}

}  // namespace
