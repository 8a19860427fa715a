// Row mapping of the conversation store. The upserts bind each value once by number: the insert
// part turns NULL into the column's default, the update part keeps the stored value for NULL, so
// one prepared statement serves every record whatever fields it leaves out.
#include "app/conversations/internal/SessionRows.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/DataHelpers.h"

#include "platform/foundation/Json.h"

#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>

namespace conversations::internal {
namespace {

using foundation::Value;

// Column, declaration, default for the insert (absent for the key), and whether the update
// keeps the stored value when nothing is given (every column except the key).
struct Column {
    // Matched by content against the names in the upsert lists, so a name has to be spelled the
    // same in both places.
    const char* name;
    // upsertSql compares this with exactly "text" to pick the insert default: '' for a match, 0
    // for anything else, blobs included.
    const char* type;  // "text", "integer", "blob", "text primary key"
};

// The schema side of sessionTable. The order here matters only for the declarations; binding order
// comes from kSessionUpsertColumns. sessionOther is declared but not in that list, so the upsert
// never writes it.
const std::vector<Column>& sessionTableColumns()
{
    static const std::vector<Column> columns {
        { "sessionID", "text primary key" },
        { "timeStampShow", "integer" },
        { "timeStampSort", "integer" },
        { "sessionDraftText", "text" },
        { "sessionDetailText", "text" },
        { "sessionMembers", "text" },
        { "sessionAdminMembers", "text" },
        { "sessionName", "text" },
        { "sessionAvatarImageTimeStamp", "integer" },
        { "sessionAvatarLatestUpdateTime", "integer" },
        { "sessionType", "integer" },
        { "isSilence", "integer" },
        { "isTop", "integer" },
        { "isTmp", "integer" },
        { "isClear", "integer" },
        { "isInAddressBook", "integer" },
        { "sessionDraftDict", "text" },
        { "unReadCount", "integer" },
        { "sessionRoomName", "text" },
        { "sessionRoomJid", "text" },
        { "buddyID", "text" },
        { "sessionRoomAdmin", "text" },
        { "contacterID", "text" },
        { "sessionOther", "text" },
    };
    return columns;
}

// The schema side of messageTabel, with messageID as the key, so a message that arrives twice
// meets its own row. messageIsLeft and messageOther are declared but stay out of
// kMessageUpsertColumns.
const std::vector<Column>& messageTableColumns()
{
    static const std::vector<Column> columns {
        { "sessionID", "text" },
        { "guid", "text" },
        { "messageID", "text primary key" },
        { "timeStamp", "integer" },
        { "chatType", "integer" },
        { "msgSendState", "integer" },
        { "isRead", "integer" },
        { "messageIsLeft", "integer" },
        { "attribute", "text" },
        { "systemMessageModel", "blob" },
        { "msg", "text" },
        { "isTurnTask", "integer" },
        { "chatVoiceData", "blob" },
        { "chatVideoModel", "blob" },
        { "imageChatData", "blob" },
        { "fileModel", "blob" },
        { "messageOther", "text" },
        { "sendUserName", "text" },
        { "atUserNameList", "text" },
        { "messageFrom", "text" },
        { "messageTo", "text" },
        { "fileType", "integer" },
        { "messageTitle", "text" },
    };
    return columns;
}

// Turns each entry into a column definition, for example 'timeStampShow' integer, keeping the
// order of the table.
std::vector<std::string> declarations(const std::vector<Column>& columns)
{
    std::vector<std::string> out;
    for (const Column& c : columns)
        out.push_back(std::string("'") + c.name + "' " + c.type);
    return out;
}

// Columns the upsert writes (the ones a record never fills stay out of it).
const std::vector<const char*> kSessionUpsertColumns { "sessionID", "timeStampShow",
    "timeStampSort", "sessionDraftText", "sessionDetailText", "sessionMembers",
    "sessionAdminMembers", "sessionName", "sessionAvatarImageTimeStamp",
    "sessionAvatarLatestUpdateTime", "sessionType", "isSilence", "isTop", "isTmp", "isClear",
    "isInAddressBook", "sessionDraftDict", "unReadCount", "sessionRoomName", "sessionRoomJid",
    "buddyID", "sessionRoomAdmin", "contacterID" };

// The order is a contract with messageRowValues: entry i is bound as parameter i + 1, so guid at
// index 1 is ?2. Adding, removing or moving a name here needs the same change in the assignments
// there.
const std::vector<const char*> kMessageUpsertColumns { "sessionID", "guid", "messageID",
    "timeStamp", "chatType", "msgSendState", "isRead", "attribute", "systemMessageModel", "msg",
    "isTurnTask", "chatVoiceData", "chatVideoModel", "imageChatData", "fileModel", "sendUserName",
    "atUserNameList", "messageFrom", "messageTo", "fileType", "messageTitle" };

// What message queries select, payloads first; MessageColumn names the positions.
constexpr const char* kMessageSelectColumns[] = { "imageChatData", "chatVoiceData",
    "chatVideoModel", "fileModel", "systemMessageModel", "guid", "messageID", "timeStamp",
    "chatType", "fileType", "msgSendState", "isRead", "isTurnTask", "attribute", "msg",
    "sendUserName", "messageFrom", "messageTo", "messageTitle", "atUserNameList" };

// Values are zero-based result positions and run in the order of kMessageSelectColumns; a name
// moved in one has to move in the other.
enum class MessageColumn : std::int32_t {
    // Starts at 5 because the five payload columns take positions 0 to 4 and are read by name. The
    // rest count up from here, to AtUserNameList at 19 and Count at 20.
    Guid = 5,
    MessageID,
    TimeStamp,
    ChatType,
    FileType,
    MsgSendState,
    IsRead,
    IsTurnTask,
    Attribute,
    Msg,
    SendUserName,
    MessageFrom,
    MessageTo,
    MessageTitle,
    AtUserNameList,
    Count,
};
// Compares the number of entries only (20 on both sides). Two names swapped in the list would
// still compile, so the order has to be kept by hand.
static_assert(std::size(kMessageSelectColumns) == std::size_t(MessageColumn::Count),
    "every selected column has its position");

// Builds the statement from the column list. With sessionID as key and timeStampShow second, it
// gives: insert into sessionTable (sessionID, timeStampShow) values (?1, ifnull(?2, 0)) on
// conflict(sessionID) do update set timeStampShow = ifnull(?2, timeStampShow). A bare column name
// in the update part means the value already stored in the row.
std::string upsertSql(const char* table, const std::vector<Column>& declared,
    const std::vector<const char*>& columns, const char* key)
{
    // Looks a type up in the schema. A name that is not declared there gives an empty view and so
    // gets the numeric default.
    auto typeOf = [&](std::string_view name) {
        for (const Column& c : declared) {
            if (name == c.name)
                return std::string_view(c.type);
        }
        return std::string_view();
    };
    std::string names, values, updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // SQLite numbers its parameters from 1. The explicit number lets the insert part and the
        // update part use the same bound value twice.
        std::string n = std::to_string(i + 1);
        std::string_view type = typeOf(columns[i]);
        // Blob columns fall in the 0 branch as well, so a message without a payload stores the
        // integer 0 there. payload() relies on that when it reads the row back.
        const char* fallback = type == "text" ? "''" : "0";
        if (i > 0) {
            names += ", ";
            values += ", ";
        }
        names += columns[i];
        // The key is bound bare, with no default to replace a NULL. The string_view makes this a
        // comparison of characters; two const char* would compare addresses.
        values += std::string_view(columns[i]) == key ? "?" + n
                                                      : "ifnull(?" + n + ", " + fallback + ")";
        // The conflict was found on the key, so it already has the right value and needs no
        // update. The skip comes after names and values have grown, since the insert still needs
        // the key.
        if (std::string_view(columns[i]) == key)
            continue;
        // Tests the text and not i, because the key may stand first or, as messageID does, in the
        // middle of the list.
        if (!updates.empty())
            updates += ", ";
        const std::string_view column = columns[i];
        // Two message columns can only move one way. With isRead stored as 1 and 0 bound, max(1,
        // 0) leaves 1; with 0 stored and 1 bound it becomes 1.
        if (column == "isRead") {
            // Read stays read: a repeat or an older copy of the record never makes it unread.
            updates += "isRead = max(isRead, ifnull(?" + n + ", isRead))";
        } else if (column == "msgSendState") {
            // Sent stays sent: no late report of an earlier attempt takes it back.
            updates += "msgSendState = case when msgSendState = 0 then 0 else ifnull(?" + n
                + ", msgSendState) end";
        } else {
            updates += std::string(column) + " = ifnull(?" + n + ", " + std::string(column) + ")";
        }
    }
    // sessionInsertSql cuts this text at " do update ", so that wording, with its spaces, must
    // stay and must not occur earlier in the statement.
    return std::string("insert into ") + table + " (" + names + ") values (" + values
        + ") on conflict(" + key + ") do update set " + updates;
}

// For columns where an empty text means "not given": NULL makes the upsert keep what is stored.
// Use Value(text) directly where an empty text has to overwrite.
Value textOrNull(const std::string& text)
{
    return text.empty() ? Value::null() : Value(text);
}

// Puts `text` (NULL when empty) into a slot of a reused row. A batch of one conversation
// repeats its sender, receiver and conversation id, so an equal text keeps the slot's value
// and costs no allocation.
void putText(Value& slot, std::string_view text)
{
    // An empty text must reset the slot, or the row would carry the previous message's value into
    // this one. The isString test comes before string() because the slot may hold NULL from an
    // earlier row.
    if (text.empty())
        slot = Value::null();
    else if (!slot.isString() || slot.string() != text)
        slot = Value(text);
}

// SQLite has no boolean type, so flags are stored as 0 or 1 and read back with a test against 0.
Value flag(bool on)
{
    return Value(static_cast<long long>(on ? 1 : 0));
}

Value number(std::int64_t n)
{
    return Value(static_cast<long long>(n));
}

// A payload that cannot be archived is treated like a missing one: both bind NULL, so an existing
// row keeps the payload it has and a new row gets the default.
Value archiveOrNull(const std::shared_ptr<IMDataObject>& payload)
{
    if (!payload)
        return Value::null();
    auto data = payload->archivedData();
    return data ? Value(std::move(*data)) : Value::null();
}

// The contact ids of a member list as a JSON array text; NULL when there are none.
Value memberIds(const RoomMemberList& members)
{
    // Stores only what stands before the first underscore: "u12_c7" becomes "u12", and a name
    // without an underscore is kept whole because substr then runs to the end. The list order is
    // kept, so members that lead the list still lead it after a reload.
    foundation::Array ids;
    for (const auto& m : members) {
        if (!m)
            continue;
        const std::string& name = m->userName;
        ids.emplace_back(name.substr(0, name.find('_')));
    }
    // NULL rather than "[]", so a record whose member list was never loaded does not wipe the list
    // already stored.
    if (ids.empty())
        return Value::null();
    auto text = foundation::Json::write(Value(std::move(ids)));
    return text && !text->empty() ? Value(*text) : Value::null();
}

// The reverse of memberIds: the text ["u1","u2"] with corp "c7" gives "u1_c7" and "u2_c7", in the
// same order. The corp suffix comes from the caller because it is not stored with the ids.
RoomMemberList membersFromIds(const std::string& text, std::string_view corpID)
{
    RoomMemberList members;
    if (text.empty())
        return members;
    Value ids = foundation::Json::parse(text);
    for (const Value& id : ids.array()) {
        // Only text entries can be ids; others are skipped without dropping the rest of the list.
        if (!id.isString())
            continue;
        members.push_back(std::make_shared<RoomMemberModel>(
            id.string() + "_" + std::string(corpID), std::string()));
    }
    return members;
}

// Restores one payload as type T. The caller has to pair T with the column that archivePayloads
// filled from the same type.
template <class T> std::shared_ptr<T> payload(const JTDBResultSet& row, std::string_view column)
{
    Value value = row.objectForColumnName(column);
    if (!value.isData() || value.data().empty())
        return nullptr;  // the default 0 is no data
    return IMDataObject::unarchive<T>(value.data());
}

}  // namespace

