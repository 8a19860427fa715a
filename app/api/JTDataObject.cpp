// The server-JSON mapping. Rows are used in the order the database returns them; nested
// models (list elements, dictionary values) are filled one level deep with values unchanged.
#include "app/api/JTDataObject.h"

#include "app/api/models/JTModels.h"
#include "app/storage/JTDBHelper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace {

// Guards the path override, the loaded flag and the rows below.
std::mutex gMutex;
std::optional<std::string> gPathOverride;
bool gLoaded = false;
// The transparent comparator lets rowsFor search by string_view without building a string.
std::map<std::string, std::vector<JTMappingRow>, std::less<>> gRows;

void loadLocked()
{
    if (gLoaded)
        return;
    // Set before the work, so a missing or unreadable database is tried, and warned about, once
    // and not at each model. setDatabasePath clears it to allow another attempt.
    gLoaded = true;
    auto path = JTDataObjectMapping::databasePath();
    if (!path) {
        foundation::logWarning(
            "api", "JTDataObjectConfig.sqlite not found: models get no mapped fields");
        return;
    }
    auto helper = JTDBHelper::create(*path);
    if (!helper)
        return;
    for (const std::string& name : JTDataObjectMapping::mappedClasses()) {
        auto rows = helper->selectDataFromTable(name, "*", {});
        // A class whose table is missing or empty gets no entry, so rowsFor answers nullptr for
        // it.
        if (!rows || rows->empty())
            continue;
        std::vector<JTMappingRow> mapped;
        for (const foundation::Dictionary& row : *rows) {
            mapped.push_back({ row["property_name"].string(), row["property_type"].string(),
                row["content_type"].string(), row["net_filed_name"].string() });
        }
        gRows.emplace(name, std::move(mapped));
    }
}

// Sets the entries of `source` named by `className`'s rows on `object`, unchanged.
void fillShallow(
    foundation::Object& object, std::string_view className, const foundation::Value& source)
{
    // Works one level down: values are set as they came, without the string conversion or nested
    // models of applyNetDic. An entry absent from the source leaves the property at its default.
    const auto* rows = JTDataObjectMapping::rowsFor(className);
    if (!rows)
        return;
    auto& registry = foundation::ModelRegistry::shared();
    for (const JTMappingRow& row : *rows) {
        const foundation::Value& value = source.dictionary()[row.netFieldName];
        if (!value.isAbsent())
            (void)registry.setValueForKey(object, row.propertyName, value);
    }
}

}  // namespace

const std::vector<std::string>& JTDataObjectMapping::mappedClasses()
{
    // Each name is both the table read from the database and the key in gRows. A class not listed
    // here gets no mapped fields, even if the database has a table for it.
    static const std::vector<std::string> names
        = { "JTContacter", "JTContacterDeptInfo", "JTCorpInfo", "JTDepartment",
              "JTRecommendCorpInfo", "JTTaskInfo", "JTTaskStatusInfo", "JTUserInfo" };
    return names;
}

// The first call loads all tables. The pointer is used after the lock is released, which works
// because map entries stay in place until setDatabasePath clears them.
const std::vector<JTMappingRow>* JTDataObjectMapping::rowsFor(std::string_view className)
{
    std::lock_guard lock(gMutex);
    loadLocked();
    auto it = gRows.find(className);
    return it == gRows.end() ? nullptr : &it->second;
}

void JTDataObjectMapping::setDatabasePath(std::optional<std::string> path)
{
    // Clearing the rows ends every pointer rowsFor has given out, so call this while no model is
    // being filled.
    std::lock_guard lock(gMutex);
    gPathOverride = std::move(path);
    gLoaded = false;
    gRows.clear();
}

