/*
 * Numbers distinct texts through a hash table with linear probing. insert() and find() let
 * slotOf() walk to the slot holding the text or to the first empty one, and a slot leads through
 * its number to a span of the shared text buffer. insert() adds buffer text, span and slot
 * together, then grows the table once it is over half full, so a walk always meets an empty slot.
 */
#include "app/contacts/internal/TextNumbering.h"

#include <bit>
#include <cassert>
#include <functional>

namespace contacts::internal {

TextNumbering::TextNumbering(std::size_t expected)
{
    spans_.reserve(expected);
    texts_.reserve(expected * 12);
    // At most half full, so probe runs stay short.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(16, expected * 2)), 0);
}

std::string_view TextNumbering::textOf(std::uint32_t number) const
{
    const Span& s = spans_[number];
    return std::string_view(texts_).substr(s.offset, s.length);
}

std::size_t TextNumbering::slotOf(std::string_view text, std::uint64_t hash) const
{
    // The table size is a power of two, so the mask does the work of a modulo: 16 slots give mask
    // 15.
    const std::size_t mask = slots_.size() - 1;
    // A slot keeps the high half of its text's hash: most other texts differ there, so a probe
    // reads their characters only on a likely match.
    const std::uint64_t tag = hash & ~std::uint64_t { UINT32_MAX };
    std::size_t at = hash & mask;
    while (slots_[at] != 0) {
        const std::uint64_t slot = slots_[at];
        if ((slot & ~std::uint64_t { UINT32_MAX }) == tag
            && textOf(static_cast<std::uint32_t>(slot) - 1) == text)
            break;
        at = (at + 1) & mask;
    }
    return at;
}

std::uint64_t TextNumbering::hashOf(std::string_view text)
{
    return std::hash<std::string_view> {}(text);
}

std::pair<std::uint32_t, bool> TextNumbering::insert(std::string_view text)
{
    const std::uint64_t hash = hashOf(text);
    std::size_t at = slotOf(text, hash);
    if (slots_[at] != 0)
        return { static_cast<std::uint32_t>(slots_[at]) - 1, false };
    assert(texts_.size() + text.size() <= UINT32_MAX && "texts fit 32-bit offsets");
    const auto number = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back(
        { static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()) });
    texts_.append(text);
    slots_[at] = (hash & ~std::uint64_t { UINT32_MAX }) | (number + 1);
    // With 16 slots the ninth text brings the table to 32.
    if (spans_.size() * 2 > slots_.size())
        grow();
    return { number, true };
}

std::optional<std::uint32_t> TextNumbering::find(std::string_view text) const
{
    std::size_t at = slotOf(text, hashOf(text));
    if (slots_[at] == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(slots_[at]) - 1;
}

void TextNumbering::grow()
{
    // Only the slots are rebuilt; spans and texts stay as they are, so numbers already handed out
    // keep their meaning.
    slots_.assign(slots_.size() * 2, 0);
    for (std::uint32_t n = 0; n < spans_.size(); ++n) {
        const std::uint64_t hash = hashOf(textOf(n));
        slots_[slotOf(textOf(n), hash)] = (hash & ~std::uint64_t { UINT32_MAX }) | (n + 1);
    }
}

}  // namespace contacts::internal
