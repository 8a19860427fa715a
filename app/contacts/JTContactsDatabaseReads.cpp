// The contacts store's reads, department tree, related corps and avatar links. Screens and the
// pickers read from the main thread and from their own queues while a sync writes; every read
// is one bound statement (or one per chunk of ids) on the store's own connection.
#include "app/contacts/JTContactsDatabase.h"

#include "app/api/JTPlatformAPI.h"
#include "app/contacts/internal/ContactsSql.h"
#include "app/contacts/internal/OwnCorpFirst.h"
#include "app/contacts/internal/TextNumbering.h"
#include "app/storage/JTDBHelper.h"

#include <climits>
#include <unordered_map>
#include <unordered_set>

using namespace contacts::internal;
using foundation::Value;

namespace {

// Callers put "c." directly in front of this text, so it has to start with the column name and
// stay a single condition; a second column would go unqualified in the joined statements.
constexpr const char* kLive = "actionType IN (0,1)";

// Joined with the person's membership of the same corp and that corp's department, so another
// corp's membership can never lend its duty, department or list place.
std::string joinedSelect()
{
    // Both joins are inner: a person without a membership in a department the corp has drops out,
    // and one with two such memberships gives two rows. deptName and duty must stay behind the
    // contact columns, because listing() tells this select from a plain one by its width.
    return "SELECT " + contactColumns("c")
        + ",d.deptName,b.duty FROM ContactTable c "
          "JOIN BelongTable b ON b.contacterID=c.contacterID AND b.corpID=c.corpID "
          "JOIN DeptTable d ON d.deptID=b.belongDeptID AND d.corpID=b.corpID ";
}

// The cast gives numeric order where the value is text: "9" comes before "10", which plain text
// order would reverse. Equal places fall back to the order the memberships were stored. The
// statement must use the alias b for BelongTable.
constexpr const char* kAddressListOrder = " ORDER BY CAST(b.listPriority AS INTEGER), b.rowid";

// Reads by position, so the indexes have to follow kDeptColumns exactly.
std::shared_ptr<JTDepartment> departmentFromRow(const JTDBResultSet& row)
{
    auto d = std::make_shared<JTDepartment>();
    d->deptID = row.longLongIntForColumnIndex(0);
    d->corpID = row.longLongIntForColumnIndex(1);
    d->actionType = row.longLongIntForColumnIndex(2);
    d->belongDeptID = row.longLongIntForColumnIndex(3);
    d->priority = row.longLongIntForColumnIndex(4);
    d->deptName = row.stringForColumnIndex(5);
    return d;
}

// The order is shared with departmentFromRow(): a column added or moved here needs the same change
// there.
constexpr const char* kDeptColumns = "deptID,corpID,actionType,belongDeptID,priority,deptName";

}  // namespace

// Runs a select that starts with contactColumns() and collects its rows under the person's ID.
// preferOwnCorp marks rows of the store's own corp for the collector; statements limited to one
// corp or one row pass false. An unusable database gives an empty list, the same as no match.
JTContactsDatabase::Contacts JTContactsDatabase::listing(
    std::string_view sql, const std::vector<Value>& args, bool splitOrgs, bool preferOwnCorp)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return {};
    OwnCorpFirst<std::shared_ptr<JTContacter>> contacts;
    // The contact is built in a callback, so a row is only converted when the collector asks for
    // it. More than 17 columns means the row came from joinedSelect() and also carries deptName
    // and duty; changing the contact column list means checking this number.
    query(db, sql, args, [&](const JTDBResultSet& row) {
        // Columns 0 and 1 of contactColumns() are the person and his corp.
        contacts.offer(row.textForColumnIndex(0),
            preferOwnCorp && row.longLongIntForColumnIndex(1) == corpNumber_,
            [&] { return contactFromRow(row, splitOrgs, row.columnCount() > 17); });
    });
    return std::move(contacts).take();
}

// People ------------------------------------------------------------------------------------

std::uint64_t JTContactsDatabase::changeCount()
{
    // The qualified name is needed: a plain changeCount() would find this member first and call
    // itself without end.
    return contacts::internal::changeCount();
}

