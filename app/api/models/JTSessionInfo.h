// One conversation of the signed-in user in the current corp: its identity, the summary line of
// the conversation list, the draft, the user's flags, the group's room record and, in memory,
// the messages added to it. A record only: the conversation store and the screens that change
// it live with the conversations. Archived by field name like every server model; the mapping
// database has no rows for it, so a server dictionary fills nothing.
#pragma once

#include "app/api/JTDataObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MessageModel;
class RoomInfoModel;

enum class JTSessionType : std::int64_t {
    Single = 0,  // one to one: sessionID is the peer's IM name
    Group = 1,  // an IM room: sessionID is the room address
    System = 3,  // system messages: sessionID is the peer of the first one
    Mail = 4,  // the mail entry, "MAIL-SESSION"
};

inline constexpr const char* kMailSessionID = "MAIL-SESSION";

class JTSessionInfo : public JTDataObject {
public:
    JTSessionInfo();
    // A group conversation known only by its room address; the room record comes later.
    explicit JTSessionInfo(std::string roomAddress);

    // Constructors that need nothing but the record ------------------------------------------
    // A copy of every field (msgCurrentIndex included) sharing the source's room record; the
    // message list is copied, and the copy's failure counter and busy mark start cleared.
    [[nodiscard]] static std::shared_ptr<JTSessionInfo> createWithSession(
        const JTSessionInfo& source);
    // A group conversation of `room`, which it keeps (not a copy); id and buddy are the room's
    // roomJid, the title its name, both times now (whole seconds).
    [[nodiscard]] static std::shared_ptr<JTSessionInfo> createWithRoomInfo(
        const std::shared_ptr<RoomInfoModel>& room);
    // The mail entry, "MAIL-SESSION".
    [[nodiscard]] static std::shared_ptr<JTSessionInfo> createMailSession();

    // Declares the class to the model registry; registerJTModels() calls it.
    static void registerModel();

    [[nodiscard]] bool isGroup() const { return sessionType == std::int64_t(JTSessionType::Group); }

    bool isLoading = false;  // a room-information request is running; not stored
    std::string sessionID;
    std::int64_t sessionType = 0;  // JTSessionType
    std::string sessionName;
    std::string sessionDetailText;
    std::string sessionDraftText;
    foundation::Value sessionDraftDict;  // @-mentions of the draft: name → member id
    std::string iconUrl;
    std::string contacterID;  // one to one: the peer's contact id
    std::string buddyID;  // the peer's IM name, or the room address
    std::shared_ptr<RoomInfoModel> roomInfoModel;  // groups only
    bool isTmp = false;
    bool isTop = false;
    bool isSilence = false;
    std::int64_t isInAddressBook = 0;  // 0 not kept, 1 kept and listed, 2 kept but hidden
    std::int64_t timeStampShow = 0;  // seconds since 1970
    std::int64_t timeStampSort = 0;
    std::int64_t unReadCount = 0;
    std::int64_t sessionAvatarImageTimeStamp = 0;
    std::int64_t sessionAvatarLatestUpdateTime = 0;
    bool isClear = false;
    // The messages added in memory, oldest first.
    std::vector<std::shared_ptr<MessageModel>> messageArray;
    std::int64_t msgCurrentIndex = 0;  // the message a chat opened from a search scrolls to
    std::int64_t limitCount = 0;  // failed room-information requests of this object
};
