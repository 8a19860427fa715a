/*
 * Turns contact rows into SQL and back: statements run through update() and query(), and rows
 * become contact and membership objects read by fixed column index. PendingRows gathers insert
 * rows and runs them through update(), so every statement that succeeds here moves one
 * process-wide atomic count. contactColumns() and contactFromRow() depend on the same column
 * order, so a new or moved column must be changed in both. Whoever fills a PendingRows must end
 * with flush(), because add() writes only full groups.
 */
#include "app/contacts/internal/ContactsSql.h"

#include <atomic>
#include <cassert>
#include <charconv>

namespace contacts::internal {

namespace {

// Column order of contactColumns(); contactFromRow reads by these indexes.
constexpr const char* kContactColumns[] = { "contacterID", "corpID", "actionType", "shortNum",
    "avatarUpdateTime", "avatarLastTime", "email", "name", "phone", "pinYin", "shortPinYin", "orgs",
    "signature", "fixedPhone", "alterPhone", "visible", "contactUrl" };
constexpr int kContactColumnCount = static_cast<int>(std::size(kContactColumns));

std::atomic<std::uint64_t> gChanges { 0 };

}  // namespace

void noteChange()
{
    // Release order pairs with the acquire load in changeCount(): a thread that sees the new count
    // also sees what this thread wrote before it.
    gChanges.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t changeCount()
{
    return gChanges.load(std::memory_order_acquire);
}

PendingRows::PendingRows(std::string_view head, std::string_view values, std::size_t width)
    : single_(std::string(head) + std::string(values))
    , multiple_(head)
    , width_(width)
{
    // Joins 16 copies of one row's placeholders with commas, so the long statement binds width *
    // 16 values: 80 for a width of 5.
    for (std::size_t i = 0; i < kRowsPerStatement; ++i) {
        if (i)
            multiple_ += ",";
        multiple_ += values;
    }
    pending_.reserve(width * kRowsPerStatement);
}

bool PendingRows::add(JTDatabase& db, std::vector<foundation::Value>& row)
{
    assert(row.size() == width_ && "a pending row has the width of its insert");
    for (foundation::Value& value : row)
        pending_.push_back(std::move(value));
    row.clear();
    // A group that is not yet full answers true without touching the database, so a bad row shows
    // up only at the sixteenth add() or in flush().
    if (pending_.size() < width_ * kRowsPerStatement)
        return true;
    bool ok = update(db, multiple_, pending_);
    // Cleared after a failure too, so a later call does not send the same rows again.
    pending_.clear();
    return ok;
}

bool PendingRows::flush(JTDatabase& db)
{
    std::span<const foundation::Value> rows(pending_);
    bool ok = true;
    // Steps one row width at a time: with width 5 and three rows left, the starts are 0, 5 and 10.
    // The first failure ends the loop, and the rows after it are dropped by the clear below.
    for (std::size_t start = 0; ok && start < rows.size(); start += width_)
        ok = update(db, single_, rows.subspan(start, width_));
    pending_.clear();
    return ok;
}

bool update(JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args)
{
    bool ok = db.executeCachedUpdate(sql, args);
    if (ok)
        noteChange();
    return ok;
}

bool query(JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args,
    const RowFn& onRow)
{
    JTDBResultSet rows = db.executeCachedQuery(sql, args);
    while (rows.next())
        onRow(rows);
    // next() answers false at the end of the rows and on an error alike; failed() tells them
    // apart.
    return !rows.failed();
}

std::optional<std::int64_t> parseNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" is refused although from_chars reads 12 from it. A
    // number beyond 64 bits is refused through ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string placeholders(std::size_t n)
{
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i)
        text += i ? ",?" : "?";
    return text;
}

std::string contactColumns(std::string_view table)
{
    std::string text;
    for (int i = 0; i < kContactColumnCount; ++i) {
        if (i)
            text += ",";
        if (!table.empty()) {
            text += table;
            text += ".";
        }
        text += kContactColumns[i];
    }
    return text;
}

std::shared_ptr<JTContacter> contactFromRow(
    const JTDBResultSet& row, bool splitOrgs, bool withDeptAndDuty)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = row.stringForColumnIndex(0);
    c->corpID = row.longLongIntForColumnIndex(1);
    c->actionType = row.longLongIntForColumnIndex(2);
    c->shortNum = row.longLongIntForColumnIndex(3);
    c->avatarUpdateTime = row.longLongIntForColumnIndex(4);
    c->avatarLastTime = row.longLongIntForColumnIndex(5);
    c->email = row.stringForColumnIndex(6);
    c->name = row.stringForColumnIndex(7);
    c->phone = row.stringForColumnIndex(8);
    c->pinYin = row.stringForColumnIndex(9);
    c->shortPinYin = row.stringForColumnIndex(10);
    std::string orgs = row.stringForColumnIndex(11);
    if (splitOrgs) {
        foundation::Array list;
        std::string_view text = orgs;
        // A stored "" gives one empty text, as every listing has always handed it out.
        while (true) {
            std::size_t comma = text.find(',');
            // Without a comma, substr takes the rest of the text. "a,,b" gives "a", "" and "b", so
            // empty parts keep their place.
            list.emplace_back(std::string(text.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            text.remove_prefix(comma + 1);
        }
        c->orgs = foundation::Value(std::move(list));
    } else {
        c->orgs = foundation::Value(std::move(orgs));
    }
    c->signature = row.stringForColumnIndex(12);
    c->fixedPhone = row.stringForColumnIndex(13);
    c->alterPhone = row.stringForColumnIndex(14);
    c->visible = row.longLongIntForColumnIndex(15) != 0;
    c->contactUrl = row.stringForColumnIndex(16);
    if (withDeptAndDuty) {
        // The optional columns follow the shared ones, at indexes 17 and 18; the query must select
        // them in that order.
        c->deptName = row.stringForColumnIndex(kContactColumnCount);
        c->duty = row.stringForColumnIndex(kContactColumnCount + 1);
    }
    return c;
}

std::shared_ptr<JTContacterDeptInfo> membershipFromRow(const JTDBResultSet& row, std::int64_t corp)
{
    auto info = std::make_shared<JTContacterDeptInfo>();
    info->corpID = corp;
    info->belongDeptID = row.longLongIntForColumnIndex(1);
    info->priority = row.longLongIntForColumnIndex(2);
    info->duty = row.stringForColumnIndex(3);
    info->position = row.stringForColumnIndex(4);
    info->listPriority = row.longLongIntForColumnIndex(5);
    return info;
}

// "ZhangSan" gives "ZS". A text without capitals gives an empty text, not nullopt, so callers can
// tell it from non-ASCII input.
std::optional<std::string> shortPinYin(std::string_view pinYin)
{
    std::string capitals;
    for (char c : pinYin) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            return std::nullopt;
        if (c >= 'A' && c <= 'Z')
            capitals += c;
    }
    return capitals;
}

std::optional<std::string> joinedOrgs(const foundation::Value& orgs)
{
    if (orgs.isString())
        return orgs.string();
    if (!orgs.isArray())
        return std::nullopt;
    std::string text;
    bool first = true;
    for (const foundation::Value& item : orgs.array()) {
        if (!first)
            text += ",";
        first = false;
        // An item that is neither text nor number adds nothing but keeps its comma: "a", null, "b"
        // is stored as "a,,b". An empty list gives "", not nullopt.
        text += item.isString() ? item.string() : item.isNumber() ? item.description() : "";
    }
    return text;
}

}  // namespace contacts::internal
