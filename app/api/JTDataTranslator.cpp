/*
 * Interprets a JSON-written description recursively. Each level first narrows its input by the
 * source path, then builds a list, a dictionary or a single value. List elements and mapped values
 * go back through the same dispatch, to a nested description or to a bare type name. Mappings run
 * once the level's own value exists, and models are registered before a class name is looked up.
 */
#include "app/api/JTDataTranslator.h"

#include "app/api/JTDataObject.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>

namespace {

// Recurses through structureDescriptionWithDictionary for a dictionary. Anything else, even an
// absent value, is kept as the summary and judged only when something is built from it.
JTDescribe describeFrom(const foundation::Value& value)
{
    JTDescribe d;
    if (value.isDictionary())
        d.description
            = JTStructureDescription::structureDescriptionWithDictionary(value.dictionary());
    else
        d.summary = value;
    return d;
}

foundation::Value build(const JTDescribe& describe, const foundation::Value& source, int from)
{
    // Tested first because a summary has a null description, which the last line would
    // dereference.
    if (describe.isSummary())
        return JTDataTranslator::analysizeSummaryDescribe(describe.summary, source, from);
    return JTDataTranslator::translateDataWithDescription(source, *describe.description, from);
}

// Sets `value` at a dotted key path: dictionary entries, or model properties by name.
void setValueForKeyPath(
    foundation::Value& target, std::string_view path, const foundation::Value& value)
{
    // For "a.b.c" the key is "a" and the recursion gets "b.c". Without a dot, npos makes substr
    // take the whole path.
    auto dot = path.find('.');
    std::string key(path.substr(0, dot));
    if (target.isObject()) {
        auto object = target.object();
        auto& registry = foundation::ModelRegistry::shared();
        if (dot == std::string_view::npos) {
            (void)registry.setValueForKey(*object, key, value);
        } else {
            // Written back after the nested set, so the change reaches the property even if
            // valueForKey hands out a separate value.
            foundation::Value inner = registry.valueForKey(*object, key);
            setValueForKeyPath(inner, path.substr(dot + 1), value);
            (void)registry.setValueForKey(*object, key, inner);
        }
        return;
    }
    if (!target.isDictionary())
        return;
    if (dot == std::string_view::npos) {
        target.mutableDictionary().set(key, value);
        return;
    }
    foundation::Dictionary& dict = target.mutableDictionary();
    // Points into the dictionary, so the nested set changes the entry in place. Setting "a.b" on
    // {a:{}} gives {a:{b:v}}; on {} it changes nothing.
    foundation::Value* inner = dict.find(key);
    if (!inner)
        return;  // key-value coding on a missing dictionary entry sets nothing
    setValueForKeyPath(*inner, path.substr(dot + 1), value);
}

void applyMappings(foundation::Value& built, const std::vector<JTDecoratorMapping>& mappings,
    const foundation::Value& input, int from)
{
    if (built.isAbsent() || input.isAbsent())
        return;
    // Runs in list order, so of two mappings with one destination the later is set last.
    for (const JTDecoratorMapping& m : mappings) {
        foundation::Value value = m.originKeyPath.empty()
            ? input
            : JTDataTranslator::valueForKeyPath(input, m.originKeyPath);
        foundation::Value result = build(m.dataDescribe, value, from);
        // An absent result sets nothing, which leaves a value already at the destination as it
        // was.
        if (!result.isAbsent() && !m.destinationKeyPath.empty())
            setValueForKeyPath(built, m.destinationKeyPath, result);
    }
}

}  // namespace

std::shared_ptr<JTStructureDescription> JTStructureDescription::structureDescriptionWithJson(
    std::string_view json)
{
    foundation::Value parsed = foundation::Json::parse(json);
    if (!parsed.isDictionary())
        return nullptr;
    return structureDescriptionWithDictionary(parsed.dictionary());
}

std::shared_ptr<JTStructureDescription> JTStructureDescription::structureDescriptionWithDictionary(
    const foundation::Dictionary& d)
{
    auto description = std::make_shared<JTStructureDescription>();
    description->sourceKeyPath = d["sourceKeyPath"].string();
    description->contentType = d["contentType"].string();
    // Without this key the element stays a summary with an absent name, which makes a list level
    // build an empty list.
    if (d.contains("element"))
        description->element = describeFrom(d["element"]);
    for (const foundation::Value& entry : d["decoratorMappings"].array()) {
        JTDecoratorMapping mapping;
        mapping.originKeyPath = entry["originKeyPath"].string();
        mapping.destinationKeyPath = entry["destinationKeyPath"].string();
        mapping.dataDescribe = describeFrom(entry["dataDescribe"]);
        description->decoratorMappings.push_back(std::move(mapping));
    }
    return description;
}