// Built on the first call and then shared. Initialisation of a function-local static is
// thread-safe in C++, and the returned reference stays valid until the program ends.
const std::vector<std::string>& sessionColumns()
{
    static const std::vector<std::string> columns = declarations(sessionTableColumns());
    return columns;
}

const std::vector<std::string>& messageColumns()
{
    static const std::vector<std::string> columns = declarations(messageTableColumns());
    return columns;
}

const std::string& sessionUpsertSql()
{
    // Built once from the file's column lists, which must be initialised before the first call.
    static const std::string sql
        = upsertSql("sessionTable", sessionTableColumns(), kSessionUpsertColumns, "sessionID");
    // Ties the slot constants of the header to the real positions (5, 6 and 21), as a caller that
    // uses them to reach into sessionRowValues would otherwise touch the wrong column after a
    // reorder. Checked only in builds with assertions on.
    assert(std::string_view(kSessionUpsertColumns[kSessionMembersSlot]) == "sessionMembers"
        && std::string_view(kSessionUpsertColumns[kSessionAdminMembersSlot])
            == "sessionAdminMembers"
        && std::string_view(kSessionUpsertColumns[kSessionRoomAdminSlot]) == "sessionRoomAdmin"
        && "the room slots name their columns");
    return sql;
}

const std::string& sessionInsertSql()
{
    // Keeps everything up to and including "on conflict(sessionID)" and ends it with " do
    // nothing". Deriving it from the upsert keeps the parameters identical, so the values of
    // sessionRowValues fit both statements.
    static const std::string sql = [] {
        const std::string& upsert = sessionUpsertSql();
        return upsert.substr(0, upsert.find(" do update ")) + " do nothing";
    }();
    return sql;
}

