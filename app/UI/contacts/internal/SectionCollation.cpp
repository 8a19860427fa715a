/*
 * Sorts titles with an ICU collator opened for the current locale on each call and closed by its
 * owning pointer on return.
 */
#include "app/UI/contacts/internal/SectionCollation.h"

#include "platform/foundation/Locale.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

namespace contactsinternal {

void sortSectionTitles(std::vector<std::string>& titles)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string locale = foundation::Locale::current();
    std::unique_ptr<UCollator, decltype(&ucol_close)> collator(
        ucol_open(locale.c_str(), &status), &ucol_close);
    // ICU warnings, such as falling back to a default locale, do not count as failures here.
    if (U_FAILURE(status) || !collator) {
        std::sort(titles.begin(), titles.end());
        return;
    }
    // Stable, so titles the collator ranks as equal keep their incoming order.
    std::stable_sort(titles.begin(), titles.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode s = U_ZERO_ERROR;
        auto order = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
            b.data(), static_cast<int32_t>(b.size()), &s);
        return U_SUCCESS(s) ? order == UCOL_LESS : a < b;
    });
}

}  // namespace contactsinternal
