// More helpers on values read from server JSON: emptiness tests that treat Null as neither empty
// nor not empty, reverse lookup, console text of containers, and JSON text conversions. Null's
// answers to length, integerValue and longLongValue are Value's own members (all 0).
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// False for absent, Null and the empty string; true for every other value. The standard test
// for ids and texts that may have come from server JSON.
[[nodiscard]] bool isNotEmpty(const foundation::Value& value);

// The key of the first entry (in order) whose value's text equals `object`; absent when none.
[[nodiscard]] foundation::Value keyForObject(
    const foundation::Value& dict, std::string_view object);
// A deep copy in which every container is the caller's own. Values share their storage until
// written, so this is the value itself.
[[nodiscard]] foundation::Value containerMutableCopy(const foundation::Value& value);
// True for absent, Null, or a container of count 0.
[[nodiscard]] bool checkDictionaryIsEmptyOrNil(const foundation::Value& dict);
[[nodiscard]] bool checkArrayIsEmptyOrNil(const foundation::Value& array);

// Console text: "{\n\tkey = value,\n...}" and "[\nvalue,\n...]" without the last comma, text
// printed as is (Chinese not escaped), nested containers without extra indentation. Other
// values print their description.
[[nodiscard]] std::string descriptionWithLocale(const foundation::Value& value);

// JSON text conversions ---------------------------------------------------------------------
// The parsed value (any JSON value at the top); absent when the text is not JSON.
[[nodiscard]] foundation::Value tbObjectFromJSONString(std::string_view text);
[[nodiscard]] foundation::Value objectFromJSONString(std::string_view text);
// Only a top-level object or array; absent for anything else.
[[nodiscard]] foundation::Value tbMutableObjectFromJSONString(std::string_view text);
// Compact JSON of the value. A String is written as a one-element array (["text"]), as the
// platform's string conversion does. nullopt for absent or what JSON cannot hold.
[[nodiscard]] std::optional<foundation::Data> JSONData(const foundation::Value& value);
[[nodiscard]] std::optional<std::string> JSONString(const foundation::Value& value);
