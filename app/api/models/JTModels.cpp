/*
 * Registers the model classes with the archiver's property tables and turns server answers into
 * app records. Data passes through two stages: the fromDictionary functions read a JSON dictionary
 * into a PX payload struct, converting loosely typed values, and the modelWithPX functions copy
 * that struct into the shared JT record the app works with. Fields the payload does not supply
 * stay at their defaults. The rest reads meaning out of stored fields: organisation ids held as
 * text or as a list, a login flag held as text, and a task's category, a bit mask held as decimal
 * text.
 */
#include "app/api/models/JTModels.h"

#include "app/api/JTPlatformUrlObject.h"
#include "app/api/models/JTSessionInfo.h"

#include "platform/foundation/Json.h"

#include <cctype>
#include <string_view>

void registerJTModels()
{
    // The lambda runs once, on the first call, and later calls only pass the finished static. The
    // quoted names are separate from the C++ members, so a new member takes no part in the tables
    // until it gets a line here.
    static bool once = [] {
        foundation::ModelClass<JTContacterDeptInfo>("JTContacterDeptInfo")
            .property("belongDeptID", &JTContacterDeptInfo::belongDeptID)
            .property("priority", &JTContacterDeptInfo::priority)
            .property("corpID", &JTContacterDeptInfo::corpID)
            .property("duty", &JTContacterDeptInfo::duty)
            .property("position", &JTContacterDeptInfo::position)
            .property("listPriority", &JTContacterDeptInfo::listPriority);
        foundation::ModelClass<JTContacter>("JTContacter")
            .property("contacterID", &JTContacter::contacterID)
            .property("corpID", &JTContacter::corpID)
            .property("isAdmin", &JTContacter::isAdmin)
            .property("actionType", &JTContacter::actionType)
            .property("verifyActionType", &JTContacter::verifyActionType)
            .property("shortNum", &JTContacter::shortNum)
            .property("avatarUpdateTime", &JTContacter::avatarUpdateTime)
            .property("avatarLastTime", &JTContacter::avatarLastTime)
            .property("email", &JTContacter::email)
            .property("name", &JTContacter::name)
            .property("phone", &JTContacter::phone)
            .property("pinYin", &JTContacter::pinYin)
            .property("shortPinYin", &JTContacter::shortPinYin)
            .property("contacterDeptInfoArray", &JTContacter::contacterDeptInfoArray)
            .property("orgs", &JTContacter::orgs)
            .property("fixedPhone", &JTContacter::fixedPhone)
            .property("alterPhone", &JTContacter::alterPhone)
            .property("visible", &JTContacter::visible)
            .property("corpName", &JTContacter::corpName)
            .property("deptName", &JTContacter::deptName)
            .property("duty", &JTContacter::duty)
            .property("contactUrl", &JTContacter::contactUrl)
            .property("signature", &JTContacter::signature);
        foundation::ModelClass<JTCorpInfo>("JTCorpInfo")
            .property("city", &JTCorpInfo::city)
            .property("corpLogo", &JTCorpInfo::corpLogo)
            .property("corpName", &JTCorpInfo::corpName)
            .property("province", &JTCorpInfo::province)
            .property("lastLogin", &JTCorpInfo::lastLogin)
            .property("corpID", &JTCorpInfo::corpID)
            .property("rootDeptID", &JTCorpInfo::rootDeptID)
            .property("userState", &JTCorpInfo::userState)
            .property("slogan", &JTCorpInfo::slogan)
            .property("transitLogo", &JTCorpInfo::transitLogo);
        foundation::ModelClass<JTDepartment>("JTDepartment")
            .property("deptName", &JTDepartment::deptName)
            .property("actionType", &JTDepartment::actionType)
            .property("corpID", &JTDepartment::corpID)
            .property("deptID", &JTDepartment::deptID)
            .property("belongDeptID", &JTDepartment::belongDeptID)
            .property("priority", &JTDepartment::priority)
            .property("depth", &JTDepartment::depth);
        foundation::ModelClass<JTRecommendCorpInfo>("JTRecommendCorpInfo")
            .property("corpName", &JTRecommendCorpInfo::corpName)
            .property("corpID", &JTRecommendCorpInfo::corpID)
            .property("count", &JTRecommendCorpInfo::count)
            .property("userState", &JTRecommendCorpInfo::userState);
        foundation::ModelClass<JTTaskInfo>("JTTaskInfo")
            .property("taskID", &JTTaskInfo::taskID)
            .property("corpID", &JTTaskInfo::corpID)
            .property("creatorID", &JTTaskInfo::creatorID)
            .property("name", &JTTaskInfo::name)
            .property("comment", &JTTaskInfo::comment)
            .property("membersID", &JTTaskInfo::membersID)
            .property("statusCount", &JTTaskInfo::statusCount)
            .property("lastReadTime", &JTTaskInfo::lastReadTime)
            .property("createTime", &JTTaskInfo::createTime)
            .property("updateTime", &JTTaskInfo::updateTime)
            .property("deadLine", &JTTaskInfo::deadLine)
            .property("category", &JTTaskInfo::category)
            .property("quoteType", &JTTaskInfo::quoteType)
            .property("quote", &JTTaskInfo::quote)
            .property("latestStatusList", &JTTaskInfo::latestStatusList);
        foundation::ModelClass<JTTaskStatusInfo>("JTTaskStatusInfo")
            .property("statusID", &JTTaskStatusInfo::statusID)
            .property("taskID", &JTTaskStatusInfo::taskID)
            .property("creatorID", &JTTaskStatusInfo::creatorID)
            .property("packetID", &JTTaskStatusInfo::packetID)
            .property("createTime", &JTTaskStatusInfo::createTime)
            .property("statusType", &JTTaskStatusInfo::statusType)
            .property("contentType", &JTTaskStatusInfo::contentType)
            .property("content", &JTTaskStatusInfo::content)
            .property("localStatus", &JTTaskStatusInfo::localStatus)
            .property("isRead", &JTTaskStatusInfo::isRead);
        foundation::ModelClass<JTUserInfo>("JTUserInfo")
            .property("isAdmin", &JTUserInfo::isAdmin)
            .property("userID", &JTUserInfo::userID)
            .property("email", &JTUserInfo::email)
            .property("name", &JTUserInfo::name)
            .property("phone", &JTUserInfo::phone)
            .property("pinYin", &JTUserInfo::pinYin)
            .property("avatarUpdateTime", &JTUserInfo::avatarUpdateTime)
            .property("shortNum", &JTUserInfo::shortNum)
            .property("userState", &JTUserInfo::userState)
            .property("userDeptInfoArray", &JTUserInfo::userDeptInfoArray)
            .property("deptName", &JTUserInfo::deptName)
            .property("signature", &JTUserInfo::signature)
            .property("company", &JTUserInfo::company)
            .property("visbleCode", &JTUserInfo::visbleCode);
        // These two classes carry their own registration. Calling them here lets one call to
        // registerJTModels cover them too, and the guard in JTPlatformUrlObject makes it harmless
        // if that class was registered earlier.
        JTPlatformUrlObject::registerModel();
        JTSessionInfo::registerModel();
        return true;
    }();
    (void)once;
}

