// One hit of the global search, as the search rows read it. A record only: the search itself
// lives with the conversations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class JTContacter;
class JTSessionInfo;
class JTTaskInfo;

enum class JTSearchType : std::uint64_t {
    Session = 0,  // a conversation or a chat record
    Contacter = 1,
    Task = 2,
};

struct JTSearchResultObject {
    std::uint64_t searchType = 0;  // JTSearchType; other values show empty rows
    std::string searchKey;
    std::optional<std::string> detailText;  // a conversation hit's second line
    std::shared_ptr<JTSessionInfo> sessionInfo;
    std::int64_t msgCurrentIndex = 0;  // a chat-record hit: the message's position in sessionInfo
    std::shared_ptr<JTContacter> contacter;
    std::shared_ptr<JTTaskInfo> taskInfo;
};
