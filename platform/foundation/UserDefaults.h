// The user defaults: small typed settings per key, kept in memory and written to
// <home>/Library/Preferences/orbalt.defaults by synchronize() as one atomic file write.
// A new instance on the same file reads what the last synchronize() wrote. A truncated or
// garbage file is logged, renamed to "<file>.corrupt-<unix time>" for diagnosis, and the
// defaults start empty. Thread-safe: every call may come from any thread.
//
// Values are the property-list kinds: bool, numbers, string, data, date, null, and arrays and
// dictionaries of those. Model objects are archived to data by the caller (KeyedArchiver)
// before they are stored; setObject() refuses an object reference and logs it.
//
// A flushed write costs milliseconds, more on a busy disk: a caller that must know the file holds
// a change before it goes on (a sign-out) calls synchronize(); one that only wants the change
// kept soon calls synchronizeInBackground(), and a run of saves one task makes in a row can be
// gathered into one write with a DeferredSaves scope.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    using Path = std::filesystem::path;

    // The standard defaults of the current app home, created and loaded on first use. When
    // the app home changes, the next call binds a fresh instance to the new home. Unsaved
    // changes are saved when the process exits normally.
    [[nodiscard]] static std::shared_ptr<UserDefaults> standard();
    // Forgets the standard instance (tests); it saves unsaved changes when its last holder
    // lets go, after the background saves asked for before.
    static void resetStandard();
    // The file the standard defaults use for the current app home.
    [[nodiscard]] static Path standardPath();

    // Loads `file` when it exists (see the corrupt-file rule above).
    explicit UserDefaults(Path file);
    // Saves unsaved changes, as the platform does before the app exits.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Reading ------------------------------------------------------------------------------
    // The stored value; absent when none.
    [[nodiscard]] Value objectForKey(std::string_view key) const;
    // A string as is, a number as its text ("12", a bool "1"/"0"); nullopt otherwise.
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers converted, strings parsed as numbers; 0 / false otherwise. A string answers
    // true for boolForKey when it starts with Y, y, T or t, or parses to a non-zero number.
    [[nodiscard]] std::int64_t integerForKey(std::string_view key) const;
    [[nodiscard]] bool boolForKey(std::string_view key) const;
    [[nodiscard]] double doubleForKey(std::string_view key) const;
    [[nodiscard]] float floatForKey(std::string_view key) const;
    // The value when it is of that kind; nullopt otherwise.
    [[nodiscard]] std::optional<Data> dataForKey(std::string_view key) const;
    [[nodiscard]] std::optional<Array> arrayForKey(std::string_view key) const;
    [[nodiscard]] std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    // A copy of every key and value.
    [[nodiscard]] Dictionary dictionaryRepresentation() const;

    // Writing ------------------------------------------------------------------------------
    // Stores `value` under `key`; an absent value removes the key. False (and nothing
    // stored) for an empty key or a value that holds an object reference.
    bool setObject(Value value, std::string_view forKey);
    void setInteger(std::int64_t value, std::string_view forKey);
    void setBool(bool value, std::string_view forKey);
    void setDouble(double value, std::string_view forKey);
    void setFloat(float value, std::string_view forKey);
    void removeObjectForKey(std::string_view key);

    // Saving -------------------------------------------------------------------------------
    // Writes every value to the file atomically (creating its folder). Success with nothing
    // to do when no value changed since the last save.
    [[nodiscard]] Status synchronize();
    // Saves as synchronize() does, on a background queue: the caller does not wait for the
    // disk. Requests made before the save starts are written together; a failure is logged and
    // leaves the changes unsaved. An instance no std::shared_ptr holds saves at once instead.
    void synchronizeInBackground();
    // Waits until the background saves asked for so far are done (tests, shutdown).
    static void waitForBackgroundSaves();
    [[nodiscard]] bool hasUnsavedChanges() const;

    // While alive, the calling thread's synchronize() calls on `defaults` only note that a save
    // is owed, and the scope's end makes it as one synchronous write (a road releasing several
    // stores that each save). Other threads save as usual. Scopes on one thread may nest; the
    // outermost writes.
    class DeferredSaves {
    public:
        explicit DeferredSaves(std::shared_ptr<UserDefaults> defaults);
        ~DeferredSaves();
        DeferredSaves(const DeferredSaves&) = delete;
        DeferredSaves& operator=(const DeferredSaves&) = delete;

    private:
        std::shared_ptr<UserDefaults> defaults_;
        const UserDefaults* outer_;
        bool outerOwed_;
    };
    [[nodiscard]] const Path& path() const { return path_; }

private:
    void load();

    const Path path_;
    mutable std::mutex mutex_;
    Dictionary values_;
    bool dirty_ = false;
    bool backgroundSaveQueued_ = false;
};

}  // namespace foundation