// Takes no lock, because loadLocked calls it with gMutex held and a second lock would hang. An
// override wins without a check that the file exists.
std::optional<std::string> JTDataObjectMapping::databasePath()
{
    if (gPathOverride)
        return gPathOverride;
    if (auto p = foundation::Resources::pathForResource("JTDataObjectConfig", "sqlite"))
        return p->string();
#ifdef ORBALT_GENERATED_RESOURCES_DIR
    std::filesystem::path generated
        = std::filesystem::path(ORBALT_GENERATED_RESOURCES_DIR) / "JTDataObjectConfig.sqlite";
    if (std::filesystem::exists(generated))
        return generated.string();
#endif
    return std::nullopt;
}

// Walks the mapping rows, not the dictionary, so server fields without a row are ignored. The
// row's property type picks one of three ways: a list, a single nested model or a plain value.
void JTDataObject::applyNetDic(const foundation::Dictionary& dic)
{
    // Needed before any registry use, also for objects made by the createWithNetDic template,
    // which do not pass through createFilled.
    registerJTModels();
    auto& registry = foundation::ModelRegistry::shared();
    std::string name = className();
    const auto* rows = JTDataObjectMapping::rowsFor(name);
    if (!rows)
        return;
    for (const JTMappingRow& row : *rows) {
        const foundation::Value& value = dic[row.netFieldName];
        if (row.propertyType == "NSArray") {
            foundation::Array list;
            // With content type "NSString" the elements are taken as they are, so ["a","b"] stays
            // that list. Any other content type names a model class, and each element becomes a
            // new object of it.
            bool strings = row.contentType == "NSString";
            for (const foundation::Value& element : value.array()) {
                if (strings) {
                    list.push_back(element);
                    continue;
                }
                auto item = registry.create(row.contentType);
                // An element whose class the registry cannot create is left out. The list is set
                // afterwards in any case, so an empty one replaces what the property held.
                if (!item)
                    continue;
                fillShallow(*item, row.contentType, element);
                list.push_back(foundation::Value(item));
            }
            (void)registry.setValueForKey(
                *this, row.propertyName, foundation::Value(std::move(list)));
        } else if (row.propertyType == "NSDictionary") {
            // The nested object is set whenever its class can be created, whichever of its fields
            // the server sent.
            auto item = registry.create(row.contentType);
            if (item) {
                fillShallow(*item, row.contentType, value);
                (void)registry.setValueForKey(*this, row.propertyName, foundation::Value(item));
            }
        } else if (!value.isAbsent()) {
            // Text properties need text: a server id of 42 becomes "42". For other types the value
            // goes to the registry unchanged, and an absent entry leaves the property alone.
            if (row.propertyType == "NSString" && !value.isString()) {
                // Numbers lose their fraction; JSON null reads as 0.
                (void)registry.setValueForKey(*this, row.propertyName,
                    foundation::Value(std::to_string(value.longLongValue())));
            } else {
                (void)registry.setValueForKey(*this, row.propertyName, value);
            }
        }
    }
}

// Needs no mapping database, as the keys are already property names.
void JTDataObject::applyLocalDic(const foundation::Dictionary& dic)
{
    registerJTModels();
    foundation::ModelRegistry::shared().setValuesForKeys(*this, dic);
}

namespace {

std::shared_ptr<JTDataObject> createFilled(
    std::string_view className, const foundation::Dictionary& dic, bool fromNet)
{
    // Must come before create, which looks the class up by name; the registration inside the apply
    // methods would be too late.
    registerJTModels();
    // The cast gives nullptr for an unknown class and also for a registered model that does not
    // derive from JTDataObject; nothing is filled then.
    auto object = std::dynamic_pointer_cast<JTDataObject>(
        foundation::ModelRegistry::shared().create(className));
    if (object) {
        if (fromNet)
            object->applyNetDic(dic);
        else
            object->applyLocalDic(dic);
    }
    return object;
}

}  // namespace

std::shared_ptr<JTDataObject> JTDataObject::createWithNetDic(
    std::string_view className, const foundation::Dictionary& dic)
{
    return createFilled(className, dic, true);
}

std::shared_ptr<JTDataObject> JTDataObject::createWithLocalDic(
    std::string_view className, const foundation::Dictionary& dic)
{
    return createFilled(className, dic, false);
}
