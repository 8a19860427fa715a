// Emptiness tests, reverse lookup, console text and JSON conversions over foundation::Value.
// The console text walks containers with an explicit stack so a deep value cannot exhaust it.
#include "app/Categories/ValueExtras.h"

#include "platform/foundation/Json.h"

#include <vector>

using foundation::Value;

bool isNotEmpty(const Value& value)
{
    if (value.isNil())
        return false;
    return !(value.isString() && value.string().empty());
}

Value keyForObject(const Value& dict, std::string_view object)
{
    for (const auto& [key, value] : dict.dictionary()) {
        if (value.description() == object)
            return Value(key);
    }
    return {};
}

Value containerMutableCopy(const Value& value)
{
    return value;
}

bool checkDictionaryIsEmptyOrNil(const Value& dict)
{
    return dict.isNil() || dict.count() == 0;
}
bool checkArrayIsEmptyOrNil(const Value& array)
{
    return array.isNil() || array.count() == 0;
}

namespace {

// One step of the console walk: either text to emit or a value to describe.
struct Step {
    const Value* value = nullptr;
    std::string text;
};

}  // namespace

std::string descriptionWithLocale(const Value& root)
{
    if (!root.isArray() && !root.isDictionary())
        return root.description();
    std::string out;
    std::vector<Step> stack;
    stack.push_back({ &root, {} });
    while (!stack.empty()) {
        Step step = std::move(stack.back());
        stack.pop_back();
        if (!step.value) {
            out += step.text;
            continue;
        }
        const Value& v = *step.value;
        if (v.isDictionary()) {
            // Pushed in reverse so they pop in order.
            stack.push_back({ nullptr, "}" });
            const auto& entries = v.dictionary().entries();
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                stack.push_back({ nullptr, ",\n" });
                stack.push_back({ &it->second, {} });
                stack.push_back({ nullptr, "\t" + it->first + " = " });
            }
            stack.push_back({ nullptr, "{\n" });
        } else if (v.isArray()) {
            stack.push_back({ nullptr, "]" });
            const auto& elements = v.array();
            for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
                stack.push_back({ nullptr, ",\n" });
                stack.push_back({ &*it, {} });
            }
            stack.push_back({ nullptr, "[\n" });
        } else {
            out += v.description();
        }
    }
    // The platform's printer drops only the last comma of the whole text.
    if (std::size_t comma = out.rfind(','); comma != std::string::npos)
        out.erase(comma, 1);
    return out;
}

Value tbObjectFromJSONString(std::string_view text)
{
    return foundation::Json::parse(text);
}
Value objectFromJSONString(std::string_view text)
{
    return foundation::Json::parse(text);
}

Value tbMutableObjectFromJSONString(std::string_view text)
{
    Value v = foundation::Json::parse(text);
    return v.isArray() || v.isDictionary() ? v : Value();
}

std::optional<std::string> JSONString(const Value& value)
{
    if (value.isAbsent())
        return std::nullopt;
    if (value.isString())
        return foundation::Json::write(Value(foundation::Array { value }));
    return foundation::Json::write(value);
}

std::optional<foundation::Data> JSONData(const Value& value)
{
    std::optional<std::string> text = JSONString(value);
    if (!text)
        return std::nullopt;
    return foundation::Data(text->begin(), text->end());
}