// Records ---------------------------------------------------------------------------------

std::vector<std::string> JTContacter::orgIDs() const
{
    // Accepts both forms `orgs` can have, comma-separated text or a list of values, and returns
    // the ids in their original order. Duplicates are kept.
    std::vector<std::string> ids;
    if (orgs.isString()) {
        std::string_view text = orgs.string();
        // Cuts one part off the front per round. For "12,,7" the parts are "12", "" and "7"; the
        // empty one is dropped and the result is 12 and 7.
        while (!text.empty()) {
            std::size_t comma = text.find(',');
            std::string_view part = text.substr(0, comma);
            if (!part.empty())
                ids.emplace_back(part);
            // The last part has no comma after it. Without this break, npos + 1 would wrap to 0,
            // nothing would be removed, and the loop would never end.
            if (comma == std::string_view::npos)
                break;
            text.remove_prefix(comma + 1);
        }
        return ids;
    }
    for (const foundation::Value& item : orgs.array()) {
        // Server ids may come as numbers; they are kept as their decimal text.
        std::string id = item.isString() ? item.string()
            : item.isNumber()            ? item.description()
                                         : "";
        // Items that are neither text nor number became "" above and are left out here.
        if (!id.empty())
            ids.push_back(std::move(id));
    }
    return ids;
}

// Copies a contact payload into a new record. No corpID is set on the contact itself, since
// fromDictionary reads a corp id only inside each department entry. The payload's real_name,
// user_state and visible are not carried over either.
std::shared_ptr<JTContacter> JTContacter::modelWithPXCorpContactModel(const PXCorpContactModel& m)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = m.user_id;
    c->actionType = m.action_type;
    c->shortNum = m.short_num;
    c->avatarUpdateTime = m.avatar_update_time;
    c->email = m.email;
    c->name = m.name;
    c->phone = m.phone;
    c->pinYin = m.pinyin;
    for (const PXContactDepartModel& dept : m.user_dept_info)
        c->contacterDeptInfoArray.push_back(
            JTContacterDeptInfo::modelWithPXContactDepartModel(dept));
    // The ids are stored as a list value, not as joined text, so orgIDs() on this record takes its
    // list branch.
    foundation::Array orgs;
    for (const std::string& org : m.orgs)
        orgs.emplace_back(org);
    c->orgs = foundation::Value(std::move(orgs));
    c->signature = m.signature;
    c->alterPhone = m.alterPhone;
    c->fixedPhone = m.fixedPhone;
    return c;
}

