// Feeds arbitrary stanzas to the IM library's parsers: incoming messages, offline messages,
// IQ replies that list people and groups, and group-change events. None may crash, hang or
// leak, and a parsed message keeps the record's invariants.
#include "app/EIM_XMPP/GroupChangeNotice.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "platform/xmpp/XmlElement.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Parses the input as one XML element and passes that same tree to the message, user and room
// parsers in turn, aborting when a result breaks a rule. The signed-in identity and the server
// domain are process-wide state, so they are set before the first parse; the static initialiser
// does this once, however many inputs the process runs.
void setUpOnce()
{
    static bool done = [] {
        auto me = NRIMPersonal::shareInstance();
        me->appkey = "#k1";
        me->userName = "alice_c1";
        ImAddress::setDomain("orbalt.test");
        ImAddress::setImServerHostName("orbalt.test");
        return true;
    }();
    (void)done;
}

int payloadCount(const MessageModel& m)
{
    return (m.imageChatData ? 1 : 0) + (m.chatVoiceData ? 1 : 0) + (m.chatVideoModel ? 1 : 0)
        + (m.fileModel ? 1 : 0) + (m.locationDataModel ? 1 : 0) + (m.systemMessageModel ? 1 : 0);
}

void checkMessage(const MessageModel& m)
{
    // No payload at all is allowed, but two at once would leave it unclear which one the message
    // carries.
    if (payloadCount(m) > 1)
        std::abort();
    // Compares two truths, so a notice chat type without a notice file type fails, and so does the
    // reverse.
    if ((m.chatType == MessageModel::kChatNotice) != (m.fileType == MessageModel::kNotice))
        std::abort();
    if (m.fileType == MessageModel::kNotice && !m.systemMessageModel)
        std::abort();
    // Holds one way only: a picture or GIF needs image data, but image data under another file
    // type is not rejected here.
    if ((m.fileType == MessageModel::kPicture || m.fileType == MessageModel::kGif)
        && !m.imageChatData)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUpOnce();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stanza = xmpp::XmlElement::parse(text);
    if (!stanza)
        return 0;

    if (auto m = MessageModel::parsedByMessageStr(*stanza))
        checkMessage(*m);
    // Unlike the parser above, which may decline a stanza, this one must return a result for any
    // element.
    if (!MessageModel::parseOfflineMessage(*stanza))
        std::abort();

    (void)UserModel::parsedByUserStr(*stanza);
    (void)UserModel::parsedByUserIq(*stanza);
    (void)UserModel::parsedGroupMemberByIq(*stanza);
    (void)UserModel::parsedByiq(*stanza);
    (void)RoomInfoModel::parsedByUserStr(*stanza);
    (void)RoomInfoModel::parsedByRoomDetail(*stanza);
    (void)RoomInfoModel::getRoomInfoPareMessage_old(*stanza);
    (void)RoomInfoModel::getRoomInfoPareMessage(*stanza);
    (void)RoomInfoModel::pareMessage(*stanza);

    std::vector<std::shared_ptr<RoomInfoModel>> rooms;
    if (auto event = RoomInfoModel::parsedByMessageForMoniterGroup(*stanza, &rooms)) {
        // Both ends, 0 and 17, are valid group types. Each event that passes must also yield a
        // notice below.
        if (event->groupType < 0 || event->groupType > 17)
            std::abort();
        if (!GroupChangeNotice::handleGroupChangeInfo(*event))
            std::abort();
    }
    return 0;
}