const std::string& messageUpsertSql()
{
    static const std::string sql
        = upsertSql("messageTabel", messageTableColumns(), kMessageUpsertColumns, "messageID");
    return sql;
}

// Builds the 23 values in the order of kSessionUpsertColumns. What is bound as NULL leaves the
// stored column alone, while a text passed straight to Value is written even when it is empty;
// choose between the two with care when adding a column.
std::vector<Value> sessionRowValues(const JTSessionInfo& s)
{
    const RoomInfoModel* room = s.roomInfoModel.get();
    Value draft = Value::null();
    if (s.sessionDraftDict.isDictionary() && s.sessionDraftDict.count() > 0) {
        if (auto text = foundation::Json::write(s.sessionDraftDict))
            draft = Value(*text);
    }
    // The owner is stored under the full user name, unlike the member lists, so sessionFromRow
    // reads it back without adding a corp. An owner with an empty name counts as none, which
    // matters because sessionFromRow creates such an owner for rows without one.
    Value owner = Value::null();
    if (room && room->roomOwner && !room->roomOwner->userName.empty())
        owner = Value(room->roomOwner->userName);
    // Position decides the column, and nothing here checks it: the value at index 5 goes to ?6,
    // sessionMembers. A negative avatar time is bound as NULL, so an existing row keeps its time
    // and a new row starts at 0.
    return {
        Value(s.sessionID),  // the key: "" for a conversation without id
        number(s.timeStampShow),
        number(s.timeStampSort),
        Value(s.sessionDraftText),  // cleared drafts must clear the row
        textOrNull(s.sessionDetailText),
        room ? memberIds(room->roomMemberList) : Value::null(),
        room ? memberIds(room->adminList) : Value::null(),
        Value(s.sessionName),
        s.sessionAvatarImageTimeStamp < 0 ? Value::null() : number(s.sessionAvatarImageTimeStamp),
        s.sessionAvatarLatestUpdateTime < 0 ? Value::null()
                                            : number(s.sessionAvatarLatestUpdateTime),
        number(s.sessionType),
        flag(s.isSilence),
        flag(s.isTop),
        flag(s.isTmp),
        flag(s.isClear),
        number(s.isInAddressBook),
        draft,
        number(s.unReadCount),
        Value(room ? room->roomName : std::string()),
        Value(room ? room->roomJid : std::string()),
        Value(s.buddyID),
        owner,
        Value(s.contacterID),
    };
}

