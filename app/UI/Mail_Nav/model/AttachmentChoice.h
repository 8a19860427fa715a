// The attachment rows' rules, the viewer's and the picker's: a row's size text and icon, and
// ticking a part in and out of the composer's chosen list (parts named by their partID). Pure
// functions, any thread.
#pragma once

#include "platform/mail/Part.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mailcompose {

// "%.1fMB" from 1,048,576 bytes on, else "%.1fKB" (single precision, as the list shows it).
[[nodiscard]] std::string attachmentSizeText(std::uint64_t bytes);
// The row's picture by the file type code (NSUtil::getFileTypeWithFileName): "pdf", "txt",
// "excel", "ppt", "doc", "zip", "rar", "pic" (png, jpg) or "mail_icon_not-accessory".
[[nodiscard]] std::string attachmentIconNameForType(std::uint32_t fileType);
// The same by the file name's extension.
[[nodiscard]] std::string attachmentIconName(std::string_view filename);
// A forwarded part's name as the new mail carries it: the text after the last slash or backslash,
// so a hostile name names no folder; empty when nothing is left.
[[nodiscard]] std::string attachmentName(std::string_view filename);
[[nodiscard]] bool isChosen(const std::vector<mail::Part>& chosen, const mail::Part& part);
// Removes the first chosen part with `part`'s partID, or appends `part` when there is none.
// Answers whether the part is chosen afterwards.
bool toggleChosen(std::vector<mail::Part>& chosen, const mail::Part& part);

}  // namespace mailcompose
