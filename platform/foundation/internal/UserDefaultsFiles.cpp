// Shared file rules of the user defaults and the keychain: storable values, loading through
// KeyedArchiver, and setting damaged files aside for diagnosis.
#include "platform/foundation/internal/UserDefaultsFiles.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace foundation::internal {
namespace {

// Decides which values may be stored, loads a store's dictionary from its file, and moves damaged
// files out of the way. loadStoreFile() reads the bytes, unarchives them and hands anything that
// does not yield a dictionary to setAsideCorruptFile(), which renames the file so that its path is
// free again. A storable value holds no absent or object kinds at any level and nests no deeper
// than kMaxStoredDepth, with the root at depth 0.
bool isStorableAt(const Value& value, int depth)
{
    if (depth > kMaxStoredDepth)
        return false;
    switch (value.kind()) {
    case ValueKind::Absent:
    case ValueKind::Object:
        return false;
    case ValueKind::Array:
        for (const Value& element : value.array()) {
            if (!isStorableAt(element, depth + 1))
                return false;
        }
        return true;
    case ValueKind::Dictionary:
        for (const auto& entry : value.dictionary()) {
            if (!isStorableAt(entry.second, depth + 1))
                return false;
        }
        return true;
    default:
        return true;
    }
}

}  // namespace

bool isStorable(const Value& value)
{
    return isStorableAt(value, 0);
}

// nullopt stands for a missing, an unreadable and a damaged file alike; only a damaged one is
// renamed.
std::optional<Dictionary> loadStoreFile(
    const std::filesystem::path& file, std::string_view tag, std::string_view store)
{
    Result<Data> bytes = FileManager::defaultManager().contents(file);
    if (!bytes) {
        // A missing file is not logged as an error. Other read errors are, and they leave the file
        // where it is, since its contents may be intact.
        if (bytes.error().code != ENOENT)
            logError(tag, "cannot read " + std::string(store) + ": " + bytes.error().description());
        return std::nullopt;
    }
    std::string reason;
    std::optional<Value> decoded = KeyedArchiver::unarchive(*bytes, &reason);
    // Unarchiving can succeed with another kind of value, such as an array; this gives the log a
    // reason for that case.
    if (decoded && !decoded->isDictionary())
        reason = "not a dictionary";
    if (!decoded || !decoded->isDictionary()) {
        setAsideCorruptFile(file, tag, reason);
        return std::nullopt;
    }
    return decoded->dictionary();
}

std::optional<std::filesystem::path> setAsideCorruptFile(
    const std::filesystem::path& file, std::string_view tag, std::string_view reason)
{
    auto seconds = static_cast<long long>(Clock::shared()->now());
    std::string base = file.string() + ".corrupt-" + std::to_string(seconds);
    std::filesystem::path target = base;
    std::error_code ec;
    auto taken = [&ec](const std::filesystem::path& path) {
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    };
    // Takes the first free name: base, then base-1, up to base-999.
    for (int n = 1; taken(target) && n < 1000; ++n)
        target = base + "-" + std::to_string(n);
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        logError(tag,
            "damaged file " + file.string() + " (" + std::string(reason)
                + ") could not be set aside: " + std::generic_category().message(errno));
        return std::nullopt;
    }
    logError(tag,
        "damaged file " + file.string() + " (" + std::string(reason) + ") set aside as "
            + target.string() + "; starting empty");
    return target;
}

}  // namespace foundation::internal
