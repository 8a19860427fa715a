// One section of the global search results: the hits of one kind, titled by that kind.
#pragma once

#include "app/api/models/JTSearchResultObject.h"

#include <cstdint>
#include <string>
#include <vector>

class JTSearchResultSet {
public:
    // Keeps the type, its title ("聊天记录", "联系人", "事儿"; empty for any other type) and
    // the hits in the order given.
    JTSearchResultSet(
        std::uint64_t searchType, std::vector<JTSearchResultObject> resultObjectArray);

    // The section title of a search type; empty for a type that has none.
    [[nodiscard]] static std::string titleForSearchType(std::uint64_t searchType);

    std::uint64_t searchType = 0;  // JTSearchType
    std::string title;
    std::vector<JTSearchResultObject> resultObjectArray;
};
