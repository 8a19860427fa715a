// Messages the mail tests share: the fixture with an alternative body, two attachments and an
// inline picture, builders for hostile structures, and the depth of what a parser read.
#pragma once

#include "platform/mail/Part.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace mail::test {

inline std::string readFixture(const std::string& name)
{
    std::ifstream file(
        std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/mail/" + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

// multipart/mixed nested `depth` levels, the innermost holding one text part.
inline std::string nestedMultipart(std::size_t depth)
{
    std::string head = "Subject: deep\r\n";
    std::string tail;
    for (std::size_t i = 0; i < depth; ++i) {
        std::string boundary = "b" + std::to_string(i);
        head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary
            + "\r\n";
        tail = "\r\n--" + boundary + "--\r\n" + tail;
    }
    return head + "Content-Type: text/plain\r\n\r\ninnermost" + tail;
}

// `count` text parts in one multipart.
inline std::string manyParts(std::size_t count)
{
    std::string message = "Subject: many\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    for (std::size_t i = 0; i < count; ++i)
        message += "--m\r\nContent-Type: application/octet-stream\r\n\r\nx\r\n";
    message += "--m--\r\n";
    return message;
}

// Levels of multiparts and messages on the deepest branch of the tree.
inline std::size_t treeDepth(const Part& part)
{
    std::size_t deepest = 0;
    for (const Part& child : part.children)
        deepest = std::max(deepest, treeDepth(child));
    return deepest + (part.kind == PartKind::Single ? 0 : 1);
}

}  // namespace mail::test
