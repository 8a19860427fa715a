#include "app/UI/contacts/internal/ContactSections.h"

#include "app/Categories/LocalizedCompare.h"

#include <numeric>

namespace contactsinternal {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes of the UTF-8 sequence that starts with `lead`; a stray byte counts as one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

std::string sectionKeyForPinyin(std::string_view pinYin)
{
    // Only the first character after the blanks matters, so nothing is copied before it.
    std::size_t i = 0;
    while (i < pinYin.size() && isBlank(pinYin[i]))
        ++i;
    if (i == pinYin.size())
        return kNoPinyinSectionKey;
    std::size_t n
        = std::min(sequenceLength(static_cast<unsigned char>(pinYin[i])), pinYin.size() - i);
    std::string key(pinYin.substr(i, n));
    if (n == 1 && key[0] >= 'a' && key[0] <= 'z')
        key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return key;
}

std::vector<std::size_t> localizedKeyOrder(const std::vector<std::string>& keys)
{
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return localizedCaseInsensitiveCompare(keys[a], keys[b]) < 0;
    });
    return order;
}

}  // namespace contactsinternal