// Filled by position in the order system, voice, video, image, file. All five have the same type,
// so the compiler would not notice two of them swapped.
MessagePayloadValues archivePayloads(const MessageModel& m)
{
    return { archiveOrNull(m.systemMessageModel), archiveOrNull(m.chatVoiceData),
        archiveOrNull(m.chatVideoModel), archiveOrNull(m.imageChatData),
        archiveOrNull(m.fileModel) };
}

bool messageRowValues(const MessageModel& m, std::string_view ownIMName,
    const MessagePayloadValues& payloads, std::vector<Value>& row)
{
    // messageID is the primary key, so messages without one would all land on a single row. The
    // test comes before the first write to the row, which leaves it as the caller passed it.
    if (m.messageID.empty())
        return false;
    // Held in a local because putText below receives a view of its text. Without a conversation id
    // the slot becomes NULL, and a stored row keeps the one it has.
    std::optional<std::string> sessionID = NSUtil::getSessionIDFromMessageModel(m, ownIMName);
    // Remains NULL when the message carries no array or it cannot be written as JSON, so an
    // earlier stored list survives.
    Value atList = Value::null();
    if (m.atUserNameList.isArray()) {
        if (auto text = foundation::Json::write(m.atUserNameList))
            atList = Value(std::move(*text));
    }
    // Every kind keeps its text and each payload it carries: a file, location, notice or card
    // message read back must show what was received.
    row.resize(kMessageUpsertColumns.size());
    // Walks the slots in step with kMessageUpsertColumns. Each of the 21 slots is assigned for
    // each message, even if only with NULL, so nothing of the previous message stays in the reused
    // row.
    std::size_t i = 0;
    putText(row[i++], sessionID ? *sessionID : std::string_view());
    putText(row[i++], m.guid);
    // Assigned directly instead of through putText: the id is known to be non-empty here and
    // normally differs from message to message, so comparing would gain nothing.
    row[i++] = Value(m.messageID);
    row[i++] = number(m.timeStamp);
    row[i++] = number(m.chatType);
    // Bound as it is, even if it is older than the stored state; the upsert decides whether it may
    // replace that. The same goes for isRead below.
    row[i++] = number(m.msgSendState);
    row[i++] = flag(m.isRead);
    putText(row[i++], m.attribute);
    row[i++] = payloads.system;
    putText(row[i++], m.msg);
    row[i++] = flag(m.isTurnTask);
    row[i++] = payloads.voice;
    row[i++] = payloads.video;
    row[i++] = payloads.image;
    row[i++] = payloads.file;
    putText(row[i++], m.sendUserName);
    row[i++] = std::move(atList);
    putText(row[i++], m.from);
    putText(row[i++], m.to);
    row[i++] = number(m.fileType);
    putText(row[i++], m.title);
    // Catches a missing or extra assignment, but not two in the wrong order.
    assert(i == row.size() && "the row follows the upsert's column list");
    return true;
}

