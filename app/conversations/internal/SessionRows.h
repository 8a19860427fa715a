// The rows of sessionTable and messageTabel: their column declarations, the one upsert
// statement of each (absent values bound as NULL keep the stored column) and the mapping of
// records to bound values and of result rows back to records. No state; any thread.
#pragma once

#include "app/storage/JTDBResultSet.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JTSessionInfo;
class MessageModel;

namespace conversations::internal {

[[nodiscard]] const std::vector<std::string>& sessionColumns();
[[nodiscard]] const std::vector<std::string>& messageColumns();

// "insert … on conflict(key) do update": parameter i is column i of the upsert's column list.
[[nodiscard]] const std::string& sessionUpsertSql();
[[nodiscard]] const std::string& messageUpsertSql();
// The session upsert's insert alone: a row that exists stays as it is.
[[nodiscard]] const std::string& sessionInsertSql();

// The values of the upsert, in its column order. Absent values (an empty text, a missing
// payload, a room without members) leave the stored column alone.
[[nodiscard]] std::vector<foundation::Value> sessionRowValues(const JTSessionInfo& session);
// Positions of the room columns in sessionRowValues.
inline constexpr std::size_t kSessionMembersSlot = 5;
inline constexpr std::size_t kSessionAdminMembersSlot = 6;
inline constexpr std::size_t kSessionRoomAdminSlot = 21;
// The payload columns of a message, archived ahead of the write so the file's lock is held
// only for SQL. All NULL for a message without payloads (no archiving then).
struct MessagePayloadValues {
    foundation::Value system, voice, video, image, file;
};
[[nodiscard]] MessagePayloadValues archivePayloads(const MessageModel& message);

// Fills `row` with the values of the message upsert, in its column order, reusing the row's
// slots so a long batch makes no list per message. False (row untouched) for a message
// without messageID (it is not stored). `ownIMName` ("<user>_<corp>") decides which side of
// the message names its conversation.
[[nodiscard]] bool messageRowValues(const MessageModel& message, std::string_view ownIMName,
    const MessagePayloadValues& payloads, std::vector<foundation::Value>& row);

// Members come back as "<id>_<corp>" of the store's corp.
[[nodiscard]] std::shared_ptr<JTSessionInfo> sessionFromRow(
    const JTDBResultSet& row, std::string_view corpID);
// The columns every message query selects, in the order messageFromRow reads them by
// position ("imageChatData, chatVoiceData, ..."); reading by position spares a name search per
// column and row.
[[nodiscard]] const std::string& messageSelectColumns();
// A row of a query that selects messageSelectColumns().
[[nodiscard]] std::shared_ptr<MessageModel> messageFromRow(const JTDBResultSet& row);

}  // namespace conversations::internal
