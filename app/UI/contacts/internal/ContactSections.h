// The one grouping of people into lettered sections that the pickers and the older contact
// lists share: a pure function over any item that leads to a person, so it runs on a screen's
// data queue and its result is handed to the main thread whole.
//
// Key of a person: his pinYin with every blank removed; its first character, ASCII letters
// upper-cased, or "没有拼音" when nothing is left. Keys follow the localised, case-insensitive
// order; rows within a key follow pinYin by plain comparison, ties in input order.
#pragma once

#include "app/api/models/JTModels.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace contactsinternal {

inline constexpr const char* kNoPinyinSectionKey = "没有拼音";
// The message gateway's contact, which the selector never lists.
inline constexpr const char* kGatewayContacterID = "80716";

template <class Item> struct ContactSections {
    std::vector<std::string> keys;
    std::vector<std::vector<Item>> rows;  // one list per key, same index

    [[nodiscard]] std::size_t rowCount() const
    {
        std::size_t n = 0;
        for (const auto& r : rows)
            n += r.size();
        return n;
    }
    // The section of `key`, or -1.
    [[nodiscard]] int indexOfKey(std::string_view key) const
    {
        auto it = std::find(keys.begin(), keys.end(), key);
        return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
    }
};

struct SectionRules {
    bool leaveOutGateway = false;
};

[[nodiscard]] std::string sectionKeyForPinyin(std::string_view pinYin);

// The order that sorts `keys` for display (indexes into `keys`).
[[nodiscard]] std::vector<std::size_t> localizedKeyOrder(const std::vector<std::string>& keys);

// `personOf(item)` answers a pointer to what the item is grouped by (a JTContacter, or a lean row
// with the same `contacterID` and `pinYin`), or nullptr to leave the item out.
template <class Item, class PersonOf>
[[nodiscard]] ContactSections<Item> buildContactSections(
    const std::vector<Item>& items, PersonOf personOf, SectionRules rules = {})
{
    struct Row {
        const std::string* pinYin;
        const Item* item;
    };
    std::vector<std::string> keys;
    std::vector<std::vector<Row>> buckets;
    std::unordered_map<std::string, std::size_t> indexOf;
    for (const Item& item : items) {
        const auto* person = personOf(item);
        if (!person || (rules.leaveOutGateway && person->contacterID == kGatewayContacterID))
            continue;
        std::string key = sectionKeyForPinyin(person->pinYin);
        auto [it, fresh] = indexOf.try_emplace(key, keys.size());
        if (fresh) {
            keys.push_back(std::move(key));
            buckets.emplace_back();
        }
        buckets[it->second].push_back({ &person->pinYin, &item });
    }

    ContactSections<Item> out;
    out.keys.reserve(keys.size());
    out.rows.reserve(keys.size());
    for (std::size_t k : localizedKeyOrder(keys)) {
        auto& bucket = buckets[k];
        std::stable_sort(bucket.begin(), bucket.end(),
            [](const Row& a, const Row& b) { return *a.pinYin < *b.pinYin; });
        std::vector<Item> list;
        list.reserve(bucket.size());
        for (const Row& row : bucket)
            list.push_back(*row.item);
        out.keys.push_back(std::move(keys[k]));
        out.rows.push_back(std::move(list));
    }
    return out;
}

// The common case: a list of people.
[[nodiscard]] inline ContactSections<std::shared_ptr<JTContacter>> buildContactSections(
    const std::vector<std::shared_ptr<JTContacter>>& people, SectionRules rules = {})
{
    return buildContactSections(
        people, [](const std::shared_ptr<JTContacter>& p) { return p.get(); }, rules);
}

}  // namespace contactsinternal
