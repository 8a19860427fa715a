// Feeds arbitrary bytes to what the platform stand-in reads from outside: form and query
// text, JSON, and the wire schema. Any JSON it reads must write out and read back equal, and
// the written text must not change on a second round.
#include "testservers/platform/internal/State.h"
#include "tools/wire/Json.h"
#include "tools/wire/WireSchema.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const auto& [key, value] : platformserver::internal::parseUrlEncoded(text))
        if (key.size() > size || value.size() > size)
            std::abort();  // decoding never grows the text
    (void)platformserver::internal::parseId(text);
    (void)platformserver::internal::isPhone(text);

    for (bool pretty : { false, true }) {
        auto value = wire::Json::parse(text);
        if (!value)
            break;
        std::string first = value->dump(pretty);
        auto again = wire::Json::parse(first);
        if (!again || !(*again == *value))
            std::abort();  // the writer produced text that reads back as something else
        if (again->dump(pretty) != first)
            std::abort();
    }

    std::string error;
    if (auto schema = wire::WireSchema::parse(text, &error)) {
        for (const wire::WireClass& c : schema->classes())
            (void)schema->object(c.name, {});
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
