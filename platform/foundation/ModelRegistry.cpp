// The process-wide table of model classes, by name and by C++ type, and key-value access
// through it. Lookups take a shared lock; registration (start-up) takes it exclusively.
#include "platform/foundation/ModelRegistry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace foundation {

namespace {

// Hashes std::string keys and string_view lookups alike. Together with std::equal_to<> this lets
// classNamed() search without building a temporary string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept
    {
        return std::hash<std::string_view> {}(s);
    }
};

// Put before each property name in archives. applyArchiveDictionary() compares and strips exactly
// one character, so a longer prefix needs changes there too.
constexpr std::string_view kArchivePrefix = "_";

}  // namespace

// The pointer points into this ClassInfo, so it is valid only while the caller holds the
// shared_ptr it got from the registry.
const PropertyInfo* ClassInfo::property(std::string_view name) const noexcept
{
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &properties_[it->second];
}

// Both maps share one ClassInfo per registration. It is const once stored, so it can be read
// without the lock; the mutex guards only the maps.
struct ModelRegistry::State {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const ClassInfo>, StringHash, std::equal_to<>>
        byName;
    std::unordered_map<std::type_index, std::shared_ptr<const ClassInfo>> byType;
};

ModelRegistry::ModelRegistry()
    : state_(std::make_unique<State>())
{
}

ModelRegistry& ModelRegistry::shared()
{
    static ModelRegistry* registry = new ModelRegistry();  // never destroyed: used until exit
    return *registry;
}

// Registering a name or type again replaces its entry, while callers that already hold the old
// ClassInfo keep using it unchanged.
void ModelRegistry::registerClass(ClassInfo info)
{
    assert(!info.name_.empty() && "a model class needs a name");
    // The index is rebuilt from the property list, so the caller need not fill it. It stores
    // positions, not pointers, which stay right when `info` is moved below.
    info.index_.clear();
    for (std::size_t i = 0; i < info.properties_.size(); ++i)
        info.index_.emplace(info.properties_[i].name, i);
    auto shared = std::make_shared<const ClassInfo>(std::move(info));
    // Taken only after the ClassInfo is complete, so readers wait for two map writes and never see
    // one map updated without the other.
    std::unique_lock lock(state_->mutex);
    state_->byName[shared->name()] = shared;
    state_->byType[shared->type_] = shared;
}

std::shared_ptr<const ClassInfo> ModelRegistry::classNamed(std::string_view name) const
{
    std::shared_lock lock(state_->mutex);
    auto it = state_->byName.find(name);
    return it == state_->byName.end() ? nullptr : it->second;
}

// The match is exact: a registered base class is not found for a derived type that was not
// registered itself.
std::shared_ptr<const ClassInfo> ModelRegistry::classOfType(std::type_index type) const
{
    std::shared_lock lock(state_->mutex);
    auto it = state_->byType.find(type);
    return it == state_->byType.end() ? nullptr : it->second;
}

std::shared_ptr<const ClassInfo> ModelRegistry::classOf(const Object& object) const
{
    return classOfType(typeid(object));
}

std::string ModelRegistry::classNameOf(const Object& object) const
{
    auto info = classOf(object);
    return info ? info->name() : std::string();
}

// The lock is released when classNamed() returns, so the factory runs without it and may call the
// registry. The getters and setters used below run unlocked in the same way.
std::shared_ptr<Object> ModelRegistry::create(std::string_view className) const
{
    auto info = classNamed(className);
    return info ? info->create() : nullptr;
}

// True means the property exists and its setter was called; it does not tell whether the setter
// accepted the value.
bool ModelRegistry::setValueForKey(Object& object, std::string_view key, const Value& value) const
{
    auto info = classOf(object);
    const PropertyInfo* p = info ? info->property(key) : nullptr;
    if (p == nullptr)
        return false;
    p->set(object, value);
    return true;
}

// An unregistered class and an unknown key both give a default Value, so the caller cannot tell
// them apart.
Value ModelRegistry::valueForKey(const Object& object, std::string_view key) const
{
    auto info = classOf(object);
    const PropertyInfo* p = info ? info->property(key) : nullptr;
    return p ? p->get(object) : Value();
}

// Property names are unique within a class, so both dictionaries are filled in bulk.
Dictionary ModelRegistry::toDictionary(const Object& object) const
{
    auto info = classOf(object);
    if (!info)
        return {};
    std::vector<Dictionary::Entry> entries;
    entries.reserve(info->properties().size());
    for (const PropertyInfo& p : info->properties()) {
        // Absent values are left out, so a missing key in the result stands for a property without
        // a value.
        if (Value v = p.get(object); !v.isAbsent())
            entries.emplace_back(p.name, std::move(v));
    }
    return Dictionary::fromEntries(std::move(entries));
}

// Keys that name no property are skipped, and properties not in `values` keep what they had.
// Setters run in the dictionary's iteration order.
void ModelRegistry::setValuesForKeys(Object& object, const Dictionary& values) const
{
    auto info = classOf(object);
    if (!info)
        return;
    for (const auto& [key, value] : values) {
        if (const PropertyInfo* p = info->property(key))
            p->set(object, value);
    }
}

// Properties are looked up in the class named, not in the type of the object made, so the factory
// must return an instance of that class. Properties without a key keep the state the factory gave
// them.
std::shared_ptr<Object> ModelRegistry::fromDictionary(
    std::string_view className, const Dictionary& values) const
{
    auto info = classNamed(className);
    if (!info)
        return nullptr;
    std::shared_ptr<Object> object = info->create();
    for (const auto& [key, value] : values) {
        if (const PropertyInfo* p = info->property(key))
            p->set(*object, value);
    }
    return object;
}

// Like toDictionary(), but with prefixed keys: "title" is stored as "_title". Absent values are
// not written, so restoring leaves those properties as the target object has them.
Dictionary ModelRegistry::archiveDictionary(const Object& object) const
{
    auto info = classOf(object);
    if (!info)
        return {};
    std::vector<Dictionary::Entry> entries;
    entries.reserve(info->properties().size());
    for (const PropertyInfo& p : info->properties()) {
        Value v = p.get(object);
        if (v.isAbsent())
            continue;
        std::string key;
        key.reserve(kArchivePrefix.size() + p.name.size());
        key.append(kArchivePrefix).append(p.name);
        entries.emplace_back(std::move(key), std::move(v));
    }
    return Dictionary::fromEntries(std::move(entries));
}

void ModelRegistry::applyArchiveDictionary(Object& object, const Dictionary& archived) const
{
    auto info = classOf(object);
    if (!info)
        return;
    for (const auto& [key, value] : archived) {
        // Skips keys without the prefix and a bare "_", which would leave an empty name. Only one
        // underscore is removed: "_title" sets "title", and "__id" sets "_id".
        if (key.size() <= kArchivePrefix.size() || key.compare(0, 1, kArchivePrefix) != 0)
            continue;
        if (const PropertyInfo* p = info->property(std::string_view(key).substr(1)))
            p->set(object, value);
    }
}

}  // namespace foundation
