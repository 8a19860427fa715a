// Builds a tree of models, lists and dictionaries from decoded JSON by a structure description
// written as JSON text: which container or model each level builds, from which key path of the
// input, and which values it sets at which key paths. Stateless; descriptions live for one call.
#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct JTStructureDescription;

// Where a description may stand, a plain type name may stand instead (a summary description).
struct JTDescribe {
    std::shared_ptr<JTStructureDescription> description;  // set for a full description
    foundation::Value summary;  // otherwise the type name as given
    [[nodiscard]] bool isSummary() const { return !description; }
};

struct JTDecoratorMapping {
    std::string originKeyPath;
    std::string destinationKeyPath;
    JTDescribe dataDescribe;
};

struct JTStructureDescription {
    std::string sourceKeyPath;
    std::string contentType;
    JTDescribe element;
    std::vector<JTDecoratorMapping> decoratorMappings;

    // nullptr when the text is not a JSON object.
    [[nodiscard]] static std::shared_ptr<JTStructureDescription> structureDescriptionWithJson(
        std::string_view json);
    [[nodiscard]] static std::shared_ptr<JTStructureDescription> structureDescriptionWithDictionary(
        const foundation::Dictionary& dictionary);
};

// `from`: 0 builds models from server JSON, 1 from local rows, anything else plain.
class JTDataTranslator {
public:
    // Absent for absent input, a description without a type, or text that is not a JSON
    // object. A list element that builds nothing stays in its place as Null, so lists built in
    // parallel from one source keep their positions.
    [[nodiscard]] static foundation::Value translateData(
        const foundation::Value& data, std::string_view describeJson, int from);
    [[nodiscard]] static foundation::Value translateDataWithDescription(
        const foundation::Value& data, const JTStructureDescription& description, int from);
    [[nodiscard]] static foundation::Value analysizeSummaryDescribe(
        const foundation::Value& typeName, const foundation::Value& source, int from);
    [[nodiscard]] static bool isStandardType(std::string_view typeName);

    // The value at a dotted key path of a dictionary or a registered model (absent when any
    // step is missing).
    [[nodiscard]] static foundation::Value valueForKeyPath(
        const foundation::Value& source, std::string_view path);
};
