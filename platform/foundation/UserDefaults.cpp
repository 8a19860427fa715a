// The user defaults: an in-memory dictionary behind a mutex, saved as one atomic file write.
// Reads never touch the disk after the first load; synchronize() archives a snapshot under the
// values' lock and writes it under a second lock held only by savers, so two saves cannot land
// out of order and no reader waits for the disk (a flushed write can take tens of
// milliseconds, and the main thread reads the defaults all the time).
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/UserDefaultsFiles.h"

#include <cassert>
#include <cctype>

namespace foundation {
namespace {

constexpr std::string_view kTag = "UserDefaults";

std::mutex standardMutex;
// Held by synchronize() across its file write (of any defaults file); never by readers.
std::mutex saveMutex;
std::shared_ptr<UserDefaults> standardInstance;

// The defaults this thread's DeferredSaves scope holds saves of, and whether one is owed.
thread_local const UserDefaults* tDeferring = nullptr;
thread_local bool tOwed = false;

// Never destroyed: a save may be asked for while the statics of the process go.
const std::shared_ptr<DispatchQueue>& saveQueue()
{
    static const auto* queue
        = new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial("foundation.defaults"));
    return *queue;
}

// The platform's text-to-bool: blanks, an optional sign and zeros are skipped; then Y, y, T,
// t or a digit 1-9 mean true.
bool textIsTrue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    Path path = standardPath();
    std::lock_guard lock(standardMutex);
    if (!standardInstance || standardInstance->path() != path)
        standardInstance = std::make_shared<UserDefaults>(path);
    return standardInstance;
}

void UserDefaults::resetStandard()
{
    std::shared_ptr<UserDefaults> old;
    {
        std::lock_guard lock(standardMutex);
        old.swap(standardInstance);
    }
    // A save asked for earlier lands before the next instance reads the file.
    waitForBackgroundSaves();
    // `old` is released here, outside the lock, since its destructor may write.
}

UserDefaults::Path UserDefaults::standardPath()
{
    return AppHome::preferences() / "orbalt.defaults";
}

UserDefaults::UserDefaults(Path file)
    : path_(std::move(file))
{
    load();
}

UserDefaults::~UserDefaults()
{
    if (!hasUnsavedChanges())
        return;
    if (Status saved = synchronize(); !saved)
        logError(kTag, "unsaved defaults lost: " + saved.error().description());
}

void UserDefaults::load()
{
    std::optional<Dictionary> stored = internal::loadStoreFile(path_, kTag, "defaults");
    if (!stored)
        return;
    std::lock_guard lock(mutex_);
    values_ = std::move(*stored);
}

// Reading ----------------------------------------------------------------------------------------

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return values_.get(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return value.string();
    if (value.isNumber())
        return value.description();
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    return value.isNumber() || value.isString() ? value.longLongValue() : 0;
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return textIsTrue(value.string());
    return value.isNumber() && value.boolValue();
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    return value.isNumber() || value.isString() ? value.doubleValue() : 0.0;
}

float UserDefaults::floatForKey(std::string_view key) const
{
    return static_cast<float>(doubleForKey(key));
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (!value.isData())
        return std::nullopt;
    return value.data();
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (!value.isArray())
        return std::nullopt;
    return value.array();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (!value.isDictionary())
        return std::nullopt;
    return value.dictionary();
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

// Writing ----------------------------------------------------------------------------------------

bool UserDefaults::setObject(Value value, std::string_view forKey)
{
    if (forKey.empty()) {
        logWarning(kTag, "setObject: empty key ignored");
        return false;
    }
    if (value.isAbsent()) {
        removeObjectForKey(forKey);
        return true;
    }
    if (!internal::isStorable(value)) {
        logWarning(kTag,
            "setObject: value for key " + std::string(forKey)
                + " holds an object or is nested too deep; archive it to data first");
        return false;
    }
    std::lock_guard lock(mutex_);
    values_.set(std::string(forKey), std::move(value));
    dirty_ = true;
    return true;
}

void UserDefaults::setInteger(std::int64_t value, std::string_view forKey)
{
    setObject(Value(static_cast<long long>(value)), forKey);
}

void UserDefaults::setBool(bool value, std::string_view forKey)
{
    setObject(Value(value), forKey);
}

void UserDefaults::setDouble(double value, std::string_view forKey)
{
    setObject(Value(value), forKey);
}

void UserDefaults::setFloat(float value, std::string_view forKey)
{
    setObject(Value(value), forKey);
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard lock(mutex_);
    if (!values_.contains(key))
        return;
    values_.remove(key);
    dirty_ = true;
}

// Saving -----------------------------------------------------------------------------------------

Status UserDefaults::synchronize()
{
    if (tDeferring == this) {
        tOwed = true;
        return {};
    }
    // Held across the write so two saves cannot land in the wrong order.
    std::lock_guard saving(saveMutex);
    std::optional<Data> bytes;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_)
            return {};
        std::string reason;
        bytes = KeyedArchiver::archivedData(Value(values_), &reason);
        if (!bytes) {
            // setObject() lets only storable values in, so this is a broken invariant.
            assert(false && "user defaults hold a value the archiver refuses");
            return Error::foundation(
                FoundationError::InvalidArgument, "cannot archive defaults: " + reason);
        }
        // A change made while the file is written marks it dirty again.
        dirty_ = false;
    }
    const FileManager& files = FileManager::defaultManager();
    Status wrote = files.createDirectory(path_.parent_path());
    if (wrote)
        wrote = files.writeAtomically(path_, *bytes, 0600);
    if (!wrote) {
        logError(kTag, "synchronize failed: " + wrote.error().description());
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return wrote;
    }
    return {};
}

void UserDefaults::synchronizeInBackground()
{
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    if (weak.expired()) {
        (void)synchronize();  // logs its failure
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!dirty_ || backgroundSaveQueued_)
            return;
        backgroundSaveQueued_ = true;
    }
    saveQueue()->async([weak] {
        // Gone: its last holder saved it.
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->mutex_);
            self->backgroundSaveQueued_ = false;
        }
        (void)self->synchronize();  // logs its failure
    });
}

void UserDefaults::waitForBackgroundSaves()
{
    saveQueue()->sync([] {});
}

bool UserDefaults::hasUnsavedChanges() const
{
    std::lock_guard lock(mutex_);
    return dirty_;
}

// Deferred saves --------------------------------------------------------------------------------

UserDefaults::DeferredSaves::DeferredSaves(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults))
    , outer_(tDeferring)
    , outerOwed_(tOwed)
{
    if (outer_ == defaults_.get())
        return;
    tDeferring = defaults_.get();
    tOwed = false;
}

UserDefaults::DeferredSaves::~DeferredSaves()
{
    // A scope inside another of the same defaults leaves the write to the outer one.
    if (outer_ == defaults_.get())
        return;
    const bool owed = tOwed;
    tDeferring = outer_;
    tOwed = outerOwed_;
    if (owed)
        (void)defaults_->synchronize();  // logs its failure
}

}  // namespace foundation
