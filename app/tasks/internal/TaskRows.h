// What the task store's files share: the row dictionaries it writes for its records, the
// lenient integer reading of stored texts, and one use of the connection for bound statements.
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

// One outermost-or-nested use of the connection: open in the constructor, close in the
// destructor (the lock is held, and must be let go, even when the file failed to open).
class ConnectionUse {
public:
    explicit ConnectionUse(JTDatabase& db)
        : db_(db)
        , ok_(db.open())
    {
    }
    ~ConnectionUse() { db_.close(); }
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    JTDatabase& db_;
    bool ok_;
};

}  // namespace tasks::internal
