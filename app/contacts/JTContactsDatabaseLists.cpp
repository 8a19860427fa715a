// Lean reads for the corp lists, the member list and the department tree of a large corp: the
// lists read only the columns a row shows and build records later, a screenful at a time; the
// tree's counts merge the live people with their memberships as two covering index scans in
// person order, which costs a fraction of one index look-up per membership and no table of ids.
#include "app/contacts/JTContactsDatabase.h"

#include "app/contacts/internal/ContactsSql.h"
#include "app/contacts/internal/OwnCorpFirst.h"
#include "app/contacts/internal/TextNumbering.h"
#include "app/storage/JTDBHelper.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

using namespace contacts::internal;
using foundation::Value;

namespace {

// The live people of `keys` in their order, read kIdsPerStatement keys a statement with
// `sqlFor(n)`, which selects contactColumns() (then deptName and duty when `withDeptAndDuty`)
// and last the key; keys not found are left out, as is everything when the file cannot open.
JTContactsDatabase::Contacts contactsByKeys(JTDatabase& db, const std::vector<std::int64_t>& keys,
    bool withDeptAndDuty, const std::function<std::string(std::size_t n)>& sqlFor)
{
    JTContactsDatabase::Contacts found;
    if (keys.empty())
        return found;
    JTDatabaseUse use(db);
    if (!use.ok())
        return found;
    const int keyColumn = withDeptAndDuty ? 19 : 17;
    std::unordered_map<std::int64_t, std::shared_ptr<JTContacter>> byKey;
    forEachIdSpan(keys.size(), [&](std::size_t start, std::size_t n) {
        Args args(keys.begin() + static_cast<std::ptrdiff_t>(start),
            keys.begin() + static_cast<std::ptrdiff_t>(start + n));
        query(db, sqlFor(n), args, [&](const JTDBResultSet& row) {
            byKey[row.longLongIntForColumnIndex(keyColumn)]
                = contactFromRow(row, true, withDeptAndDuty);
        });
    });
    for (std::int64_t key : keys) {
        if (auto it = byKey.find(key); it != byKey.end())
            found.push_back(it->second);
    }
    return found;
}

}  // namespace

std::vector<JTContactListRow> JTContactsDatabase::getContactListRowsWithCorpID(
    std::string_view corpID, std::string_view departmentID)
{
    std::vector<JTContactListRow> rows;
    auto corp = parseNumber(corpID);
    auto dept = parseNumber(departmentID);
    if (!corp || !dept)
        return rows;
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return rows;
    Args args { Value(*corp) };
    // The departments of the listing's join: the subtree and the department itself, when stored.
    std::unordered_set<std::int64_t> departments;
    for (const std::string& id : subtree(*corp, *dept))
        departments.insert(*parseNumber(id));
    Args start { Value(*dept), Value(*corp) };
    if (!query(db, "SELECT deptID FROM DeptTable WHERE deptID=? AND corpID=?", start,
            [&](const JTDBResultSet&) { departments.insert(*dept); }))
        return rows;
    TextNumbering seen;
    query(db,
        "SELECT c.contacterID,c.name,c.phone,c.shortNum,c.visible,b.belongDeptID,b.rowid "
        "FROM ContactTable c JOIN BelongTable b ON b.contacterID=c.contacterID AND "
        "b.corpID=c.corpID WHERE c.corpID=? AND c.actionType IN (0,1) "
        "ORDER BY CAST(b.listPriority AS INTEGER), b.rowid",
        args, [&](const JTDBResultSet& row) {
            if (!departments.count(row.longLongIntForColumnIndex(5)))
                return;
            std::string id = row.stringForColumnIndex(0);
            if (!seen.insert(id).second)
                return;
            rows.push_back({ std::move(id), row.stringForColumnIndex(1),
                row.stringForColumnIndex(2), row.longLongIntForColumnIndex(3),
                row.longLongIntForColumnIndex(4) != 0, row.longLongIntForColumnIndex(6) });
        });
    return rows;
}

JTContactsDatabase::Contacts JTContactsDatabase::getContactsWithMembershipIDs(
    const std::vector<std::int64_t>& ids)
{
    // Joined like every corp listing, so deptName and duty are the membership's own.
    return contactsByKeys(helper_->database(), ids, true, [](std::size_t n) {
        return "SELECT " + contactColumns("c")
            + ",d.deptName,b.duty,b.rowid FROM ContactTable c "
              "JOIN BelongTable b ON b.contacterID=c.contacterID AND b.corpID=c.corpID "
              "JOIN DeptTable d ON d.deptID=b.belongDeptID AND d.corpID=b.corpID "
              "WHERE b.rowid IN ("
            + placeholders(n) + ") AND c.actionType IN (0,1)";
    });
}

