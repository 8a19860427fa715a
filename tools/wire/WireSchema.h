// The wire schema: for each mapped server model class, its properties with their JSON keys and
// kinds, read from resources/wire/models.json. The build turns it into the client's mapping
// database; the stand-in platform server writes its answers with the same keys.
#pragma once

#include "tools/wire/Json.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

struct WireProperty {
    std::string name;  // the model property that receives the value
    std::string key;  // the JSON key on the wire
    std::string type;  // NSString, NSNumber, BOOL, NSArray or NSDictionary
    std::string content;  // element class (or NSString) of NSArray, class of NSDictionary
};

struct WireClass {
    std::string name;
    std::vector<WireProperty> properties;
};

class WireSchema {
public:
    // Reads and checks a schema text. On failure returns an empty schema and sets `error`.
    [[nodiscard]] static std::optional<WireSchema> parse(std::string_view text, std::string* error);
    [[nodiscard]] static std::optional<WireSchema> load(
        const std::string& path, std::string* error);

    [[nodiscard]] const std::vector<WireClass>& classes() const { return classes_; }
    [[nodiscard]] const WireClass* findClass(std::string_view name) const;
    // The JSON key of a property; asserts that the class and property exist.
    [[nodiscard]] const std::string& key(std::string_view cls, std::string_view property) const;

    // Builds the wire object of `cls` from property values, in schema order; properties not
    // given are left out. Values are converted to the property's kind (ids become text for
    // NSString, numbers for NSNumber). Asserts on a property the class does not have.
    [[nodiscard]] Json object(
        std::string_view cls, const std::vector<std::pair<std::string_view, Json>>& values) const;

    // Writes the mapping database: one table per class, named like the class, with the text
    // columns property_name, property_type, content_type, net_filed_name, one row per property
    // in schema order. Replaces `path`. Returns false and sets `error` on failure.
    [[nodiscard]] bool writeDatabase(const std::string& path, std::string* error) const;

private:
    std::vector<WireClass> classes_;
};

}  // namespace wire