foundation::Value JTDataTranslator::translateData(
    const foundation::Value& data, std::string_view describeJson, int from)
{
    auto description = JTStructureDescription::structureDescriptionWithJson(describeJson);
    if (!description)
        return {};
    return translateDataWithDescription(data, *description, from);
}

foundation::Value JTDataTranslator::translateDataWithDescription(
    const foundation::Value& data, const JTStructureDescription& description, int from)
{
    if (data.isAbsent())
        return {};
    // The lowered copy serves the container names only; a model class is looked up by the spelling
    // given.
    std::string type = foundation::asciiLowercase(description.contentType);
    foundation::Value source = description.sourceKeyPath.empty()
        ? data
        : valueForKeyPath(data, description.sourceKeyPath);
    if (type.empty())
        return {};
    if (type == "container-array") {
        foundation::Array list;
        if (source.isArray()
            && (!description.element.isSummary() || !description.element.summary.isAbsent())) {
            for (const foundation::Value& element : source.array()) {
                // With the element "standard-int", the source [1, "x"] becomes [1, null].
                foundation::Value built = build(description.element, element, from);
                // Keep the place: parallel lists are paired by position.
                list.push_back(built.isAbsent() ? foundation::Value::null() : std::move(built));
            }
        }
        // Returns before the mappings, so a list level's own decoratorMappings are not applied.
        return foundation::Value(std::move(list));
    }
    foundation::Value built;
    if (type == "container-dict") {
        // Starts empty even when the source path found nothing; its entries come from the mappings
        // alone.
        built = foundation::Value(foundation::Dictionary {});
    } else {
        built = analysizeSummaryDescribe(foundation::Value(description.contentType), source, from);
        if (isStandardType(description.contentType))
            return built;
    }
    // Origin paths start at `data`, not at the narrowed `source`. With sourceKeyPath "user" and
    // the input {user:{…}, token:"t"}, the origin "token" still finds "t".
    applyMappings(built, description.decoratorMappings, data, from);
    return built;
}

foundation::Value JTDataTranslator::analysizeSummaryDescribe(
    const foundation::Value& typeName, const foundation::Value& source, int from)
{
    // A summary may hold any JSON value, so one that is not a string builds nothing.
    if (source.isAbsent() || !typeName.isString() || typeName.string().empty())
        return {};
    const std::string& name = typeName.string();
    if (isStandardType(name)) {
        if (!source.isNumber())
            return {};  // only numbers pass a standard type
        std::string kind = foundation::asciiLowercase(name);
        // Matches anywhere in the lowered name, so "Standard-NSInteger" passes. The number is
        // returned unconverted: 1.5 stays 1.5 under "standard-int".
        for (const char* word : { "nsinteger", "int", "float", "double", "long", "bool" }) {
            if (kind.find(word) != std::string::npos)
                return source;
        }
        return {};
    }
    // Must come before the lookup, which would miss a model not yet registered.
    registerJTModels();
    if (!foundation::ModelRegistry::shared().classNamed(name))
        return {};
    // The first two cases fill the model from `source`; the last creates it by name alone and
    // leaves its values to the mappings.
    std::shared_ptr<foundation::Object> object;
    if (from == 0)
        object = JTDataObject::createWithNetDic(name, source.dictionary());
    else if (from == 1)
        object = JTDataObject::createWithLocalDic(name, source.dictionary());
    else
        object = foundation::ModelRegistry::shared().create(name);
    return object ? foundation::Value(object) : foundation::Value();
}

bool JTDataTranslator::isStandardType(std::string_view typeName)
{
    // rfind from position 0 can match only at the start, so this is a prefix test.
    return foundation::asciiLowercase(typeName).rfind("standard-", 0) == 0;
}

foundation::Value JTDataTranslator::valueForKeyPath(
    const foundation::Value& source, std::string_view path)
{
    foundation::Value current = source;
    // An empty path returns the source itself. "a.b" steps to "a", then to "b"; a value with no
    // keys before the path ends gives absent.
    while (!path.empty()) {
        auto dot = path.find('.');
        std::string_view key = path.substr(0, dot);
        if (current.isDictionary())
            current = current.dictionary()[key];
        else if (current.isObject())
            current = foundation::ModelRegistry::shared().valueForKey(*current.object(), key);
        else
            return {};
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    return current;
}
