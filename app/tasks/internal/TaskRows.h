// What the task store's files share: the row dictionaries it writes for its records and the
// lenient integer reading of stored texts.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/storage/JTDatabase.h"

#include <cstdint>
#include <string_view>

namespace tasks::internal {

// A text read as an integer the way a string's integer value is read: leading blanks, an
// optional sign, then digits up to the first other character; 0 when there are none, and the
// 64-bit limits when the digits run past them.
[[nodiscard]] std::int64_t leadingInteger(std::string_view text);

// The task's row: all fifteen columns, absent texts empty, lastReadTime "0" when empty, the
// member list and the latest entries as pretty JSON array texts.
[[nodiscard]] foundation::Dictionary taskRow(const JTTaskInfo& task);
// The entry's row: eight columns always, localStatus and isRead only when set, so a merge
// never clears a stored sending state or read flag.
[[nodiscard]] foundation::Dictionary statusRow(const JTTaskStatusInfo& status);

}  // namespace tasks::internal
