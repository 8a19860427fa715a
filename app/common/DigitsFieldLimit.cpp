#include "app/common/DigitsFieldLimit.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>

bool DigitsFieldLimit::allows(
    const std::string& text, foundation::TextRange range, const std::string& replacement) const
{
    if (!std::all_of(
            replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The text is digits already (this delegate let nothing else in), so UTF-16 units count
    // characters; a prefilled text longer than the limit may still be shortened.
    std::size_t length = foundation::utf16Length(text);
    std::size_t removed = std::min(range.length, length - std::min(range.location, length));
    return replacement.empty() || length - removed + replacement.size() <= maxDigits_;
}
