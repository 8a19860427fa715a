// The chat-record part of the global search: the messages of the signed-in user's
// conversations whose text holds the search text, from the older store and the current one.
#pragma once

#include "app/api/models/JTSearchResultObject.h"

#include <memory>
#include <string_view>
#include <vector>

class JTIMSessionDataBaseNew;
class JTSessionDatabase;

class JTChatRecordSearch {
public:
    // The two stores a search reads, either absent.
    struct Stores {
        std::shared_ptr<JTSessionDatabase> older;
        std::shared_ptr<JTIMSessionDataBaseNew> current;
    };
    // The stores of the signed-in user and corp. Main thread: it rebinds the kept stores.
    [[nodiscard]] static Stores currentStores();
    // search() over `stores`, which it only reads: any one thread at a time, so a global search
    // can run it off the main thread.
    [[nodiscard]] static std::vector<JTSearchResultObject> searchIn(
        const Stores& stores, std::string_view text);

    // The older store's hits (JTSessionDatabase), then the current store's (messageTabel of
    // JTIMSessionDataBaseNew) by conversation in row order and position. Literal,
    // case-sensitive substrings of the message text. Each hit has searchType 0, searchKey
    // `text`, the conversation and msgCurrentIndex, the message's position in that
    // conversation's messages (for a current one, in messagesWithSession). A message held by
    // both stores counts once, as the older store's hit. Nothing for an empty text or when
    // nobody is signed in. Main thread; answers from local files only.
    [[nodiscard]] static std::vector<JTSearchResultObject> search(std::string_view text);
};