// Reads by column name, so the query may select the columns in any order. corpID completes the
// member ids, which are stored without their corp.
std::shared_ptr<JTSessionInfo> sessionFromRow(const JTDBResultSet& row, std::string_view corpID)
{
    auto s = std::make_shared<JTSessionInfo>();
    auto integer
        = [&](std::string_view column) { return row.objectForColumnName(column).longLongValue(); };
    s->sessionID = row.stringForColumn("sessionID");
    s->timeStampShow = integer("timeStampShow");
    s->timeStampSort = integer("timeStampSort");
    s->sessionDraftText = row.stringForColumn("sessionDraftText");
    s->sessionDetailText = row.stringForColumn("sessionDetailText");
    s->sessionName = row.stringForColumn("sessionName");
    // A time that was never given was stored as 0 by the insert default, so it comes back as 0 and
    // not as the negative value that sessionRowValues treats as absent.
    s->sessionAvatarImageTimeStamp = integer("sessionAvatarImageTimeStamp");
    s->sessionAvatarLatestUpdateTime = integer("sessionAvatarLatestUpdateTime");
    s->sessionType = integer("sessionType");
    s->isSilence = integer("isSilence") != 0;
    s->isTop = integer("isTop") != 0;
    s->isTmp = integer("isTmp") != 0;
    s->isClear = integer("isClear") != 0;
    s->isInAddressBook = integer("isInAddressBook");
    s->unReadCount = integer("unReadCount");
    s->buddyID = row.stringForColumn("buddyID");
    s->contacterID = row.stringForColumn("contacterID");
    // The column default is an empty text, which is not JSON; the parser is called only when
    // something was stored. Text that does not parse to a dictionary leaves the record's own
    // initial value.
    if (std::string draft = row.stringForColumn("sessionDraftDict"); !draft.empty()) {
        Value parsed = foundation::Json::parse(draft);
        if (parsed.isDictionary())
            s->sessionDraftDict = parsed;
    }
    // Each record gets a room object, also when the row has no room data. Code that wants to know
    // whether there is a room has to look at its contents, not at the pointer.
    auto room = std::make_shared<RoomInfoModel>();
    room->roomName = row.stringForColumn("sessionRoomName");
    room->roomJid = row.stringForColumn("sessionRoomJid");
    room->roomMemberList = membersFromIds(row.stringForColumn("sessionMembers"), corpID);
    room->adminList = membersFromIds(row.stringForColumn("sessionAdminMembers"), corpID);
    room->roomOwner
        = std::make_shared<RoomMemberModel>(row.stringForColumn("sessionRoomAdmin"), std::string());
    s->roomInfoModel = std::move(room);
    return s;
}

