// A request for a page of stored messages, which turns itself into the history server's JSON
// body after checking its fields.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class HistoryMessageRequestModel {
public:
    // One-to-one page: to = peer + application key, from = own user name + application key.
    HistoryMessageRequestModel(std::string toJID, std::string beginGuid, std::string endGuid,
        std::int32_t limit, bool direction);
    // Group page: group = group id + application key.
    [[nodiscard]] static HistoryMessageRequestModel initWithGourpName(std::string groupName,
        std::string beginGuid, std::string endGuid, std::int32_t limit, bool direction);

    [[nodiscard]] bool isRequestGroupMessages() const { return isGroup; }
    // The JSON object for the history server, or nothing after recording the error
    // (11 no own user name, 9 no group, 10 no peer, 12 limit not above 0). The names are
    // checked as given, before the application key was appended.
    [[nodiscard]] std::optional<foundation::Value> getModelJson();
    [[nodiscard]] const NRIMError& getJsonNRIMError() const { return error_; }
    [[nodiscard]] std::int32_t getJsonErrorCode() const { return errorCode_; }

    bool includebegin = true;
    std::string group;
    std::string to;
    std::string from;
    std::string begin;
    std::string end;
    std::int32_t limit = 0;
    bool direction = false;
    bool isGroup = false;

private:
    HistoryMessageRequestModel() = default;
    std::optional<foundation::Value> fail(std::int32_t code);

    // The names before the application key was appended: an empty one fails the check even
    // though the key alone makes the address field non-empty.
    std::string ownName_;
    std::string peerName_;
    std::string groupName_;
    std::int32_t errorCode_ = 0;
    NRIMError error_;
};
