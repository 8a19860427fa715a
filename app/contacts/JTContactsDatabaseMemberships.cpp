// The memberships a corp listing carries: screens that show a person's duty in the current
// corp, or filter a department's direct members, read them from the listed records.
#include "app/contacts/JTContactsDatabase.h"

#include "app/contacts/internal/ContactsSql.h"
#include "app/storage/JTDBHelper.h"

#include <unordered_map>

using namespace contacts::internal;
using foundation::Value;

namespace {

// True when the value holds at least one usable department: a non-empty string, or an array with a
// number or a non-empty string in it. An array of [""] gives false.
bool namesADepartment(const foundation::Value& orgs)
{
    if (orgs.isString())
        return !orgs.string().empty();
    for (const foundation::Value& item : orgs.array()) {
        if (!item.string().empty() || item.isNumber())
            return true;
    }
    return false;
}

}  // namespace

void JTContactsDatabase::fillMemberships(Contacts& contacts, std::int64_t corp)
{
    if (contacts.empty())
        return;
    std::unordered_map<std::string, JTContacter*> byID;
    // The raw pointers stay valid because contacts owns the objects throughout the call.
    for (auto& c : contacts)
        byID.emplace(c->contacterID, c.get());
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return;
    Args args { Value(corp) };
    query(db,
        "SELECT contacterID,belongDeptID,priority,duty,position,listPriority FROM BelongTable "
        "WHERE corpID=? ORDER BY rowid",
        args, [&](const JTDBResultSet& row) {
            auto it = byID.find(row.stringForColumnIndex(0));
            // The statement reads the whole corp, so members outside the listing are skipped here.
            if (it == byID.end())
                return;
            it->second->contacterDeptInfoArray.push_back(membershipFromRow(row, corp));
        });
    // Second pass, once all memberships are attached: a record that names no department gets its
    // orgs from them, so rows for departments 12 and 30 give ["12","30"]. Orgs that already name
    // one are kept.
    for (auto& c : contacts) {
        if (namesADepartment(c->orgs) || c->contacterDeptInfoArray.empty())
            continue;
        foundation::Array orgs;
        for (const auto& info : c->contacterDeptInfoArray)
            orgs.emplace_back(std::to_string(info->belongDeptID));
        c->orgs = foundation::Value(std::move(orgs));
    }
}
