// The process-wide registry that hands every store of one user and corp the same JTDBHelper on
// UserCache.db in their cache folder, so that they share one connection and one lock. Entries
// live for the life of the process; a helper whose file has gone (the cache was cleared) is
// replaced by a fresh one on the next request. Thread-safe: one mutex guards the registry.
#pragma once

#include "app/storage/JTDBHelper.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class JTDBSource {
public:
    JTDBSource() = delete;  // class methods only

    // "DBSet.<user>-<corp>"; nullopt unless both ids are non-empty.
    [[nodiscard]] static std::optional<std::string> key4DBHelperWithUserID(
        std::string_view userID, std::string_view corpID);
    // The shared helper; nullptr when an id is empty or not a valid folder name.
    [[nodiscard]] static std::shared_ptr<JTDBHelper> dbHelperWithUserID(
        std::string_view userID, std::string_view corpID);
    // Drops the entry of that user and corp; true (also when there was none).
    static bool removeHelperWithUserID(std::string_view userID, std::string_view corpID);
};