std::shared_ptr<JTContacter> JTContactsDatabase::getLocalContacterWithContactID(
    std::string_view contactID)
{
    if (contactID.empty())
        return nullptr;
    // corpID=? evaluates to 1 or 0, so DESC puts the own corp's row first and another corp's row
    // serves only as a fallback. There is no kLive here, so a record is found by ID whatever its
    // actionType.
    auto found = listing("SELECT " + contactColumns()
            + " FROM ContactTable WHERE contacterID=? ORDER BY corpID=? DESC, rowid LIMIT 1",
        { Value(std::string(contactID)), Value(corpNumber_) }, false, false);
    return found.empty() ? nullptr : found.front();
}

// The result follows stored order within each chunk, not the order of the IDs asked for, and
// unknown IDs are simply absent. Callers that need one result per ID must match them up
// themselves, as getContactsName() does.
JTContactsDatabase::Contacts JTContactsDatabase::getContactsWithIDs(
    const std::vector<std::string>& contactIDs)
{
    Contacts all;
    forEachIdSpan(contactIDs.size(), [&](std::size_t start, std::size_t n) {
        Args args;
        // All rows of one ID fall into the same chunk, so the own-corp preference can compare them
        // within a single listing.
        for (std::size_t i = start; i < start + n; ++i)
            args.emplace_back(contactIDs[i]);
        auto part
            = listing("SELECT " + contactColumns() + " FROM ContactTable WHERE contacterID IN ("
                    + placeholders(n) + ") ORDER BY rowid",
                args, false, true);
        all.insert(all.end(), part.begin(), part.end());
    });
    return all;
}

