// Orders section titles by the collation of the device locale (ICU).
#pragma once

#include <string>
#include <vector>

namespace contactsinternal {

// Sorts in place; falls back to byte order when no collator can be opened.
void sortSectionTitles(std::vector<std::string>& titles);

}  // namespace contactsinternal
