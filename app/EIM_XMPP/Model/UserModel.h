// The IM library's person record (search hits, friends, group owners and members), with the
// parsers of the IQ replies that list people.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xmpp {
class XmlElement;
}

class UserModel {
public:
    // User search reply: one record per item of the result form.
    [[nodiscard]] static std::vector<std::shared_ptr<UserModel>> parsedByUserStr(
        const xmpp::XmlElement& iq);
    // Group owner reply: the first item; nullptr without one.
    [[nodiscard]] static std::shared_ptr<UserModel> parsedByUserIq(const xmpp::XmlElement& iq);
    // Group members reply: every item in document order.
    [[nodiscard]] static std::vector<std::shared_ptr<UserModel>> parsedGroupMemberByIq(
        const xmpp::XmlElement& iq);
    // Older members form whose nick holds "<user name> <nickname>".
    [[nodiscard]] static std::vector<std::shared_ptr<UserModel>> parsedByiq(
        const xmpp::XmlElement& iq);

    std::string jid;
    std::string name;
    std::string userName;
    std::string nickName;
    bool isInvitee = false;
    std::string Email;
    std::string subscription;
    std::string phone;
    std::string password;
    std::string judge;
    std::string ask;
};

// A friend-subscription event as the presence handler reports it.
class FriendRequestModel {
public:
    std::string requeseId;
    std::string to;
    std::string frome;
    std::string status;
    std::string type;
    std::string isRead = "0";
    std::string timeStamp;
    // 0 request received, 1 accepted, 2 refused, 3 friendship removed.
    std::int32_t handleStatus = 0;
};

// Records declared for the interface; nothing in the library fills them.
class ChatListModel {
public:
    std::string toUserId, fromUserId, nikName, lastMessage, lastTime, timeStamp, lastSender;
    std::int64_t lastMessageType = 0, chatType = 0, searchNum = 0;
    std::string atNamelist, systemtitle;
    bool bIsVideoCall = false;
};

class LocationModel {
public:
    std::string latitude, longitude, location_desc;
};

class LocationImageModel {
public:
    std::string original_link, width, height, imagePath;
};

class SetMessageSoundModel {
public:
    std::string UserJid, messageRemind, voice, vibration, speak;
};