std::shared_ptr<JTContacter> JTContactsDatabase::getLocalContacterWithEmail(std::string_view email)
{
    // Own corp first, then the newest row, where the look-up by ID takes the oldest. The values
    // are bound in the order of the question marks: email, then corp.
    auto found = listing("SELECT " + contactColumns() + " FROM ContactTable WHERE email=? AND "
            + kLive + " ORDER BY corpID=? DESC, rowid DESC LIMIT 1",
        { Value(std::string(email)), Value(corpNumber_) }, false, false);
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<JTContacter> JTContactsDatabase::getLocalContacterWithPhoneNum(
    std::string_view phone)
{
    // An exact text match: the number has to be written as it is stored, with the same prefix and
    // spacing.
    auto found = listing("SELECT " + contactColumns() + " FROM ContactTable WHERE phone=? AND "
            + kLive + " ORDER BY corpID=? DESC, rowid DESC LIMIT 1",
        { Value(std::string(phone)), Value(corpNumber_) }, false, false);
    return found.empty() ? nullptr : found.front();
}

JTContactsDatabase::Contacts JTContactsDatabase::getAllLocalContacter()
{
    // Covers all corps in the file, so a person can have several rows; the last argument asks for
    // the own corp's one to be preferred.
    return listing(
        "SELECT " + contactColumns() + " FROM ContactTable WHERE " + kLive + " ORDER BY rowid", {},
        true, true);
}

JTContactsDatabase::Contacts JTContactsDatabase::getAllLocalContacterWithCorpID(
    std::string_view corpID)
{
    // Corp IDs arrive as text but are bound as numbers; text that doesn't parse yields an empty
    // list without touching the database.
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    // One use for both reads, so the file opens once.
    JTDatabaseUse use(helper_->database());
    auto contacts = listing("SELECT " + contactColumns() + " FROM ContactTable WHERE corpID=? AND "
            + kLive + " ORDER BY rowid",
        { Value(*corp) }, true, false);
    // Memberships are added afterwards instead of joined, so people without any membership stay in
    // this listing.
    fillMemberships(contacts, *corp);
    return contacts;
}

JTContactsDatabase::Contacts JTContactsDatabase::getAllLocalContacterWithCorpIDByPriority(
    std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    // Unlike getAllLocalContacterWithCorpID(), this goes through the joins, so it leaves out
    // people who have no membership in a department of the corp.
    return listing(joinedSelect() + "WHERE c.corpID=? AND c." + kLive + kAddressListOrder,
        { Value(*corp) }, true, false);
}

JTContactsDatabase::Contacts JTContactsDatabase::getLocalContactersWithCorpID(
    std::string_view corpID, std::string_view departmentID)
{
    auto corp = parseNumber(corpID);
    auto dept = parseNumber(departmentID);
    if (!corp || !dept)
        return {};
    std::vector<std::string> ids = subtree(*corp, *dept);
    // subtree() returns only the departments below the given one, so that one is added here to
    // include its direct members.
    ids.insert(ids.begin(), std::to_string(*dept));
    Contacts all;
    // Shared by all chunks: a person in two departments that land in different chunks would
    // otherwise be listed twice. The first chunk to name him decides his place.
    std::unordered_set<std::string> seen;
    // The subtree of a big corp may pass the chunk size; each chunk keeps address-list order
    // and the chunks follow each other, so long department lists are the only place it shows.
    forEachIdSpan(ids.size(), [&](std::size_t start, std::size_t n) {
        Args args { Value(*corp) };
        // The IDs were produced by std::to_string from 64-bit numbers, so the result is
        // dereferenced without a check. Text from elsewhere would need one.
        for (std::size_t i = start; i < start + n; ++i)
            args.emplace_back(*parseNumber(ids[i]));
        auto part = listing(joinedSelect() + "WHERE c.corpID=? AND c." + kLive
                + " AND b.belongDeptID IN (" + placeholders(n) + ")" + kAddressListOrder,
            args, true, false);
        for (auto& c : part) {
            if (seen.insert(c->contacterID).second)
                all.push_back(std::move(c));
        }
    });
    return all;
}

JTContactsDatabase::Contacts JTContactsDatabase::getLocalContactsWithDeptID(std::int64_t deptID)
{
    // Direct members only, without the departments below. No corp is given: the join pairs each
    // membership with the contact row of the same corp, and a department number found in several
    // corps matches in all of them.
    return listing("SELECT " + contactColumns("c")
            + " FROM BelongTable b JOIN ContactTable c ON c.contacterID=b.contacterID AND "
              "c.corpID=b.corpID WHERE b.belongDeptID=? AND c."
            + kLive + " ORDER BY b.rowid",
        { Value(deptID) }, false, false);
}

std::vector<std::shared_ptr<JTContacterDeptInfo>> JTContactsDatabase::getBelongDeptIDsWithContactID(
    std::string_view contactID)
{
    Args args { Value(std::string(contactID)) };
    // Covers the person's memberships in every corp. The columns after the first keep the order
    // used in fillMemberships(), since membershipFromRow() reads both results; here the corp comes
    // from column 0.
    return readRows(helper_->database(),
        "SELECT corpID,belongDeptID,priority,duty,position,listPriority FROM BelongTable "
        "WHERE contacterID=? ORDER BY rowid",
        args, [](const JTDBResultSet& row) {
            return membershipFromRow(row, row.longLongIntForColumnIndex(0));
        });
}

std::vector<std::pair<std::string, std::int64_t>> JTContactsDatabase::getLiveMembershipsWithCorpID(
    std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    Args args { Value(*corp) };
    // One pair of person and department per membership, so a person in two departments appears
    // twice. DeptTable is not consulted, so a pair may name a department that has no row there.
    return readRows(helper_->database(),
        "SELECT b.contacterID,b.belongDeptID FROM BelongTable b JOIN ContactTable c "
        "ON c.contacterID=b.contacterID AND c.corpID=b.corpID WHERE b.corpID=?1 AND c."
            + std::string(kLive) + " ORDER BY b.rowid",
        args, [](const JTDBResultSet& row) {
            return std::pair(row.stringForColumnIndex(0), row.longLongIntForColumnIndex(1));
        });
}

// Returns exactly one name per ID, in the same order and with repeats kept: {"a","b","a"} gives
// three names. An ID that is not stored, or is stored with an empty name, gets kUnknownMemberName.
std::vector<std::string> JTContactsDatabase::getContactsName(const std::vector<std::string>& ids)
{
    std::vector<std::string> names;
    if (ids.empty())
        return names;
    std::unordered_map<std::string, std::string> byID;
    // The map is needed because getContactsWithIDs() returns rows in stored order and omits
    // unknown IDs, so positions can't be paired.
    for (const auto& c : getContactsWithIDs(ids))
        byID[c->contacterID] = c->name;
    for (const std::string& id : ids) {
        auto it = byID.find(id);
        bool known = it != byID.end() && !it->second.empty();
        names.push_back(known ? it->second : std::string(kUnknownMemberName));
    }
    return names;
}

// Search ------------------------------------------------------------------------------------

namespace {

// The text as a LIKE pattern that matches it anywhere, with "\" escaping the wildcards.
std::string containsPattern(std::string_view text)
{
    // "50%_a" becomes "%50\%\_a%", and empty text becomes "%%", which matches any non-null value.
    // The statement must say ESCAPE '\' for this to work. Going byte by byte is fine for UTF-8,
    // whose multi-byte characters never contain these three ASCII bytes.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// The outer parentheses keep the OR terms together when callers append AND conditions; without
// them the corp and actionType tests would apply to the last term only. The numbered ?1 lets one
// bound pattern serve all four columns, so further parameters start at ?2.
constexpr const char* kSearchCondition
    = "(name LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE '\\' OR pinYin LIKE ?1 ESCAPE '\\' "
      "OR shortPinYin LIKE ?1 ESCAPE '\\')";

}  // namespace

JTContactsDatabase::Contacts JTContactsDatabase::searchLocalContacter(std::string_view text)
{
    // Searches all corps, hence the preference for the own corp's row when a person matches in
    // several.
    return listing("SELECT " + contactColumns() + " FROM ContactTable WHERE " + kSearchCondition
            + " AND " + kLive + " ORDER BY rowid",
        { Value(containsPattern(text)) }, false, true);
}

JTContactsDatabase::Contacts JTContactsDatabase::searchLocalContacter(
    std::string_view text, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    return listing("SELECT " + contactColumns() + " FROM ContactTable WHERE " + kSearchCondition
            + " AND corpID=?2 AND " + kLive + " ORDER BY rowid",
        { Value(containsPattern(text)), Value(*corp) }, false, false);
}

JTContactsDatabase::Contacts JTContactsDatabase::searchLocalContacterWithEmail(
    std::string_view text, std::string_view corpID, std::size_t limit)
{
    auto corp = parseNumber(corpID);
    // A limit of zero asks for nothing, so no statement is run.
    if (!corp || limit == 0)
        return {};
    // Matches on email in place of phone. email<>'' drops people without an address, NULL
    // included, even when their name matches, so each row counted against the limit has an email.
    return listing("SELECT " + contactColumns()
            + " FROM ContactTable WHERE (name LIKE ?1 ESCAPE '\\' OR pinYin LIKE ?1 ESCAPE '\\' "
              "OR shortPinYin LIKE ?1 ESCAPE '\\' OR email LIKE ?1 ESCAPE '\\') AND email<>'' "
              "AND corpID=?2 AND "
            + kLive + " ORDER BY rowid LIMIT ?3",
        { Value(containsPattern(text)), Value(*corp), Value(static_cast<std::int64_t>(limit)) },
        false, false);
}

namespace {

// The search condition without the number match for people who may not show theirs.
constexpr const char* kPickerSearchCondition
    = "(name LIKE ?1 ESCAPE '\\' OR pinYin LIKE ?1 ESCAPE '\\' OR shortPinYin LIKE ?1 "
      "ESCAPE '\\' OR (visible<>0 AND phone LIKE ?1 ESCAPE '\\'))";

}  // namespace

// Builds the picker's list in three reads: the corp's departments, the count and row range of its
// contacts, then the memberships in address-list order, keeping the first valid one per person. It
// skips full contact objects and returns only the ID, name, pinYin and two row numbers.
std::vector<JTContactPickerRow> JTContactsDatabase::getContactPickerRowsWithCorpID(
    std::string_view corpID)
{
    std::vector<JTContactPickerRow> rows;
    auto corp = parseNumber(corpID);
    if (!corp)
        return rows;
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return rows;
    // Both reads see one state of the file; a caller's transaction already gives one.
    const bool ownRead = !db.inTransaction() && db.beginDeferredTransaction();
    Args args { Value(*corp) };
    // A membership counts only in a department the corp has, as in the listing. The corp's few
    // hundred departments are checked in memory: a department look-up per membership cost
    // the read a fifth of its time.
    std::unordered_set<std::int64_t> departments;
    // min and max are NULL for a corp without contacts, which is why the later work depends on
    // people being above zero.
    std::int64_t people = 0, firstRow = 0, lastRow = -1;
    // The second read is skipped if the first fails. A failure doesn't return early: it leaves
    // rows empty and runs on to the end, where a transaction opened above is closed.
    bool read = query(db, "SELECT deptID FROM DeptTable WHERE corpID=?", args,
                    [&](const JTDBResultSet& row) {
                        departments.insert(row.longLongIntForColumnIndex(0));
                    })
        && query(db, "SELECT count(*),min(rowid),max(rowid) FROM ContactTable WHERE corpID=?", args,
            [&](const JTDBResultSet& row) {
                people = row.longLongIntForColumnIndex(0);
                firstRow = row.longLongIntForColumnIndex(1);
                lastRow = row.longLongIntForColumnIndex(2);
            });
    if (read && people > 0) {
        // The corp's rows bound the people listed; tens of thousands of rows grown by doubling
        // would be copied and faulted in several times over.
        rows.reserve(static_cast<std::size_t>(people));
        // A person is placed by his first membership in address-list order, as in the listing.
        // He has one row in the corp (the file's unique key), so his row's number tells him
        // apart: a flag per row of the corp's span, or a set when the span is sparse.
        const std::uint64_t span = static_cast<std::uint64_t>(lastRow - firstRow) + 1;
        // With 1000 people in rows 5001 to 8000 the span is 3000, within the limit of 4000, so
        // flags are used. Spread over rows 1 to 100000 they would need 100000 flags, so the set
        // takes over. Flags therefore cost at most four bits per person.
        const bool dense = lastRow >= firstRow && span <= 4 * static_cast<std::uint64_t>(people);
        std::vector<bool> seenRows(dense ? span : 0);
        std::unordered_set<std::int64_t> seenSparse;
        // Returns true only on the first call for a row number. A number outside the counted range
        // goes to the set, so the flags are never indexed past their ends.
        auto firstTime = [&](std::int64_t rowID) {
            if (dense && rowID >= firstRow && rowID <= lastRow) {
                // For vector<bool>, auto yields a reference to the bit and not a copy, so
                // assigning to flag below updates seenRows. That is also why the old value has to
                // be saved in fresh first.
                auto flag = seenRows[static_cast<std::size_t>(rowID - firstRow)];
                const bool fresh = !flag;
                flag = true;
                return fresh;
            }
            return seenSparse.insert(rowID).second;
        };
        query(db,
            "SELECT c.contacterID,c.name,c.pinYin,b.rowid,c.rowid,b.belongDeptID FROM "
            "ContactTable c JOIN BelongTable b ON b.contacterID=c.contacterID AND "
            "b.corpID=c.corpID WHERE c.corpID=? AND c."
                + std::string(kLive) + kAddressListOrder,
            args, [&](const JTDBResultSet& row) {
                // This test must come before firstTime(). If a person's first membership names a
                // department the corp lacks, marking him as seen there would discard his later,
                // valid membership and drop him from the list.
                if (!departments.contains(row.longLongIntForColumnIndex(5)))
                    return;
                const std::int64_t rowID = row.longLongIntForColumnIndex(4);
                if (!firstTime(rowID))
                    return;
                // The two numbers are the row of the membership that placed him and the row of his
                // contact record, in that order.
                rows.push_back({ row.stringForColumnIndex(0), row.stringForColumnIndex(1),
                    row.stringForColumnIndex(2), row.longLongIntForColumnIndex(3), rowID });
            });
    }
    // Only read: ending it cannot lose anything, and the outermost close ends it regardless.
    if (ownRead)
        (void)db.commit();
    return rows;
}

// Reads ContactTable alone, so people without a membership are found too. Results come in stored
// order, not address-list order.
std::vector<JTContactPickerRow> JTContactsDatabase::searchContactPickerRows(
    std::string_view text, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    Args args { Value(containsPattern(text)), Value(*corp) };
    return readRows(helper_->database(),
        "SELECT contacterID,name,pinYin,rowid FROM ContactTable WHERE "
            + std::string(kPickerSearchCondition) + " AND corpID=?2 AND " + kLive
            + " ORDER BY rowid",
        args, [](const JTDBResultSet& row) {
            // The membership row number is 0 because no membership was read; the contact's own row
            // number comes last, as in the full list.
            return JTContactPickerRow { row.stringForColumnIndex(0), row.stringForColumnIndex(1),
                row.stringForColumnIndex(2), 0, row.longLongIntForColumnIndex(3) };
        });
}

// Departments -------------------------------------------------------------------------------

std::vector<std::string> JTContactsDatabase::subtree(std::int64_t corp, std::int64_t deptID)
{
    // One read of the corp's tree, then a walk in memory.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
    {
        // The inner block ends the database use before the walk starts, so the connection isn't
        // held while working in memory.
        JTDatabase& db = helper_->database();
        JTDatabaseUse use(db);
        if (!use.ok())
            return {};
        Args args { Value(corp) };
        query(db, "SELECT deptID,belongDeptID FROM DeptTable WHERE corpID=? ORDER BY rowid", args,
            [&](const JTDBResultSet& row) {
                // Column 1 is the parent and column 0 the child. Appending in rowid order keeps
                // siblings in stored order.
                children[row.longLongIntForColumnIndex(1)].push_back(
                    row.longLongIntForColumnIndex(0));
            });
    }
    // Collects IDs depth first, each parent ahead of its children. With 2 and 3 under 1, and 4
    // under 2, starting at 1 gives "2", "4", "3"; the starting department is not included.
    std::vector<std::string> ids;
    // The visited set stops a department that is its own ancestor (inconsistent data).
    std::unordered_set<std::int64_t> visited { deptID };
    std::vector<std::int64_t> stack;
    auto pushChildren = [&](std::int64_t parent) {
        auto it = children.find(parent);
        if (it == children.end())
            return;
        // Pushed in reverse because the stack hands back the last entry first: children 2 and 3 go
        // on as 3, 2 and come off as 2, 3.
        for (auto child = it->second.rbegin(); child != it->second.rend(); ++child)
            stack.push_back(*child);
    };
    pushChildren(deptID);
    while (!stack.empty()) {
        std::int64_t id = stack.back();
        stack.pop_back();
        // A department is marked when popped, not when pushed, so it may wait on the stack twice
        // but is added and expanded once.
        if (!visited.insert(id).second)
            continue;
        ids.push_back(std::to_string(id));
        pushChildren(id);
    }
    return ids;
}

std::vector<std::string> JTContactsDatabase::getChildDepartIDsWithDepartID(
    std::string_view departmentID)
{
    auto dept = parseNumber(departmentID);
    // Always walks the store's own corp. An ID that doesn't parse gives the same empty list as a
    // department without children.
    return dept ? subtree(corpNumber_, *dept) : std::vector<std::string> {};
}

std::shared_ptr<JTDepartment> JTContactsDatabase::getRootDeptWithCorpID(std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return nullptr;
    Args args { Value(*corp) };
    // A root is a department whose parent is 0; if the corp has several, the earliest stored one
    // is returned. The result is null when there is none.
    return readFirst(helper_->database(),
        std::string("SELECT ") + kDeptColumns
            + " FROM DeptTable WHERE corpID=? AND belongDeptID=0 ORDER BY rowid LIMIT 1",
        args, departmentFromRow)
        .value_or(nullptr);
}

std::int64_t JTContactsDatabase::deptNumWithCorpID(std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    // An unreadable corp ID gives the largest number, not 0, so callers can tell it from a corp
    // that has no departments.
    if (!corp)
        return INT64_MAX;
    Args args { Value(*corp) };
    // count(*) yields a row even when nothing matches, so the fallback of 0 applies only when the
    // read itself gives no row.
    return readFirst(helper_->database(), "SELECT count(*) FROM DeptTable WHERE corpID=?", args,
        [](const JTDBResultSet& row) { return row.longLongIntForColumnIndex(0); })
        .value_or(0);
}

std::shared_ptr<JTDepartment> JTContactsDatabase::getLocalDeptData(std::int64_t deptID)
{
    Args args { Value(deptID), Value(corpNumber_) };
    // The same department number may exist in several corps: the own corp's row wins, and
    // otherwise the newest one.
    return readFirst(helper_->database(),
        std::string("SELECT ") + kDeptColumns
            + " FROM DeptTable WHERE deptID=? ORDER BY corpID=? DESC, rowid DESC LIMIT 1",
        args, departmentFromRow)
        .value_or(nullptr);
}

JTContactsDatabase::Departments JTContactsDatabase::getLocalDeptsWithDeptID(std::int64_t deptID)
{
    Args args { Value(deptID) };
    // Direct children only, in any corp that uses this parent number. Passing 0 therefore lists
    // the roots of all stored corps.
    return readRows(helper_->database(),
        std::string("SELECT ") + kDeptColumns
            + " FROM DeptTable WHERE belongDeptID=? ORDER BY rowid",
        args, departmentFromRow);
}

JTContactsDatabase::Departments JTContactsDatabase::getDeptsWithCorpID(std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    Args args { Value(*corp) };
    // A flat list with the root included; the tree has to be rebuilt from each entry's
    // belongDeptID.
    return readRows(helper_->database(),
        std::string("SELECT ") + kDeptColumns + " FROM DeptTable WHERE corpID=? ORDER BY rowid",
        args, departmentFromRow);
}

// Related corps -----------------------------------------------------------------------------

bool JTContactsDatabase::insertRelateCorpListsWithCorpArr(
    const std::vector<PXRelateCorpInfoModel>& corps, std::string_view currentCorpID)
{
    // Nothing to store counts as success, and existing records stay as they are.
    if (corps.empty())
        return true;
    auto current = parseNumber(currentCorpID);
    if (!current)
        return false;
    JTDatabase& db = helper_->database();
    // The whole list shares one transaction, and returning false from the lambda reports the
    // failure of any single corp to runInTransaction().
    return runInTransaction([&] {
        for (const PXRelateCorpInfoModel& corp : corps) {
            std::string id = std::to_string(corp.id);
            // The count decides between update and insert. It runs inside the transaction, so a
            // corp listed twice is inserted the first time and found and updated the second.
            std::int64_t rows = 0;
            Args find { Value(id) };
            bool ok = query(db, "SELECT count(*) FROM RelateCorpTable WHERE relateCorpID=?", find,
                [&](const JTDBResultSet& row) { rows = row.longLongIntForColumnIndex(0); });
            if (!ok)
                return false;
            // One argument list serves both statements, which name their values in the same order:
            // current corp, name, related corp. Reordering the columns in one means reordering the
            // other. Both IDs are bound as text in this table.
            Args args { Value(std::to_string(*current)), Value(corp.name), Value(id) };
            ok = rows > 0 ? update(db,
                     "UPDATE RelateCorpTable SET corpID=?,isDownload=1,relateCorpName=? WHERE "
                     "relateCorpID=?",
                     args)
                          : update(db,
                              "INSERT INTO RelateCorpTable(corpID,isDownload,relateCorpName,"
                              "relateCorpID) VALUES(?,1,?,?)",
                              args);
            if (!ok)
                return false;
        }
        return true;
    });
}

bool JTContactsDatabase::setRelateCorpIsDownloadStateWithRelateCorpID(
    std::int64_t relateCorpID, bool isDownload)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    // The related corp's number is turned into text to match how
    // insertRelateCorpListsWithCorpArr() stores it.
    Args args { Value(static_cast<std::int64_t>(isDownload ? 1 : 0)),
        Value(std::to_string(relateCorpID)) };
    return use.ok()
        && update(db, "UPDATE RelateCorpTable SET isDownload=? WHERE relateCorpID=?", args);
}

std::vector<PXRelateCorpInfoModel> JTContactsDatabase::getHadDownloadRelateCorpsWithCorpID(
    std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    Args args { Value(std::to_string(*corp)) };
    // The member count is worked out at read time from the related corp's contacts. The cast is
    // there because relateCorpID is written as text while ContactTable is queried by number. The
    // actionType test repeats kLive, so the two have to change together.
    return readRows(helper_->database(),
        "SELECT r.relateCorpID,r.relateCorpName,(SELECT count(*) FROM ContactTable c WHERE "
        "c.corpID=CAST(r.relateCorpID AS INTEGER) AND c.actionType IN (0,1)) FROM "
        "RelateCorpTable r WHERE r.corpID=? AND r.isDownload=1 ORDER BY r.rowid",
        args, [](const JTDBResultSet& row) {
            PXRelateCorpInfoModel m;
            // A stored ID that doesn't parse comes back as 0 and the record is still listed.
            m.id = parseNumber(row.stringForColumnIndex(0)).value_or(0);
            m.name = row.stringForColumnIndex(1);
            m.corpMembersNum = row.longLongIntForColumnIndex(2);
            return m;
        });
}

bool JTContactsDatabase::deleteCorp(std::string_view relateCorpID)
{
    auto corp = parseNumber(relateCorpID);
    if (!corp)
        return false;
    JTDatabase& db = helper_->database();
    // Two bindings of the same corp: a number for the contact, department and membership tables,
    // text for RelateCorpTable.
    Args byCorp { Value(*corp) };
    Args byRecord { Value(std::to_string(*corp)) };
    return runInTransaction([&] {
        // The chain stops at the first statement that fails, and its false result is what
        // runInTransaction() receives.
        return update(db, "DELETE FROM ContactTable WHERE corpID=?", byCorp)
            && update(db, "DELETE FROM DeptTable WHERE corpID=?", byCorp)
            && update(db, "DELETE FROM BelongTable WHERE corpID=?", byCorp)
            && update(db, "DELETE FROM RelateCorpTable WHERE relateCorpID=?", byRecord);
    });
}

// Avatar links ------------------------------------------------------------------------------

bool JTContactsDatabase::updateLocalContactsUrlData(
    const std::vector<PXContactUrlModel>& links, std::string_view corpID)
{
    // An empty list leaves the stored links in place; it is not a way to clear them.
    if (links.empty())
        return true;
    JTDatabase& db = helper_->database();
    return runInTransaction([&] {
        // Clears the links of all corps, not just corpID's, so the list passed in becomes the
        // whole table. Sharing a transaction with the inserts keeps other connections from seeing
        // the table half filled.
        if (!update(db, "DELETE FROM ContactUrlTable", {}))
            return false;
        for (const PXContactUrlModel& link : links) {
            Args args { Value(link.uid), Value(link.url), Value(std::string(corpID)) };
            if (!update(db,
                    "INSERT INTO ContactUrlTable(contacterID,contactUrl,corpID) VALUES(?,?,?)",
                    args))
                return false;
        }
        return true;
    });
}

std::vector<PXContactUrlModel> JTContactsDatabase::getAllLocalContactsUrl()
{
    return readRows(helper_->database(),
        "SELECT contacterID,contactUrl FROM ContactUrlTable ORDER BY rowid", {},
        [](const JTDBResultSet& row) {
            return PXContactUrlModel { row.stringForColumnIndex(0), row.stringForColumnIndex(1) };
        });
}

std::optional<std::string> JTContactsDatabase::getContactHeadIconURLStringByContacterID(
    std::string_view contactID)
{
    Args args { Value(std::string(contactID)) };
    // No value means no link is stored for the person, which callers can tell apart from a stored
    // empty link.
    return readFirst(helper_->database(),
        "SELECT contactUrl FROM ContactUrlTable WHERE contacterID=? ORDER BY rowid LIMIT 1", args,
        [](const JTDBResultSet& row) { return row.stringForColumnIndex(0); });
}

std::vector<PXContactUrlModel> JTContactsDatabase::getAllLocalUrlModelWithCorpID(
    std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return {};
    Args args { Value(*corp) };
    // These links are not read from ContactUrlTable: only the IDs come from the database, and each
    // link is produced by JTPlatformAPI. Contacts of every actionType are included.
    return readRows(helper_->database(),
        "SELECT contacterID FROM ContactTable WHERE corpID=? ORDER BY rowid", args,
        [](const JTDBResultSet& row) {
            std::string id = row.stringForColumnIndex(0);
            return PXContactUrlModel { id, JTPlatformAPI::getAvatarUrlStr(id) };
        });
}
