// The chat table's rows measured by the bubbles drawn in them: the measuring function the
// screens hand the row-height cache (JTChatRulesRows.h). Main thread only.
#pragma once

#include "app/UI/chat/model/JTChatRulesRows.h"

#include <string>

class MessageModel;

namespace JTChatRules {

// The whole row of `message`, time row included when `showTimeStamp`.
[[nodiscard]] double rowHeight(
    const MessageModel& message, bool showTimeStamp, const RowContext& context);

// A context that measures with rowHeight.
[[nodiscard]] RowContext rowContext(
    bool isGroup, std::string sessionID, double screenWidth, double screenHeight);

}  // namespace JTChatRules
