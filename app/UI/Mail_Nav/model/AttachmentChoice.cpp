/*
 * Works out what an attachment row shows and keeps the composer's list of chosen parts. Icons are
 * found in two steps, from file name to type code to picture name. The functions hold no state:
 * the chosen list belongs to the caller, and parts are matched by partID alone.
 */
#include "app/UI/Mail_Nav/model/AttachmentChoice.h"

#include "app/storage/DataHelpers.h"

#include <algorithm>
#include <cstdio>

namespace mailcompose {

std::string attachmentSizeText(std::uint64_t bytes)
{
    char text[64];
    // 1048576 bytes give "1.0MB", while one byte less stays in KB and rounds to "1024.0KB".
    if (bytes > 1048575)
        std::snprintf(text, sizeof text, "%.1fMB",
            static_cast<double>(static_cast<float>(bytes) / 1048576.0f));
    else
        std::snprintf(
            text, sizeof text, "%.1fKB", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    return text;
}

std::string attachmentIconNameForType(std::uint32_t fileType)
{
    switch (fileType) {
    case 1:
        return "pdf";
    case 2:
        return "txt";
    case 3:
        return "excel";
    case 4:
        return "ppt";
    case 5:
        return "doc";
    case 6:
        return "zip";
    case 7:
        return "rar";
    case 8:
    case 9:
        return "pic";
    default:
        return "mail_icon_not-accessory";
    }
}

std::string attachmentIconName(std::string_view filename)
{
    return attachmentIconNameForType(NSUtil::getFileTypeWithFileName(filename));
}

std::string attachmentName(std::string_view filename)
{
    // Both separators count, so "a/b\c.pdf" becomes "c.pdf", and a name ending in a separator
    // becomes empty.
    std::size_t slash = filename.find_last_of("/\\");
    if (slash != std::string_view::npos)
        filename.remove_prefix(slash + 1);
    if (filename == "." || filename == "..")
        return {};
    return std::string(filename);
}

bool isChosen(const std::vector<mail::Part>& chosen, const mail::Part& part)
{
    return std::any_of(
        chosen.begin(), chosen.end(), [&](const mail::Part& p) { return p.partID == part.partID; });
}

bool toggleChosen(std::vector<mail::Part>& chosen, const mail::Part& part)
{
    auto it = std::find_if(
        chosen.begin(), chosen.end(), [&](const mail::Part& p) { return p.partID == part.partID; });
    // Only the first match is erased, so a duplicate partID would stay in the list although the
    // answer is false.
    if (it != chosen.end()) {
        chosen.erase(it);
        return false;
    }
    chosen.push_back(part);
    return true;
}

}  // namespace mailcompose
