// The emoticon tables, read once from the resources folder. A failed read keeps nothing, so a
// table that appears later (a test, an unpacked resource) is picked up by the next call.
#include "app/Categories/NSUtilEmotion.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"

#include <mutex>

namespace {

std::mutex tablesMutex;
foundation::Value emotionDic;
foundation::Value emotionArray;

// The resource `name`.plist when it holds a value of `kind`; absent (and logged) otherwise.
foundation::Value readTable(const char* name, foundation::ValueKind kind)
{
    foundation::Result<foundation::Data> bytes = foundation::Resources::read(name, "plist");
    if (!bytes) {
        foundation::logWarning("NSUtil", std::string(name) + ".plist: " + bytes.error().message);
        return {};
    }
    foundation::Result<foundation::Value> table = foundation::PropertyList::read(*bytes);
    if (!table) {
        foundation::logWarning("NSUtil", std::string(name) + ".plist: " + table.error().message);
        return {};
    }
    if (table->kind() != kind) {
        foundation::logWarning("NSUtil", std::string(name) + ".plist holds the wrong kind");
        return {};
    }
    return std::move(*table);
}

foundation::Value loadOnce(foundation::Value& kept, const char* name, foundation::ValueKind kind)
{
    std::lock_guard lock(tablesMutex);
    if (kept.isAbsent())
        kept = readTable(name, kind);
    return kept;
}

}  // namespace

namespace NSUtil {

foundation::Value loadEmotionDic()
{
    return loadOnce(emotionDic, "app_emotion", foundation::ValueKind::Dictionary);
}

foundation::Value loadEmotionArray()
{
    return loadOnce(emotionArray, "app_emotion_order", foundation::ValueKind::Array);
}

}  // namespace NSUtil

void NSUtilEmotionTestApi::reset()
{
    std::lock_guard lock(tablesMutex);
    emotionDic = {};
    emotionArray = {};
}
