// Address parsing for From, To, Cc and the like: one pass over the field value that tracks
// quotes, comments (any depth, counted, never recursed) and angle brackets.
#include "platform/mail/Address.h"

#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/HeaderText.h"
#include "platform/mail/internal/HeaderWriter.h"

#include <algorithm>

namespace mail {

namespace {

using internal::collapseSpaces;
using internal::decodeHeaderText;

bool needsQuoting(std::string_view name)
{
    return name.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos;
}

std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<Address> parseMailbox(std::string_view text)
{
    std::string phrase;
    std::string angle;
    std::string comment;
    bool firstCommentDone = false;
    bool sawAngle = false;
    bool inAngle = false;
    bool inQuote = false;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '\\' && i + 1 < text.size()) {
                c = text[++i];
            } else if (c == '"') {
                inQuote = false;
                continue;
            }
            (inAngle ? angle : phrase) += c;
            continue;
        }
        if (depth > 0) {
            if (c == '\\' && i + 1 < text.size()) {
                if (!firstCommentDone)
                    comment += text[i + 1];
                ++i;
                continue;
            }
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) {
                    firstCommentDone = true;
                    continue;
                }
            }
            if (!firstCommentDone)
                comment += c;
            continue;
        }
        switch (c) {
        case '(':
            depth = 1;
            if (!firstCommentDone && !comment.empty())
                comment += ' ';
            break;
        case '"':
            inQuote = true;
            break;
        case '<':
            if (!sawAngle) {
                sawAngle = true;
                inAngle = true;
            }
            break;
        case '>':
            inAngle = false;
            break;
        default:
            if (inAngle)
                angle += c;
            else if (!sawAngle)
                phrase += c;
        }
    }
    Address address;
    std::string mailbox = sawAngle ? angle : phrase;
    // An obsolete route ("@a,@b:user@host") goes.
    if (auto colon = mailbox.rfind(':'); sawAngle && colon != std::string::npos)
        mailbox.erase(0, colon + 1);
    mailbox.erase(std::remove_if(mailbox.begin(), mailbox.end(),
                      [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
        mailbox.end());
    if (mailbox.empty())
        return std::nullopt;
    address.mailbox = internal::sanitizeUtf8(mailbox);
    std::string name = sawAngle ? phrase : comment;
    address.displayName = collapseSpaces(decodeHeaderText(collapseSpaces(name)));
    return address;
}

}  // namespace

std::string Address::rfc822String() const
{
    if (displayName.empty())
        return mailbox;
    std::string name;
    if (internal::isPrintableAscii(displayName))
        name = needsQuoting(displayName) ? quoted(displayName) : displayName;
    else
        name = internal::encodeHeaderWords(displayName);
    return name + " <" + mailbox + ">";
}

std::string Address::nonEncodedRfc822String() const
{
    if (displayName.empty())
        return mailbox;
    return displayName + " <" + mailbox + ">";
}

std::optional<Address> Address::parse(std::string_view text)
{
    std::vector<Address> list = parseList(text);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::vector<Address> Address::parseList(std::string_view text)
{
    std::vector<Address> result;
    std::size_t itemStart = 0;
    bool inQuote = false;
    bool inAngle = false;
    std::size_t depth = 0;
    auto finish = [&](std::size_t end) {
        if (end > itemStart)
            if (auto address = parseMailbox(text.substr(itemStart, end - itemStart)))
                result.push_back(std::move(*address));
        itemStart = end + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuote) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuote = false;
            continue;
        }
        if (depth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        switch (c) {
        case '"':
            inQuote = true;
            break;
        case '(':
            depth = 1;
            break;
        case '<':
            inAngle = true;
            break;
        case '>':
            inAngle = false;
            break;
        case ',':
            if (!inAngle)
                finish(i);
            break;
        case ':':
            // A group's name is no address; its members follow.
            if (!inAngle)
                itemStart = i + 1;
            break;
        case ';':
            if (!inAngle)
                finish(i);
            break;
        default:
            break;
        }
    }
    finish(text.size());
    return result;
}

}  // namespace mail
