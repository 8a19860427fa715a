// NSUtil's emoticon tables: the dictionary from emoticon key ("[微笑]", the text a message
// carries) to picture name (under resources/images), and the keys in pad order. Both come from
// property lists among the app's resources, are read on the first call that finds them and are
// kept for the life of the process. Meant for the main thread; a lock keeps a stray call from
// another thread safe.
#pragma once

#include "platform/foundation/Value.h"

namespace NSUtil {

// The key → picture name dictionary of app_emotion.plist. Absent while the file is missing or
// is not a readable dictionary; the next call then tries again.
[[nodiscard]] foundation::Value loadEmotionDic();
// The keys of app_emotion_order.plist, in pad order. Absent while the file is missing or is not
// a readable array; the next call then tries again.
[[nodiscard]] foundation::Value loadEmotionArray();

}  // namespace NSUtil

// Test access: forgets the kept tables, as a fresh process would.
struct NSUtilEmotionTestApi {
    static void reset();
};