std::vector<JTMemberListRow> JTContactsDatabase::getAllLocalMemberRows()
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return {};
    OwnCorpFirst<JTMemberListRow> rows;
    query(db,
        "SELECT contacterID,name,pinYin,corpID,rowid FROM ContactTable WHERE "
        "actionType IN (0,1) ORDER BY rowid",
        {}, [&](const JTDBResultSet& row) {
            const std::string_view id = row.textForColumnIndex(0);
            rows.offer(id, row.longLongIntForColumnIndex(3) == corpNumber_, [&] {
                return JTMemberListRow { std::string(id), row.stringForColumnIndex(1),
                    row.stringForColumnIndex(2), row.longLongIntForColumnIndex(4) };
            });
        });
    return std::move(rows).take();
}

std::vector<std::string> JTContactsDatabase::getAllLocalPhones()
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return {};
    OwnCorpFirst<std::string> byPerson;
    query(db,
        "SELECT contacterID,phone,corpID FROM ContactTable WHERE actionType IN (0,1) "
        "ORDER BY rowid",
        {}, [&](const JTDBResultSet& row) {
            byPerson.offer(row.textForColumnIndex(0),
                row.longLongIntForColumnIndex(2) == corpNumber_,
                [&] { return row.stringForColumnIndex(1); });
        });
    std::vector<std::string> phones = std::move(byPerson).take();
    std::erase(phones, std::string());
    return phones;
}

JTContactsDatabase::Contacts JTContactsDatabase::getContactsWithRowIDs(
    const std::vector<std::int64_t>& rowIDs)
{
    return contactsByKeys(helper_->database(), rowIDs, false, [](std::size_t n) {
        return "SELECT " + contactColumns() + ",rowid FROM ContactTable WHERE rowid IN ("
            + placeholders(n) + ") AND actionType IN (0,1)";
    });
}

std::vector<std::pair<std::uint32_t, std::int64_t>>
JTContactsDatabase::getLiveMembershipNumbersWithCorpID(std::string_view corpID)
{
    std::vector<std::pair<std::uint32_t, std::int64_t>> pairs;
    auto corp = parseNumber(corpID);
    if (!corp)
        return pairs;
    bool ok = forEachLiveMembership(
        *corp, [&](std::uint32_t person, std::int64_t dept) { pairs.emplace_back(person, dept); });
    if (!ok)
        pairs.clear();
    return pairs;
}

bool JTContactsDatabase::readDepartmentTreeWithCorpID(std::string_view corpID,
    const std::function<void(Departments)>& onDepartments, const MembershipFn& onMembership)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return false;
    // One opening for both reads: an opening costs as much as reading the departments.
    JTDatabaseUse use(helper_->database());
    if (!use.ok())
        return false;
    onDepartments(getDeptsWithCorpID(corpID));
    return forEachLiveMembership(*corp, onMembership);
}

bool JTContactsDatabase::forEachLiveMembership(std::int64_t corp, const MembershipFn& onMembership)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return false;
    Args args { Value(corp) };
    // Both sides in person order, each one scan of its covering index ("+" keeps the corp
    // indexes, which would add a look-up of the row and a sort, out of it): one merge, no table
    // of ids. The order is SQLite's binary one, which string_view's compare follows.
    JTDBResultSet live = db.executeCachedQuery(
        "SELECT contacterID FROM ContactTable WHERE +corpID=? AND actionType IN (0,1) "
        "ORDER BY contacterID",
        args);
    JTDBResultSet memberships = db.executeCachedQuery(
        "SELECT contacterID,belongDeptID FROM BelongTable WHERE +corpID=? ORDER BY contacterID",
        args);
    // A text read stays valid until its own cursor moves, so neither side is copied.
    bool hasLive = live.next();
    std::string_view liveID = hasLive ? live.textForColumnIndex(0) : std::string_view();
    // Numbers go to matched people in order, so they are dense.
    std::uint32_t people = 0;
    bool counted = false;
    while (hasLive && memberships.next()) {
        const std::string_view memberID = memberships.textForColumnIndex(0);
        int order = liveID.compare(memberID);
        while (order < 0 && (hasLive = live.next())) {
            liveID = live.textForColumnIndex(0);
            order = liveID.compare(memberID);
            counted = false;
        }
        if (!hasLive)
            break;
        if (order > 0)
            continue;  // not live, or no row
        if (!counted) {
            counted = true;
            ++people;
        }
        onMembership(people - 1, memberships.longLongIntForColumnIndex(1));
    }
    return !live.failed() && !memberships.failed();
}
