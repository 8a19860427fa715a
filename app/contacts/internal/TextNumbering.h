// Dense numbers for texts: each distinct text gets the next number from 0, kept in one buffer
// and one open-addressed table, so numbering tens of thousands of ids costs a few allocations
// instead of one per id. Not thread-safe; used inside one read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace contacts::internal {

class TextNumbering {
public:
    explicit TextNumbering(std::size_t expected = 0);

    // The number of `text` and whether it was given just now.
    std::pair<std::uint32_t, bool> insert(std::string_view text);
    [[nodiscard]] std::optional<std::uint32_t> find(std::string_view text) const;
    [[nodiscard]] std::size_t size() const { return spans_.size(); }

private:
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    [[nodiscard]] std::string_view textOf(std::uint32_t number) const;
    [[nodiscard]] static std::uint64_t hashOf(std::string_view text);
    [[nodiscard]] std::size_t slotOf(std::string_view text, std::uint64_t hash) const;
    void grow();

    std::string texts_;
    std::vector<Span> spans_;
    // 0 is an empty slot, else the text's hash in the high half and number + 1 in the low.
    std::vector<std::uint64_t> slots_;
};

}  // namespace contacts::internal
