// Base of the models that come from the platform server. A model is made from a server JSON
// dictionary by the field mapping kept in JTDataObjectConfig.sqlite (one table per class: rows
// of property_name, property_type, content_type, net_filed_name), from a local row by property
// name, or from a keyed archive (through the model registry). The mapping database is read
// once per process.
#pragma once

#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JTMappingRow {
    std::string propertyName;
    std::string propertyType;  // "NSArray", "NSDictionary", "NSString" or another type name
    std::string contentType;
    std::string netFieldName;
};

class JTDataObjectMapping {
public:
    // The mapped classes, in the order their tables are read.
    static const std::vector<std::string>& mappedClasses();
    // The rows of `className`; nullptr for a class without rows.
    [[nodiscard]] static const std::vector<JTMappingRow>* rowsFor(std::string_view className);
    // Where the mapping database is: the resources folder, else the build's generated
    // resources. Tests may point it elsewhere; the cache is dropped then.
    static void setDatabasePath(std::optional<std::string> path);
    [[nodiscard]] static std::optional<std::string> databasePath();
};

class JTDataObject : public foundation::Model {
public:
    // initWithNetDic: fills the properties named by the rows of the object's own class.
    void applyNetDic(const foundation::Dictionary& dic);
    // initWithLocalDic: sets every entry as the property of the same name.
    void applyLocalDic(const foundation::Dictionary& dic);

    // A new object of the registered class `className` built from server JSON (or a local
    // row); nullptr for an unknown class.
    [[nodiscard]] static std::shared_ptr<JTDataObject> createWithNetDic(
        std::string_view className, const foundation::Dictionary& dic);
    [[nodiscard]] static std::shared_ptr<JTDataObject> createWithLocalDic(
        std::string_view className, const foundation::Dictionary& dic);
    template <class T>
    [[nodiscard]] static std::shared_ptr<T> createWithNetDic(const foundation::Dictionary& dic)
    {
        auto object = std::make_shared<T>();
        object->applyNetDic(dic);
        return object;
    }
};
