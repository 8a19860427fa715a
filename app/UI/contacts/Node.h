// One department row of the department tree. `expand` means the row is in the visible list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Node {
public:
    Node(std::int64_t parentId, std::int64_t nodeId, std::string name, std::int64_t depth,
        bool expand)
        : parentId(parentId)
        , nodeId(nodeId)
        , name(std::move(name))
        , depth(depth)
        , expand(expand)
    {
    }

    std::int64_t parentId = 0;
    std::int64_t nodeId = 0;
    std::string name;
    std::int64_t depth = 0;
    bool expand = false;
};
