// The rules that sort a part tree's leaves into body text, inline pictures and attachments,
// shared by the tree helpers and the renderings.
#pragma once

#include "platform/mail/Part.h"

namespace mail::internal {

// A text/plain or text/html leaf shown in place: no file name, no attachment disposition.
[[nodiscard]] inline bool isBodyText(const Part& part)
{
    return part.kind == PartKind::Single
        && (part.mimeType == "text/plain" || part.mimeType == "text/html") && !part.isAttachment
        && part.filename.empty();
}

// A resource of a related body that its HTML refers to by Content-ID.
[[nodiscard]] inline bool isInlinePicture(const Part& part)
{
    return part.kind == PartKind::Single && !part.contentID.empty() && !part.isAttachment;
}

[[nodiscard]] inline bool containsMimeType(const Part& part, std::string_view type)
{
    if (part.kind == PartKind::Message)
        return false;
    if (part.kind == PartKind::Single)
        return isBodyText(part) && part.mimeType == type;
    for (const Part& child : part.children)
        if (containsMimeType(child, type))
            return true;
    return false;
}

// The branch of an alternative that is shown: the last with HTML, else the last with text,
// else the last one.
[[nodiscard]] inline const Part* preferredAlternative(const Part& part)
{
    for (auto it = part.children.rbegin(); it != part.children.rend(); ++it)
        if (containsMimeType(*it, "text/html"))
            return &*it;
    for (auto it = part.children.rbegin(); it != part.children.rend(); ++it)
        if (containsMimeType(*it, "text/plain"))
            return &*it;
    return part.children.empty() ? nullptr : &part.children.back();
}

}  // namespace mail::internal
