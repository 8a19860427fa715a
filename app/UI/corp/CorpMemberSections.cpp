#include "app/UI/corp/CorpMemberSections.h"

#include "app/Categories/LocalizedCompare.h"
#include "app/UI/corp/internal/CorpRules.h"

#include <algorithm>
#include <map>

namespace {

bool isAdmin(const foundation::Value& admins, const std::string& id)
{
    for (const auto& a : admins.array()) {
        if (corprules::sameUserID(a, id))
            return true;
    }
    return false;
}

// The first character of `text` (a whole UTF-8 sequence), ASCII letters upper-cased.
std::string firstCharacter(const std::string& text)
{
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t n
        = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : (lead >= 0xC0 ? 2 : 1)));
    std::string first = text.substr(0, n);
    if (n == 1 && first[0] >= 'a' && first[0] <= 'z')
        first[0] = static_cast<char>(first[0] - 32);
    return first;
}

}  // namespace

std::string CorpMemberSections::titleFor(const JTContacter& member, const foundation::Value& admins)
{
    if (isAdmin(admins, member.contacterID))
        return kAdminTitle;
    if (!member.pinYin.empty())
        return firstCharacter(member.pinYin);
    return kNoPinyinTitle;
}

CorpMemberSections CorpMemberSections::build(
    const std::vector<std::shared_ptr<JTContacter>>& members, const foundation::Value& admins)
{
    std::map<std::string, std::vector<std::shared_ptr<JTContacter>>> grouped;
    for (const auto& member : members) {
        if (!member || member->contacterID == kGatewayID)
            continue;
        grouped[titleFor(*member, admins)].push_back(member);
    }
    CorpMemberSections out;
    for (auto& [title, list] : grouped) {
        std::stable_sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a->pinYin < b->pinYin; });
        out.titles.push_back(title);
    }
    std::sort(out.titles.begin(), out.titles.end(), LocalizedCaseInsensitiveLess {});
    for (const auto& title : out.titles)
        out.rows.push_back(std::move(grouped[title]));
    return out;
}

std::size_t CorpMemberSections::memberCount() const
{
    std::size_t n = 0;
    for (const auto& r : rows)
        n += r.size();
    return n;
}
