// A conversation record of the older store (IM_Session.db): the whole conversation, messages
// included, as one keyed archive of class "JTSessionInfo2". Nothing in this version makes new
// ones; the older store reads them for the chat-record search.
#pragma once

#include "app/api/JTDataObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTSessionInfo;
class MessageModel;
class RoomInfoModel;

class JTSessionInfo2 : public JTDataObject {
public:
    // Declares the class (and the IM records inside it) to the model registry; safe to call
    // again. Call before the first unarchive.
    static void registerModel();

    // A conversation of the current kind with every field this record has; the fields it
    // lacks (draft mentions, cleared flag, avatar times) stay empty. The message list and the
    // room record are shared, not copied.
    [[nodiscard]] std::shared_ptr<JTSessionInfo> sessionInfo() const;

    // Archive keys are these names with a leading underscore, in this order.
    std::int64_t limitCount = 0;
    bool isLoading = false;  // always false in an archive
    bool isTmp = false;
    bool isTop = false;
    bool isSilence = false;
    std::string sessionID;
    std::int64_t sessionType = 0;  // JTSessionType
    std::string sessionName;
    std::string sessionDetailText;
    std::string sessionDraftText;
    std::string iconUrl;
    std::string contacterID;
    std::string buddyID;
    std::shared_ptr<RoomInfoModel> roomInfoModel;
    std::int64_t isInAddressBook = 0;
    std::int64_t timeStampShow = 0;  // seconds since 1970
    std::int64_t timeStampSort = 0;
    std::int64_t unReadCount = 0;
    std::vector<std::shared_ptr<MessageModel>> messageArray;  // oldest first
    std::int64_t msgCurrentIndex = 0;
};
