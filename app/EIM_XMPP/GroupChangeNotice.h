// Group notices for the history: a group-change event turned into a text message told from
// the signed-in user's side ("你" for the user's own part), marked by hint "群提示".
#pragma once

#include <memory>

class MessageModel;
class RoomInfoModel;

namespace GroupChangeNotice {

// The notice of `event`, or nullptr for a groupType outside 0 to 17. Empty nicknames in the
// event are replaced by their user names as they are used.
[[nodiscard]] std::shared_ptr<MessageModel> handleGroupChangeInfo(RoomInfoModel& event);

}  // namespace GroupChangeNotice
