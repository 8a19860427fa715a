/*
 * Turns a flat list of member rows into titled, sorted sections and fills in full records later,
 * in batches. load reads the rows and hands them to build, which groups and sorts places in the
 * list and moves each row only once its final position is known. recordAt then reads from the
 * store that load left in the result, and caches what it finds in the rows themselves. The section
 * lists must not be resized while recordAt runs, since it keeps pointers into them.
 */
#include "app/UI/corp/CorpMemberSections.h"

#include "app/Categories/LocalizedCompare.h"
#include "app/UI/corp/internal/CorpRules.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace {

// The administrators' ids as sameUserID compares them, made once per grouping rather than once
// per member.
std::vector<std::string> adminIDs(const foundation::Value& admins)
{
    std::vector<std::string> ids;
    for (const auto& a : admins.array())
        ids.push_back(corprules::userIDText(a));
    return ids;
}

bool isAdmin(const std::vector<std::string>& admins, const std::string& id)
{
    // A member without an id is never an administrator, even if an entry of the list gives empty
    // text.
    return !id.empty() && std::find(admins.begin(), admins.end(), id) != admins.end();
}

// The first character of `text` (a whole UTF-8 sequence), ASCII letters upper-cased.
std::string firstCharacter(const std::string& text)
{
    // `text` must not be empty; titleFor checks that first. The lead byte gives the length: 0xE5
    // means 3 bytes, 'l' means 1 and becomes 'L'. A stray continuation byte such as 0x85 is taken
    // alone, and substr stops at the end of a cut-off sequence.
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t n
        = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : (lead >= 0xC0 ? 2 : 1)));
    std::string first = text.substr(0, n);
    if (n == 1 && first[0] >= 'a' && first[0] <= 'z')
        first[0] = static_cast<char>(first[0] - 32);
    return first;
}

std::string titleFor(const JTMemberListRow& member, const std::vector<std::string>& admins)
{
    // Tested before the pinyin, so an administrator with pinyin "li" appears under the
    // administrators' title and not a second time under "L".
    if (isAdmin(admins, member.contacterID))
        return CorpMemberSections::kAdminTitle;
    if (!member.pinYin.empty())
        return firstCharacter(member.pinYin);
    return CorpMemberSections::kNoPinyinTitle;
}

// Fills only the three fields a row carries; the others keep their defaults.
std::shared_ptr<JTContacter> recordOfRow(const JTMemberListRow& row)
{
    auto record = std::make_shared<JTContacter>();
    record->contacterID = row.contacterID;
    record->name = row.name;
    record->pinYin = row.pinYin;
    return record;
}

}  // namespace

CorpMemberSections CorpMemberSections::load(
    std::shared_ptr<JTContactsDatabase> store, const foundation::Value& admins)
{
    if (!store)
        return {};
    CorpMemberSections out = build(store->getAllLocalMemberRows(), admins);
    // Set after grouping, so recordAt looks up row ids in the same store they came from.
    out.store = std::move(store);
    return out;
}

CorpMemberSections CorpMemberSections::build(
    std::vector<JTMemberListRow> members, const foundation::Value& admins)
{
    const std::vector<std::string> adminList = adminIDs(admins);
    // Titles in order of first appearance, each with its members' places in `members`.
    std::unordered_map<std::string, std::uint32_t> titleIndex;
    std::vector<std::string> found;
    std::vector<std::vector<std::uint32_t>> grouped;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].contacterID == kGatewayID)
            continue;
        // A new title gets the next free index, a known one returns its own. Pinyin "li", "wang",
        // "lu" give L = 0 and W = 1, with places {0, 2} and {1}.
        auto [it, fresh]
            = titleIndex.try_emplace(titleFor(members[i], adminList), std::uint32_t(found.size()));
        if (fresh) {
            found.push_back(it->first);
            grouped.emplace_back();
        }
        grouped[it->second].push_back(static_cast<std::uint32_t>(i));
    }
    // Byte order first, so titles the collator finds equal still come out the same every time.
    std::vector<std::uint32_t> order(found.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return found[a] < found[b]; });
    // Has to be stable, or the byte order made above would be lost among equal titles.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return LocalizedCaseInsensitiveLess {}(found[a], found[b]);
    });

    CorpMemberSections out;
    out.titles.reserve(order.size());
    out.rows.reserve(order.size());
    for (std::uint32_t t : order) {
        std::vector<std::uint32_t>& list = grouped[t];
        // Sorts places while the rows are still in `members`, because the comparison reads their
        // pinyin there. Equal pinyin keeps the order the rows came in.
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return members[a].pinYin < members[b].pinYin;
        });
        std::vector<Member> section;
        section.reserve(list.size());
        // Each place stands in exactly one group, so no row is moved from twice.
        for (std::uint32_t i : list)
            section.push_back({ std::move(members[i]), nullptr });
        out.titles.push_back(std::move(found[t]));
        out.rows.push_back(std::move(section));
    }
    return out;
}

std::size_t CorpMemberSections::memberCount() const
{
    std::size_t n = 0;
    for (const auto& r : rows)
        n += r.size();
    return n;
}

std::shared_ptr<JTContacter> CorpMemberSections::recordAt(std::size_t section, std::size_t row)
{
    if (section >= rows.size() || row >= rows[section].size())
        return nullptr;
    if (rows[section][row].record)
        return rows[section][row].record;
    // This row and the next ones without a record, across sections.
    std::vector<Member*> missing;
    std::vector<std::int64_t> rowIDs;
    // Starts at the requested row and goes on from row 0 of each following section. Asked for row
    // 30 of a 40-row section with no records yet, it takes rows 30 to 39 and then 0 to 21 of a
    // long enough next one, 32 in all.
    for (std::size_t s = section, r = row; s < rows.size() && missing.size() < kRecordsPerRead;
         ++s, r = 0) {
        for (; r < rows[s].size() && missing.size() < kRecordsPerRead; ++r) {
            if (!rows[s][r].record) {
                missing.push_back(&rows[s][r]);
                rowIDs.push_back(rows[s][r].row.rowID);
            }
        }
    }
    // Looked up by person rather than by position, so the store may return fewer records than
    // asked for, or in another order. Without a store the map stays empty.
    std::unordered_map<std::string, std::shared_ptr<JTContacter>> byID;
    if (store) {
        for (auto& record : store->getContactsWithRowIDs(rowIDs))
            byID.emplace(record->contacterID, std::move(record));
    }
    for (Member* m : missing) {
        // A row id that now holds somebody else counts as gone.
        auto it = byID.find(m->row.contacterID);
        // Every row collected gets a record, found or made up from the row, so none of them is
        // read again.
        m->record = it != byID.end() ? it->second : recordOfRow(m->row);
    }
    return rows[section][row].record;
}
