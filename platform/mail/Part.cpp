// Tree helpers over a part tree, shared by parsed messages and IMAP listings. The body rule:
// in an alternative the HTML branch is shown, else the last text branch; in a related part the
// first child is the body and children with a Content-ID are pictures it shows inline; other
// text leaves without a file name or attachment disposition are shown in place. Every other
// leaf, and every embedded message, is an attachment.
#include "platform/mail/Part.h"

#include "platform/mail/internal/PartRules.h"

namespace mail {

namespace {

template <class Visit> bool visitInOrder(const Part& part, const Visit& visit)
{
    if (visit(part))
        return true;
    for (const Part& child : part.children)
        if (visitInOrder(child, visit))
            return true;
    return false;
}

void collectAttachments(const Part& part, bool inRelated, std::vector<const Part*>& out)
{
    switch (part.kind) {
    case PartKind::Message:
        out.push_back(&part);
        return;
    case PartKind::Multipart: {
        bool related = part.mimeType == "multipart/related";
        for (std::size_t i = 0; i < part.children.size(); ++i) {
            const Part& child = part.children[i];
            if (related && i > 0 && internal::isInlinePicture(child))
                continue;
            collectAttachments(child, related && i > 0, out);
        }
        return;
    }
    case PartKind::Single:
        if (internal::isBodyText(part))
            return;
        if (inRelated && internal::isInlinePicture(part))
            return;
        if (!inRelated && part.isInlineAttachment && !part.contentID.empty()
            && part.mimeType.starts_with("image/"))
            return;
        out.push_back(&part);
        return;
    }
}

void collectText(const Part& part, std::vector<const Part*>& out)
{
    switch (part.kind) {
    case PartKind::Message:
        return;
    case PartKind::Single:
        if (internal::isBodyText(part))
            out.push_back(&part);
        return;
    case PartKind::Multipart:
        if (part.mimeType == "multipart/alternative") {
            if (const Part* chosen = internal::preferredAlternative(part))
                collectText(*chosen, out);
            return;
        }
        for (std::size_t i = 0; i < part.children.size(); ++i) {
            if (part.mimeType == "multipart/related" && i > 0)
                break;  // the rest are the body's resources
            collectText(part.children[i], out);
        }
        return;
    }
}

}  // namespace

const Part* Part::partForContentID(std::string_view id) const
{
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.substr(1, id.size() - 2);
    if (id.empty())
        return nullptr;
    const Part* found = nullptr;
    visitInOrder(*this, [&](const Part& part) {
        if (part.contentID != id)
            return false;
        found = &part;
        return true;
    });
    return found;
}

const Part* Part::partForUniqueID(std::string_view id) const
{
    const Part* found = nullptr;
    visitInOrder(*this, [&](const Part& part) {
        if (part.uniqueID != id)
            return false;
        found = &part;
        return true;
    });
    return found;
}

std::vector<const Part*> Part::attachments() const
{
    std::vector<const Part*> out;
    collectAttachments(*this, false, out);
    return out;
}

std::vector<const Part*> Part::textParts() const
{
    std::vector<const Part*> out;
    collectText(*this, out);
    return out;
}

}  // namespace mail
