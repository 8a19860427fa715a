/*
 * Turns a photo into the fixed set of card fields by way of a QR code. codeObject() yields the
 * first decoded text that parses as a JSON object, and recogniseCardFields() copies the known keys
 * out of it. Without the QR reader codeObject() yields nothing, so the fields all come back empty.
 */
#include "testservers/platform/internal/CardRecognition.h"

#ifdef ORBALT_PLATFORM_QR
#include "testservers/common/QrDecoder.h"
#endif

#include <initializer_list>
#include <optional>

namespace platformserver::internal {
namespace {

constexpr std::initializer_list<const char*> kRecognisedKeys = { "name", "phone", "fix_phone",
    "fax", "email", "duty", "dept", "corp_name", "corp_address", "official_site" };

std::optional<wire::Json> codeObject(const std::string& photo)
{
#ifdef ORBALT_PLATFORM_QR
    for (const std::string& text : testservers::decodeQrPicture(photo)) {
        // A photo may hold several codes; one with other text, such as a link, is passed over.
        auto parsed = wire::Json::parse(text);
        if (parsed && parsed->isObject())
            return parsed;
    }
#else
    (void)photo;
#endif
    return std::nullopt;
}

}  // namespace

bool canRecogniseCards()
{
#ifdef ORBALT_PLATFORM_QR
    return true;
#else
    return false;
#endif
}

wire::Json recogniseCardFields(const std::string& photo)
{
    auto code = codeObject(photo);
    wire::Json fields = wire::Json::object();
    for (const char* key : kRecognisedKeys) {
        const wire::Json* value = code ? code->find(key) : nullptr;
        fields.set(key, value && value->isString() ? value->asString() : std::string());
    }
    return fields;
}

}  // namespace platformserver::internal
