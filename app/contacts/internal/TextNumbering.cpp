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

std::size_t TextNumbering::slotOf(std::string_view text) const
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<std::string_view> {}(text)&mask;
    while (slots_[at] != 0 && textOf(slots_[at] - 1) != text)
        at = (at + 1) & mask;
    return at;
}

std::pair<std::uint32_t, bool> TextNumbering::insert(std::string_view text)
{
    std::size_t at = slotOf(text);
    if (slots_[at] != 0)
        return { slots_[at] - 1, false };
    assert(texts_.size() + text.size() <= UINT32_MAX && "texts fit 32-bit offsets");
    const auto number = static_cast<std::uint32_t>(spans_.size());
    spans_.push_back(
        { static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()) });
    texts_.append(text);
    slots_[at] = number + 1;
    if (spans_.size() * 2 > slots_.size())
        grow();
    return { number, true };
}

std::optional<std::uint32_t> TextNumbering::find(std::string_view text) const
{
    std::size_t at = slotOf(text);
    if (slots_[at] == 0)
        return std::nullopt;
    return slots_[at] - 1;
}

void TextNumbering::grow()
{
    slots_.assign(slots_.size() * 2, 0);
    for (std::uint32_t n = 0; n < spans_.size(); ++n)
        slots_[slotOf(textOf(n))] = n + 1;
}

}  // namespace contacts::internal
