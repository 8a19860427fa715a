// The statement helper and the kept table's rows, shared by the files of JTMailCore2Database.
#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"

#include "app/UI/Mail_Nav/engine/internal/MailMessageCodec.h"

#include <utility>
#include <vector>

using foundation::Value;

namespace mailcache {

// Folder 7 gives "mail_7". A table name cannot be a bound value, so it has to be built into the
// statement's text.
std::string mailTable(std::int64_t folderID)
{
    return "mail_" + std::to_string(folderID);
}

bool exec(JTDatabase& db, std::string_view sql, std::initializer_list<Value> args)
{
    std::vector<Value> list(args);
    return db.executeUpdateWithArgumentsInArray(sql, list);
}

// Absent text is bound as NULL, which keeps it apart from text that is present but empty.
Value optionalText(const std::optional<std::string>& text)
{
    return text ? Value(*text) : Value::null();
}

// NULL stands both for a row that replaces nothing and for a message that could not be encoded; a
// reader cannot tell the two apart.
Value replacesData(const JTMailKeptMessage& m)
{
    if (!m.replaces)
        return Value::null();
    auto data = mailcache::encodeMessage(*m.replaces);
    return data ? Value(std::move(*data)) : Value::null();
}

// Columns 0 to 3 and 8 are read by position, the others by name, so reordering kKeptColumns means
// changing the indexes here too.
JTMailKeptMessage keptFromRow(JTDBResultSet& rows)
{
    JTMailKeptMessage m;
    m.id = rows.longLongIntForColumnIndex(0);
    // Only 1 is a Sent copy; every other number reads as a draft.
    m.kind = rows.longLongIntForColumnIndex(1) == 1 ? JTMailKeptMessage::Kind::SentCopy
                                                    : JTMailKeptMessage::Kind::Draft;
    m.folder = rows.stringForColumnIndex(2);
    m.flags = static_cast<int>(rows.longLongIntForColumnIndex(3));
    const foundation::Data data = rows.dataForColumn("messageData");
    m.data.assign(data.begin(), data.end());
    Value replacesFolder = rows.objectForColumnName("replacesFolder");
    if (replacesFolder.isString())
        m.replacesFolder = replacesFolder.string();
    Value replaces = rows.objectForColumnName("replacesData");
    // An archive that decodeMessage() rejects leaves `replaces` empty although replacesFolder may
    // be set.
    if (replaces.isData())
        m.replaces = mailcache::decodeMessage(replaces.data());
    m.keptAt = rows.objectForColumnName("keptAt").doubleValue();
    m.failed = rows.longLongIntForColumnIndex(8) != 0;
    return m;
}

}  // namespace mailcache
