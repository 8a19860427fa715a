// What each sender of the older interface puts on the wire, as the IM stand-in received it,
// compared as an XML tree with child order: one table of cases per sender. Fresh ids come from
// a fixed source ("uuid-1", "uuid-2", ...), restarted before each send.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace legacytest;

struct StanzaCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within its
    // table and made of letters and digits.
    const char* name;
    // Makes the files and the call; returns the id the stanza goes out under.
    std::function<std::string(class LegacyStanzaTest&)> send;
    // The stanza as XML, with {PEER} (user address), {PEER_BARE}, {ROOM} (conference address),
    // {GROUP} (group service address) and {DOMAIN}; "*" stands for any text.
    std::string expected;
};

// The cases are plain lambdas outside the class, so they reach the fixture through the public
// methods here.
class LegacyStanzaTest : public LegacyTest, public testing::WithParamInterface<StanzaCase> {
public:
    std::string file(const std::string& name, std::size_t bytes)
    {
        return LegacyTest::file(name, bytes);
    }
    // A GIF header of 40 x 30 pixels and padding.
    std::string gif(const std::string& name)
    {
        std::string data = "GIF89a";
        // Width and height are 16-bit values with the low byte first, so 40, 0 means 40 and 30, 0
        // means 30. The braces build the string from single characters, which keeps the zero bytes
        // that a C string would end at.
        data += std::string { 40, 0, 30, 0 };
        // Ten bytes are header and the other 290 are filler. The total is the 300 that the GIF
        // cases expect as fileLength.
        data.resize(300, 'x');
        auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << data;
        return path.string();
    }
    std::shared_ptr<MessageModel> to(const std::string& who, const std::string& id)
    {
        // Any name other than "peer" means the group. The text holds all three characters that
        // need escaping, and kBody is the same text in its escaped form.
        auto m = message(who == "peer" ? peer_ : group_, "hi <&> " + std::string(8, 'x'));
        // A known id lets the stanza be found on the server and written out literally in the
        // expected XML.
        m->messageID = id;
        return m;
    }
    Legacy& legacy() { return *legacy_; }
    std::string peer() const { return peer_; }
    std::string group() const { return group_; }

    std::string filled(std::string text) const
    {
        // The closing brace is part of each key, so {PEER} does not match the beginning of
        // {PEER_BARE} and the order of the pairs does not matter.
        const std::pair<std::string, std::string> keys[] = { { "{PEER}", peerAddress() },
            { "{PEER_BARE}", peer_ + "#" + kKey + "@orbalt.test" }, { "{ROOM}", roomAddress() },
            { "{GROUP}", group_ + "#" + kKey + "@group.orbalt.test" },
            { "{DOMAIN}", "orbalt.test" } };
        // Each search starts again from the front after a replacement, so a value must never
        // contain its own key or the loop would not end.
        for (const auto& [key, value] : keys)
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        return text;
    }
};

TEST_P(LegacyStanzaTest, GoesOutInItsOwnShape)
{
    const StanzaCase& c = GetParam();
    loggedIn();
    // The blind-copy peer; made by the first case that runs.
    (void)server().addUser({ "b1#" + std::string(kKey), kPassword, "b1", "", "" });
    // Everything received during the login is dropped, so the check sees only what the case itself
    // sends.
    server().clearReceived();
    // Installed after the login, so the login uses up none of the numbers. The counter sits behind
    // a shared pointer, so copies of the function go on counting together, and each case begins at
    // "uuid-1".
    XmlMessage::setRandomIdSourceForTesting(
        [n = std::make_shared<int>(0)] { return "uuid-" + std::to_string(++*n); });
    // The case returns the id because it is not always the one in the record: some senders add a
    // prefix, and uploads without a record take a fresh one.
    const std::string id = c.send(*this);
    ASSERT_NO_FATAL_FAILURE(expectStanza(id, filled(c.expected)));
}

// Begins with a space because it is placed directly after "<message".
const std::string kClient = R"( xmlns="jabber:client")";
const std::string kReq = R"(<request xmlns="urn:xmpp:receipts"/>)";
// Chat texts, cards and locations ask for receipts with this typed form, while files, pictures,
// videos and voice use the plain one. Forwarded texts and cards use the plain one as well.
const std::string kTypedReq = R"(<request xmlns="urn:xmpp:receipts" type="arrive|read"/>)";
// Only the opening tag. Each case adds the children and closes it with "</x>".
const std::string kX = R"(<x xmlns="jabber:x:fileMessageExtention">)";
const std::string kBody = "<body>hi &lt;&amp;&gt; xxxxxxxx</body>";