const std::string& messageSelectColumns()
{
    // Joins the names to "imageChatData, chatVoiceData, ..." once; the array's order becomes the
    // result positions that MessageColumn names.
    static const std::string columns = [] {
        std::string out;
        for (const char* name : kMessageSelectColumns)
            out += (out.empty() ? "" : ", ") + std::string(name);
        return out;
    }();
    return columns;
}

// Valid only for a row of a query that starts its select list with messageSelectColumns(): most
// fields are taken by position, so another order would fill them with the wrong columns.
std::shared_ptr<MessageModel> messageFromRow(const JTDBResultSet& row)
{
    auto m = std::make_shared<MessageModel>();
    auto text = [&](MessageColumn c) { return row.stringForColumnIndex(std::int32_t(c)); };
    auto integer = [&](MessageColumn c) { return row.longLongIntForColumnIndex(std::int32_t(c)); };
    m->guid = text(MessageColumn::Guid);
    m->messageID = text(MessageColumn::MessageID);
    m->timeStamp = integer(MessageColumn::TimeStamp);
    m->chatType = integer(MessageColumn::ChatType);
    m->fileType = integer(MessageColumn::FileType);
    m->msgSendState = integer(MessageColumn::MsgSendState);
    m->isRead = integer(MessageColumn::IsRead) != 0;
    m->isTurnTask = integer(MessageColumn::IsTurnTask) != 0;
    m->attribute = text(MessageColumn::Attribute);
    m->msg = text(MessageColumn::Msg);
    m->sendUserName = text(MessageColumn::SendUserName);
    m->from = text(MessageColumn::MessageFrom);
    m->to = text(MessageColumn::MessageTo);
    m->title = text(MessageColumn::MessageTitle);
    // A message without such a list has the default empty text here, so parsing is skipped;
    // anything that is not an array is ignored.
    if (std::string at = text(MessageColumn::AtUserNameList); !at.empty()) {
        Value parsed = foundation::Json::parse(at);
        if (parsed.isArray())
            m->atUserNameList = parsed;
    }
    // The payloads lead the select list, so their name look-ups end at once.
    m->imageChatData = payload<ChatImageDataModel>(row, "imageChatData");
    // Each type argument has to match the class archived into that column. A column holding the
    // default 0 gives a null pointer.
    m->chatVoiceData = payload<ChatVoiceDataModel>(row, "chatVoiceData");
    m->chatVideoModel = payload<ChatVideoModel>(row, "chatVideoModel");
    m->fileModel = payload<FileModel>(row, "fileModel");
    m->systemMessageModel = payload<SystemMessageModel>(row, "systemMessageModel");
    return m;
}

}  // namespace conversations::internal