std::shared_ptr<JTContacterDeptInfo> JTContacterDeptInfo::modelWithPXContactDepartModel(
    const PXContactDepartModel& m)
{
    auto info = std::make_shared<JTContacterDeptInfo>();
    info->belongDeptID = m.belong_dept_id;
    info->priority = m.priority;
    info->corpID = m.corp_id;
    info->duty = m.duty;
    info->position = m.position;
    info->listPriority = m.addresslist_priority;
    return info;
}

// The payload's `path` is not carried over, and `depth` keeps its default because the payload
// parser reads no such value.
std::shared_ptr<JTDepartment> JTDepartment::modelWithPXDepartmentModel(const PXDepartmentModel& m)
{
    auto d = std::make_shared<JTDepartment>();
    d->deptName = m.dept_name;
    d->actionType = m.action_type;
    d->corpID = m.corp_id;
    d->deptID = m.dept_id;
    d->belongDeptID = m.belong_dept_id;
    d->priority = m.priority;
    return d;
}

// Reads the text as a yes/no value: leading white space, one sign and any zeros are skipped, then
// the next character decides. " +01" stops at '1' and is true; "no" stops at 'n' and is false.
// What follows the deciding character is ignored.
bool JTCorpInfo::isLastLogin() const
{
    std::size_t i = 0;
    // The cast is needed because isspace is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    while (i < lastLogin.size() && std::isspace(static_cast<unsigned char>(lastLogin[i])))
        ++i;
    if (i < lastLogin.size() && (lastLogin[i] == '+' || lastLogin[i] == '-'))
        ++i;
    while (i < lastLogin.size() && lastLogin[i] == '0')
        ++i;
    // Nothing is left to decide on: the text was empty or held only skipped characters, such as
    // "000".
    if (i == lastLogin.size())
        return false;
    char c = lastLogin[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Payload models ---------------------------------------------------------------------------

namespace {

// Text fields take text as it is and numbers as their decimal text; anything else is empty.
std::string text(const foundation::Value& v)
{
    if (v.isString())
        return v.string();
    // Booleans are excluded explicitly, so a JSON true gives empty text rather than a digit. The
    // number passes through an integer, so the text carries no fraction.
    if (v.isNumber() && !v.isBool())
        return std::to_string(v.longLongValue());
    return {};
}

// Integer fields take numbers and numeric text; anything else is 0.
std::int64_t integer(const foundation::Value& v)
{
    return v.isNumber() || v.isString() ? v.longLongValue() : 0;
}

}  // namespace

// A value of the wrong kind does not stop the parse: through integer() and text() it ends as 0 or
// as empty text. A caller therefore cannot tell a corp_id of 0 sent by the server from an unusable
// one.
PXContactDepartModel PXContactDepartModel::fromDictionary(const foundation::Dictionary& dic)
{
    PXContactDepartModel m;
    m.belong_dept_id = integer(dic["belong_dept_id"]);
    m.position_code = integer(dic["position_code"]);
    m.priority = integer(dic["priority"]);
    m.corp_id = integer(dic["corp_id"]);
    m.duty = text(dic["duty"]);
    m.position = text(dic["position"]);
    m.addresslist_priority = integer(dic["addresslist_priority"]);
    return m;
}

PXCorpContactModel PXCorpContactModel::fromDictionary(const foundation::Dictionary& dic)
{
    PXCorpContactModel m;
    m.real_name = text(dic["real_name"]);
    m.phone = text(dic["phone"]);
    m.avatar_update_time = integer(dic["avatar_update_time"]);
    // Each entry becomes one department model in the server's order; modelWithPXCorpContactModel
    // later keeps that order in contacterDeptInfoArray.
    for (const foundation::Value& item : dic["user_dept_info"].array())
        m.user_dept_info.push_back(PXContactDepartModel::fromDictionary(item.dictionary()));
    m.user_id = text(dic["user_id"]);
    m.pinyin = text(dic["pinyin"]);
    m.signature = text(dic["signature"]);
    m.user_state = integer(dic["user_state"]);
    m.visible = dic["visible"].boolValue();
    m.short_num = integer(dic["short_num"]);
    m.email = text(dic["email"]);
    m.name = text(dic["name"]);
    for (const foundation::Value& item : dic["orgs"].array()) {
        std::string org = text(item);
        // Ids go through text(), so numbers and strings both end as strings, and unusable entries
        // are dropped. The list 12, "", "7" yields "12" and "7".
        if (!org.empty())
            m.orgs.push_back(std::move(org));
    }
    // integer() returns 64 bits. The cast makes the narrowing to 32 bits explicit, so only codes
    // within that range keep their value.
    m.action_type = static_cast<std::int32_t>(integer(dic["action_type"]));
    m.fixedPhone = text(dic["fixedPhone"]);
    m.alterPhone = text(dic["alterPhone"]);
    return m;
}

PXDepartmentModel PXDepartmentModel::fromDictionary(const foundation::Dictionary& dic)
{
    PXDepartmentModel m;
    m.belong_dept_id = integer(dic["belong_dept_id"]);
    m.dept_name = text(dic["dept_name"]);
    m.path = text(dic["path"]);
    m.corp_id = integer(dic["corp_id"]);
    m.dept_id = integer(dic["dept_id"]);
    m.priority = integer(dic["priority"]);
    m.action_type = static_cast<std::int32_t>(integer(dic["action_type"]));
    return m;
}

// Parses the two halves of a contacts answer independently. The models are not linked here: users
// refer to departments only through the belong_dept_id in their department entries.
PXGetContactsModel PXGetContactsModel::fromDictionary(const foundation::Dictionary& dic)
{
    PXGetContactsModel m;
    for (const foundation::Value& item : dic["depts"].array())
        m.depts.push_back(PXDepartmentModel::fromDictionary(item.dictionary()));
    for (const foundation::Value& item : dic["users"].array())
        m.users.push_back(PXCorpContactModel::fromDictionary(item.dictionary()));
    return m;
}

// Task records ----------------------------------------------------------------------------

void JTTaskInfo::setMembersID(const foundation::Value& value)
{
    // A list is held as it is, and text is decoded as JSON first. A value of any other kind
    // matches neither branch and leaves the present membersID untouched. The decoded result is not
    // checked for being a list.
    if (value.isArray()) {
        membersID = value;
    } else if (value.isString()) {
        // A text that is not JSON decodes to absent, which is what is then held.
        membersID = foundation::Json::parse(value.string());
    }
}

// `category` is kept as decimal text. Wrapping it in a Value reuses the same text-to-number
// conversion as the payload parsers, and the result is a bit mask for the tests below.
long JTTaskInfo::categoryValue() const
{
    return static_cast<long>(foundation::Value(category).longLongValue());
}

bool JTTaskInfo::isArchived() const
{
    return (categoryValue() & kCategoryArchived) != 0;
}

// Masks both bits and compares with the star bit alone, so being archived outweighs the star. Star
// only gives true; star with archived, archived only, or neither gives false.
bool JTTaskInfo::isStar() const
{
    return (categoryValue() & (kCategoryStar | kCategoryArchived)) == kCategoryStar;
}

// The exact opposite of isArchived(), so a task is either ongoing or archived and never both.
// Since isStar() also requires the archived bit to be clear, starred tasks are a subset of the
// ongoing ones.
bool JTTaskInfo::isOngoin() const
{
    return !isArchived();
}

// Tells whether the task belongs in the list with this code. The lists overlap: a starred task
// answers true for both kListOngoing and kListStarred. An unknown code matches no task.
bool JTTaskInfo::belongToType(unsigned code) const
{
    switch (code) {
    case kListOngoing:
        return isOngoin();
    case kListStarred:
        return isStar();
    case kListArchived:
        return isArchived();
    default:
        return false;
    }
}

void JTTaskInfo::setMarkStatus(bool starred)
{
    long value = categoryValue();
    // Changes the star bit alone; the other bits, the archived one included, survive the round
    // trip through the number. Starring an archived task stores the bit, but isStar() stays false
    // while the archived bit is set.
    value = starred ? (value | kCategoryStar) : (value & ~kCategoryStar);
    category = std::to_string(value);
}

// Overwrites this record in place, so code that already holds this object sees the new values. The
// assignments cover the same fields that registerJTModels lists for JTTaskInfo; a field added
// there needs a line here too, or it keeps its old value after an update.
void JTTaskInfo::updateWithTask(const JTTaskInfo& other)
{
    if (&other == this)
        return;
    taskID = other.taskID;
    corpID = other.corpID;
    creatorID = other.creatorID;
    name = other.name;
    comment = other.comment;
    // Assigned directly rather than through setMembersID, which would ignore a value that is
    // neither list nor text and so leave the old members in place.
    membersID = other.membersID;
    statusCount = other.statusCount;
    lastReadTime = other.lastReadTime;
    createTime = other.createTime;
    updateTime = other.updateTime;
    deadLine = other.deadLine;
    category = other.category;
    quoteType = other.quoteType;
    quote = other.quote;
    latestStatusList = other.latestStatusList;
}