std::vector<StanzaCase> textCases()
{
    return {
        { "Text",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-text");
                // The field becomes an attribute of the message element itself. Cases that leave
                // it empty expect no such attribute at all.
                m->attribute = "attr";
                t.legacy().sendmessages(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-text" attribute="attr">)"
                + "<thread>uuid-1</thread>" + kTypedReq + kBody + "</message>" },
        { "TextWithBlindCopies",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-bcc");
                std::string upper = t.peer();
                // The cast to unsigned char is needed because toupper is undefined for negative
                // values.
                for (auto& ch : upper)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                // Three names give two addresses: "B1" differs from "b1" only in case and is
                // dropped, and the upper-case peer comes out under its usual address. With blind
                // copies the message itself is addressed to the domain and not to the peer.
                m->bcc = nameList({ "b1", upper, "B1" });
                t.legacy().sendmessages(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{DOMAIN}" id="m-bcc">)"
                + R"(<addresses xmlns="http://jabber.org/protocol/address">)"
                + R"(<address type="bcc" jid="b1#appk@orbalt.test/Smack"/>)"
                + R"(<address type="bcc" jid="{PEER}"/></addresses>)" + "<thread>uuid-1</thread>"
                + kTypedReq + kBody + "</message>" },
        { "GroupText",
            [](LegacyStanzaTest& t) {
                // A group text carries neither a thread nor a receipt request, but it does keep
                // the attribute.
                auto m = t.to("group", "m-group");
                m->attribute = "attr";
                t.legacy().sendGroupMessage(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-group" attribute="attr">)"
                + kBody + "</message>" },
        { "Card",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-card");
                // The record's text is not sent. A card has the fixed body "rich textmsg", and its
                // content goes into the x element. The summary is left unset and must still appear
                // as an empty element.
                m->title = "T";
                m->iconUrl = "i";
                m->website = "w";
                t.legacy().sendCard(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-card">)"
                + "<thread>uuid-1</thread>" + kTypedReq + "<body>rich textmsg</body>" + kX
                + "<fileType>13</fileType><title>T</title><summary/><iconUrl>i</iconUrl>"
                + "<webSite>w</webSite></x></message>" },
        { "GroupCard",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-gcard");
                // Here the icon is unset as well and also goes out as an empty element. As with
                // group texts, there is no thread and no receipt request.
                m->title = "T";
                m->website = "w";
                t.legacy().sendGroupCard(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-gcard">)"
                + "<body>rich textmsg</body>" + kX
                + "<fileType>13</fileType><title>T</title><summary/><iconUrl/>"
                + "<webSite>w</webSite></x></message>" },
        { "SmsKind",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-sms");
                t.legacy().sendmessagesUserName(m, nullptr, nullptr);
                // The prefix is added only on the wire. The record still holds "m-sms" after the
                // call, which gives "ma176-10m-sms" here.
                return "ma176-10" + m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="ma176-10m-sms">)"
                + R"(<message-biz xmlns="sms"/>)" + kBody + "</message>" },
        { "AtOneName",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-at1");
                // A single name is written without a semicolon. The next case shows that two names
                // each get one.
                m->atUserNameList = nameList({ "a" });
                t.legacy().sendAtMessages(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-at1">)"
                + R"(<x xmlns="http://jabber.org/protocol/muc#notsilence"/>)" + kBody
                + R"(<x xmlns="jabber:x:atMessageExtention"><names>a</names></x></message>)" },
        { "AtTwoNames",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-at2");
                // The result is "a;b;", with a semicolon after the last name too. The notsilence
                // element comes before the body and the names after it, and the comparison checks
                // that order.
                m->atUserNameList = nameList({ "a", "b" });
                t.legacy().sendAtMessages(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-at2">)"
                + R"(<x xmlns="http://jabber.org/protocol/muc#notsilence"/>)" + kBody
                + R"(<x xmlns="jabber:x:atMessageExtention"><names>a;b;</names></x></message>)" },
    };
}

// The prefix keeps this table's tests apart from the other two, so all three can drive the same
// test body and reuse case names such as "Text" or "GroupVoice".
INSTANTIATE_TEST_SUITE_P(Text, LegacyStanzaTest, testing::ValuesIn(textCases()),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<StanzaCase> mediaCases()
{
    return {
        { "File",
            [](LegacyStanzaTest& t) {
                // This sender takes a path and no record, so the message id has to come from the
                // id source. The thread shows the same "uuid-1", which means the id was drawn once
                // and used for both.
                t.legacy().uploadFilesPath(
                    t.file("doc.txt", 2345), t.peer(), std::nullopt, {}, nullptr, nullptr, nullptr);
                return std::string("uuid-1");
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="uuid-1">)"
                + "<body>file msg</body><thread>uuid-1</thread>" + kX
                + "<fileType>6</fileType><original_link>*/original/doc.txt</original_link>"
                + "<fileName>doc.txt</fileName><fileSize>2345</fileSize></x>" + kReq
                + "</message>" },
        { "GroupFile",
            [](LegacyStanzaTest& t) {
                // The size is sent in plain bytes, so 1048576 appears in full. In contrast to the
                // chat form, the thread sits inside the x element just before the size, and the
                // address is that of the group service instead of the conference.
                t.legacy().uploadFilesPath(t.file("doc.txt", 1048576), t.group(),
                    std::string("attr"), nullptr, nullptr, nullptr);
                // The message id has the prefix, while the thread inside the x element keeps the
                // bare "uuid-1".
                return std::string("iosroomupdatuuid-1");
            },
            "<message" + kClient
                + R"( type="groupchat" to="{GROUP}" id="iosroomupdatuuid-1" attribute="attr">)"
                + "<body>file msg</body>" + kX
                + "<fileType>6</fileType><original_link>*/original/doc.txt</original_link>"
                + "<fileName>doc.txt</fileName><thread>uuid-1</thread>"
                + "<fileSize>1048576</fileSize></x></message>" },
        { "Picture",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-pic");
                m->imageChatData = std::make_shared<ChatImageDataModel>();
                // One upload yields three links with the same file name under original, middle and
                // small. The thread is "uuid-2", so one fresh id has already been drawn before it.
                m->imageChatData->imagePath = t.file("pic.png", 1000);
                t.legacy().sendImage(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-pic">)"
                + "<body>file msg</body><thread>uuid-2</thread>" + kX
                + "<fileName>pic.png</fileName><fileType>1</fileType>"
                + "<original_link>*/original/pic.png</original_link>"
                + "<middle_link>*/middle/pic.png</middle_link>"
                + "<small_link>*/small/pic.png</small_link><fileLength>1000</fileLength>"
                + "<width>40</width><height>30</height></x>" + kReq + "</message>" },
        { "GroupGifPicture",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-gif");
                m->imageChatData = std::make_shared<ChatImageDataModel>();
                // A lower-case .gif changes two things: fileType is -1 instead of 1, and an
                // imagepath element with the bare file name is added. Width and height match the
                // 40 and 30 written into the header.
                m->imageChatData->imagePath = t.gif("anim.gif");
                t.legacy().sendGroupImage(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-gif">)"
                + "<body>file msg</body>" + kX
                + "<fileName>anim.gif</fileName><fileType>-1</fileType>"
                + "<original_link>*</original_link><middle_link>*</middle_link>"
                + "<small_link>*</small_link><fileLength>300</fileLength>"
                + "<width>40</width><height>30</height><imagepath>anim.gif</imagepath></x>"
                + "</message>" },
        { "UpperCaseGifIsAPicture",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-GIF");
                m->imageChatData = std::make_shared<ChatImageDataModel>();
                // The content is the same as in the case before, but the extension is in capitals.
                // It goes out as an ordinary picture, with fileType 1 and no imagepath, so the
                // extension is compared with regard to case.
                m->imageChatData->imagePath = t.gif("ANIM.GIF");
                t.legacy().sendImage(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-GIF">)"
                + "<body>file msg</body><thread>*</thread>" + kX
                + "<fileName>ANIM.GIF</fileName><fileType>1</fileType>"
                + "<original_link>*</original_link><middle_link>*</middle_link>"
                + "<small_link>*</small_link><fileLength>300</fileLength>"
                + "<width>40</width><height>30</height></x>" + kReq + "</message>" },
        { "Video",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-video");
                m->chatVideoModel = std::make_shared<ChatVideoModel>();
                // Before the send this field holds the local path of the clip. The stanza must
                // carry the uploaded link instead.
                m->chatVideoModel->videoDowloadUrl = t.file("clip.mp4", 700);
                // The still image does not show in the stanza: middle_link ends in clip.mp4, and
                // fileLength is the clip's 700 bytes and not the image's 100.
                m->chatVideoModel->videoImageLink = t.file("clip.png", 100);
                t.legacy().sendVideo(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-video">)"
                + "<body>file msg</body><thread>uuid-1</thread>" + kX
                + "<fileName>clip.mp4</fileName><fileType>4</fileType>"
                + "<original_link>*/original/clip.mp4</original_link>"
                + "<middle_link>*/middle/clip.mp4</middle_link><duration>*</duration>"
                + "<fileLength>700</fileLength><width>*</width><height>*</height></x>" + kReq
                + "</message>" },
        { "GroupVideo",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-gvideo");
                m->chatVideoModel = std::make_shared<ChatVideoModel>();
                // No still image is set here, and middle_link must be present all the same. Its
                // value, like the duration and the dimensions, is left open.
                m->chatVideoModel->videoDowloadUrl = t.file("clip.mp4", 700);
                t.legacy().sendGroupVideo(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-gvideo">)"
                + "<body>file msg</body>" + kX
                + "<fileName>clip.mp4</fileName><fileType>4</fileType>"
                + "<original_link>*</original_link><middle_link>*</middle_link>"
                + "<duration>*</duration><fileLength>700</fileLength><width>*</width>"
                + "<height>*</height></x></message>" },
        { "Location",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-loc");
                m->locationDataModel = std::make_shared<LocationDataModel>();
                m->locationDataModel->imagePath = t.file("map.png", 300);
                // Both fields start out with the local path. In the chat form both must go out as
                // the uploaded link, below original/real.
                m->locationDataModel->original_link = m->locationDataModel->imagePath;
                // A location goes to the address without a resource, {PEER_BARE}, unlike the other
                // chat cases. Its fileName is the fixed "location_jietu" and not the name of the
                // picture.
                m->locationDataModel->latitude = "31.2";
                m->locationDataModel->longitude = "121.5";
                m->locationDataModel->location_desc = "here";
                t.legacy().sendLocation(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER_BARE}" id="m-loc">)"
                + "<body>location msg</body><thread>uuid-1</thread>" + kX
                + "<fileName>location_jietu</fileName><fileType>10</fileType>"
                + "<original_link>*/original/real/map.png</original_link>"
                + "<fileLength>300</fileLength><width>40</width><height>30</height>"
                + "<latitude>31.2</latitude><longitude>121.5</longitude>"
                + "<location_desc>here</location_desc>"
                + "<imagePath>*/original/real/map.png</imagePath></x>" + kTypedReq + "</message>" },
        { "GroupLocationNamesNoLocalPath",
            [](LegacyStanzaTest& t) {
                auto m = t.to("group", "m-gloc");
                m->locationDataModel = std::make_shared<LocationDataModel>();
                m->locationDataModel->imagePath = t.file("map.png", 300);
                // The group form differs in the last element: imagePath holds just "map.png", so
                // neither the link nor the folder on the device is sent there. It also keeps a
                // thread and the typed receipt request, which the other group media cases lack.
                m->locationDataModel->original_link = m->locationDataModel->imagePath;
                // The coordinates are strings and must arrive exactly as given, including the
                // minus sign and the limit value 180.
                m->locationDataModel->latitude = "-31";
                m->locationDataModel->longitude = "180";
                m->locationDataModel->location_desc = "there";
                t.legacy().sendGroupLocation(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-gloc">)"
                + "<body>location msg</body><thread>uuid-2</thread>" + kX
                + "<fileName>location_jietu</fileName><fileType>10</fileType>"
                + "<original_link>*/original/real/map.png</original_link>"
                + "<fileLength>300</fileLength><width>40</width><height>30</height>"
                + "<latitude>-31</latitude><longitude>180</longitude>"
                + "<location_desc>there</location_desc><imagePath>map.png</imagePath></x>"
                + kTypedReq + "</message>" },
        { "Voice",
            [](LegacyStanzaTest& t) {
                auto m = t.to("peer", "m-voice");
                m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                // The file has 500 bytes, but a voice stanza carries no length, only the duration
                // from the record. Here fileType comes first and the name after the link, a
                // different order from pictures and videos.
                m->chatVoiceData->voicePath = t.file("rec.amr", 500);
                m->chatVoiceData->duration = "7";
                t.legacy().sendVoice(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="chat" to="{PEER}" id="m-voice">)"
                + "<body>file msg</body><thread>uuid-2</thread>" + kX
                + "<fileType>2</fileType><original_link>*/original/rec.amr</original_link>"
                + "<fileName>rec.amr</fileName><duration>7</duration></x>" + kReq + "</message>" },
        { "GroupVoice",
            [](LegacyStanzaTest& t) {
                // Without the thread and the receipt request the x element is the same as in the
                // chat form. A forwarded group voice does carry a thread, so the two shapes are
                // not interchangeable.
                auto m = t.to("group", "m-gvoice");
                m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
                m->chatVoiceData->voicePath = t.file("rec.amr", 500);
                m->chatVoiceData->duration = "7";
                t.legacy().sendGroupVoice(m, nullptr, nullptr);
                return m->messageID;
            },
            "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="m-gvoice">)"
                + "<body>file msg</body>" + kX
                + "<fileType>2</fileType><original_link>*</original_link>"
                + "<fileName>rec.amr</fileName><duration>7</duration></x></message>" },
    };
}

INSTANTIATE_TEST_SUITE_P(Media, LegacyStanzaTest, testing::ValuesIn(mediaCases()),
    [](const auto& info) { return std::string(info.param.name); });

// Forwards: every kind under a new id, with the links the payload holds.
std::shared_ptr<MessageModel> record(std::int64_t fileType)
{
    // Every payload is filled in, whatever the type. The type alone decides which one is sent, so
    // a forward that reads the wrong payload produces values that do not match.
    auto m = std::make_shared<MessageModel>();
    // No forward may go out under this id. forward() checks that it has been replaced.
    m->messageID = "old";
    m->fileType = fileType;
    m->msg = "fw";
    m->attribute = "attr";
    m->title = "T";
    m->website = "w";
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    auto& i = *m->imageChatData;
    // The links stand for files that are already uploaded. The expected stanzas repeat them
    // unchanged, so a forward sends what the record holds and does not upload anything anew.
    i.originalLink = "http://f/o.gif";
    i.middleLink = "http://f/m.gif";
    i.smallLink = "http://f/s.GIF";
    i.imageName = "a.gif";
    // The image's width and height stay unset, which is why the forwarded picture expects both as
    // empty elements.
    i.fileLength = "12";
    m->chatVideoModel = std::make_shared<ChatVideoModel>();
    auto& v = *m->chatVideoModel;
    v.videoDowloadUrl = "http://f/v.mp4";
    v.videoName = "v.mp4";
    v.videoImageLink = "http://f/v.jpg";
    // This value is sent as the duration, and the one below as fileLength.
    v.videoPlyaTime = "3";
    v.videoLenth = "99";
    m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
    m->chatVoiceData->voiceUrl = "http://f/r.amr";
    m->chatVoiceData->voiceName = "r.amr";
    m->chatVoiceData->duration = "6";
    m->locationDataModel = std::make_shared<LocationDataModel>();
    auto& l = *m->locationDataModel;
    l.original_link = "http://f/original/real/map.PNG";
    l.latitude = "1.5";
    l.longitude = "2.5";
    l.fileLength = "77";
    l.width = "40";
    l.height = "30";
    l.location_desc = "d";
    m->fileModel = std::make_shared<FileModel>();
    m->fileModel->size = "5";
    m->fileModel->orignal_link = "http://f/d.txt";
    m->fileModel->fileName = "d.txt";
    return m;
}

StanzaCase forward(const char* name, std::int64_t fileType, std::int64_t chatType,
    std::string expected, std::string id = "uuid-1")
{
    // Builds one table entry that forwards a fresh record. Chat type 0 goes to the peer and any
    // other value to the group. Only the id is captured besides the two types, since the stanza is
    // looked up under the id the case expects, not under whatever the record ends up with.
    return { name,
        [fileType, chatType, id](LegacyStanzaTest& t) {
            auto m = record(fileType);
            t.legacy().sendmessageChatType(chatType, chatType ? t.group() : t.peer(), m, nullptr);
            // Checked right after the call, so the record must have its new id before
            // sendmessageChatType returns. A receipt names the wire id, and for a group file that
            // includes the prefix.
            EXPECT_EQ(m->messageID, id) << "the record waits under the wire id";
            return id;
        },
        std::move(expected) };
}

std::vector<StanzaCase> forwardCases()
{
    // The common opening of the chat forwards includes the attribute, so each case that starts
    // with it also checks that the attribute is passed on.
    const std::string chat
        = "<message" + kClient + R"( type="chat" to="{PEER}" id="uuid-1" attribute="attr">)";
    // The group text and the group file do not use this opening: the text drops the attribute, and
    // the file has a prefixed id.
    const std::string group
        = "<message" + kClient + R"( type="groupchat" to="{ROOM}" id="uuid-1" attribute="attr">)";
    // Several shapes differ from a direct send. The SMS kind has no "ma176-10" prefix, text and
    // card use the plain receipt request, and a group file goes to the conference address instead
    // of the group service. The picture gets fileType -1 for its .gif but no imagepath, and the
    // location has no imagePath either.
    return {
        forward(
            "Text", 0, 0, chat + "<thread>uuid-1</thread>" + kReq + "<body>fw</body></message>"),
        forward("GroupTextHasNoAttribute", 0, 1,
            "<message" + kClient
                + R"( type="groupchat" to="{ROOM}" id="uuid-1"><body>fw</body></message>)"),
        forward("Card", 13, 0,
            chat + "<thread>uuid-1</thread>" + kReq + "<body>rich textmsg</body>" + kX
                + "<fileType>13</fileType><title>T</title><summary/><iconUrl/>"
                + "<webSite>w</webSite></x></message>"),
        forward("SmsKindCarriesThePlainText", 8, 0,
            chat + R"(<message-biz xmlns="sms"/><body>fw</body></message>)"),
        forward("GroupPicture", 1, 1,
            group + "<body>file msg</body>" + kX
                + "<fileName>a.gif</fileName><fileType>-1</fileType>"
                + "<original_link>http://f/o.gif</original_link>"
                + "<middle_link>http://f/m.gif</middle_link>"
                + "<small_link>http://f/s.GIF</small_link><fileLength>12</fileLength>"
                + "<width/><height/></x></message>"),
        forward("Video", 4, 0,
            chat + "<body>file msg</body><thread>uuid-1</thread>" + kX
                + "<fileName>v.mp4</fileName><fileType>4</fileType>"
                + "<original_link>http://f/v.mp4</original_link>"
                + "<middle_link>http://f/v.jpg</middle_link><duration>3</duration>"
                + "<fileLength>99</fileLength><width/><height/></x>" + kReq + "</message>"),
        forward("GroupVoice", 2, 1,
            group + "<body>file msg</body><thread>uuid-1</thread>" + kX
                + "<fileType>2</fileType><original_link>http://f/r.amr</original_link>"
                + "<fileName>r.amr</fileName><duration>6</duration></x></message>"),
        forward("Location", 10, 0,
            chat + "<body>location msg</body><thread>uuid-1</thread>" + kX
                + "<fileName>location_jietu</fileName><fileType>10</fileType>"
                + "<original_link>http://f/original/real/map.PNG</original_link>"
                + "<fileLength>77</fileLength><width>40</width><height>30</height>"
                + "<latitude>1.5</latitude><longitude>2.5</longitude>"
                + "<location_desc>d</location_desc></x>" + kTypedReq + "</message>"),
        forward("File", 6, 0,
            chat + "<body>file msg</body><thread>uuid-1</thread>" + kX
                + "<fileType>6</fileType><original_link>http://f/d.txt</original_link>"
                + "<fileName>d.txt</fileName><fileSize>5</fileSize></x>" + kReq + "</message>"),
        forward("GroupFileWaitsUnderItsWireId", 6, 1,
            "<message" + kClient
                + R"( type="groupchat" to="{ROOM}" id="iosroomupdatuuid-1" attribute="attr">)"
                + "<body>file msg</body>" + kX
                + "<fileType>6</fileType><original_link>http://f/d.txt</original_link>"
                + "<fileName>d.txt</fileName><thread>uuid-1</thread><fileSize>5</fileSize></x>"
                + "</message>",
            "iosroomupdatuuid-1"),
    };
}

INSTANTIATE_TEST_SUITE_P(Forward, LegacyStanzaTest, testing::ValuesIn(forwardCases()),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
