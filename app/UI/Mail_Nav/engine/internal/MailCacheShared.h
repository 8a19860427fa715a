// What the files of JTMailCore2Database share: the statement helper, the mail tables' names,
// the kept table's rows, and the state of the connections the store hands to other threads.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mailcache {

// The headers and bodies of one folder.
[[nodiscard]] std::string mailTable(std::int64_t folderID);
// One statement with its values bound; true on success.
bool exec(JTDatabase& db, std::string_view sql, std::initializer_list<foundation::Value> args = {});

// Kept rows: the columns every read selects, in keptFromRow()'s order.
inline constexpr const char* kKeptColumns
    = "SELECT id, kind, folder, flags, messageData, replacesFolder, replacesData, keptAt, "
      "failed FROM keptTable";
[[nodiscard]] JTMailKeptMessage keptFromRow(JTDBResultSet& rows);
[[nodiscard]] foundation::Value optionalText(const std::optional<std::string>& text);
[[nodiscard]] foundation::Value replacesData(const JTMailKeptMessage& m);

}  // namespace mailcache

struct JTMailCore2Database::KeptReader::Shared {
    std::mutex lock;
    std::shared_ptr<JTDBHelper> db;  // none once the store deleted its folder
};

struct JTMailCore2Database::BodyReader::Shared {
    std::mutex lock;
    std::shared_ptr<JTDBHelper> db;  // none once the store deleted its folder
};

struct JTMailCore2Database::BodyWriter {
    std::mutex lock;
    // Keeps the file open: the log lives on while the main thread's connection opens and
    // closes, which never checkpoints (the writer does, after its writes and the main thread's).
    // None once the store deleted its folder.
    std::shared_ptr<JTDBHelper> db;
    std::shared_ptr<foundation::DispatchQueue> queue;
    std::atomic<bool> checkpointQueued { false };
    // Writes of the main thread under way: the writer lets them go first between two pieces of
    // a body, so the main thread waits for one piece at most, never a whole body.
    std::mutex mainLock;
    std::condition_variable mainDone;
    int mainWrites = 0;
    // Drops of cached bodies so far (the store's bodyDrops_): a write made before a drop and
    // run after it is of a message the UID may no longer name. Raised before the drop's own
    // statements, read by the writer inside its transaction, so one of the two comes after the
    // other whole.
    std::atomic<std::uint64_t> drops { 0 };
};
