/*
 * Turns server JSON into plain records and card parameters back into request dictionaries. Two
 * converters, jtRecordText for text and integerOf for whole numbers, absorb differences in how the
 * server types a field, so a badly typed field usually ends up empty or zero. Some records are
 * stricter and return nullopt when a required time or the object itself is unusable; the list
 * readers then skip that element and carry on.
 */
#include "app/api/models/JTWorkRecords.h"

#include "app/storage/DataHelpers.h"

#include <charconv>
#include <utility>

using foundation::Value;

// Booleans are excluded from both number branches, so true gives an empty text and not "1".
// Examples: "007" stays "007", 12 gives "12", 12.9 gives "12" and -3.7 gives "-3", since the cast
// cuts toward zero.
std::string jtRecordText(const Value& value)
{
    if (value.isString())
        return value.string();
    // Integers are handled before the double branch because a double holds only 53 bits exactly:
    // an id such as 9007199254740993 would come out ending in 2.
    if (value.isIntegral() && !value.isBool())
        return std::to_string(value.longLongValue());
    if (value.isNumber() && !value.isBool())
        return std::to_string(static_cast<long long>(value.doubleValue()));
    return {};
}

namespace {

// Reads a count or flag sent either as a number or as text. Text counts only when it is a plain
// decimal integer from end to end: "12" gives 12 and "-5" gives -5, while "", " 12", "+5", "12a"
// and values beyond 64 bits give 0. A result of 0 therefore doesn't tell a real zero from
// unreadable input.
std::int64_t integerOf(const Value& value)
{
    if (value.isNumber())
        return value.longLongValue();
    if (value.isString()) {
        std::int64_t n = 0;
        const std::string& s = value.string();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // Both checks are needed: "12a" parses without error but stops at the "a", and an
        // overflowing number consumes its digits but sets ec.
        if (ec == std::errc() && end == s.data() + s.size())
            return n;
    }
    return 0;
}

}  // namespace

std::shared_ptr<JTCloudFileModel> JTCloudFileModel::initWith(const Value& d)
{
    auto f = std::make_shared<JTCloudFileModel>();
    f->fileID = jtRecordText(d["id"]);
    f->fileName = jtRecordText(d["name"]);
    f->creator_ID = jtRecordText(d["creator_id"]);
    f->fileSize = jtRecordText(d["size_string"]);
    f->version = jtRecordText(d["version"]);
    f->creat_time = jtRecordText(d["create_time"]);
    f->is_Dir = d["is_dir"].boolValue();
    f->thumb_Exist = d["thumb_exist"].boolValue();
    f->fileBytes = integerOf(d["bytes"]);
    f->creator_name = jtRecordText(d["creator_name"]);
    f->filePath = jtRecordText(d["path"]);
    // Derived from the converted name, so it must come after fileName is filled.
    f->fileType = NSUtil::getFileTypeWithFileName(f->fileName);
    return f;
}

PXbCardModel PXbCardModel::fromJSON(const Value& o)
{
    PXbCardModel c;
    c.name = jtRecordText(o["name"]);
    c.phone = jtRecordText(o["phone"]);
    c.alterPhone = jtRecordText(o["alterPhone"]);
    c.fixPhone = jtRecordText(o["fixPhone"]);
    c.fax = jtRecordText(o["fax"]);
    c.email = jtRecordText(o["email"]);
    c.duty = jtRecordText(o["duty"]);
    c.department = jtRecordText(o["department"]);
    c.corpName = jtRecordText(o["corpName"]);
    c.corpAddress = jtRecordText(o["corpAddress"]);
    c.officialSite = jtRecordText(o["officialSite"]);
    c.imgBigLink = jtRecordText(o["imgBigLink"]);
    c.imgSmallLink = jtRecordText(o["imgSmallLink"]);
    c.createDate = jtRecordText(o["createDate"]);
    c.user_id = jtRecordText(o["user_id"]);
    return c;
}

PXGetAllBCardModel PXGetAllBCardModel::fromJSON(const Value& o)
{
    PXGetAllBCardModel all;
    all.status = jtRecordText(o["status"]);
    // Elements that are not objects are skipped, so bizCard may be shorter than the server's list,
    // but the order is kept.
    for (const Value& card : o["bizCard"].array()) {
        if (card.isDictionary())
            all.bizCard.push_back(PXbCardModel::fromJSON(card));
    }
    return all;
}

// The keys differ from those of a stored card ("fix_phone" against "fixPhone", "dept" against
// "department"), so the two readers can't be swapped.
PXbCardUpLoadInfoModel PXbCardUpLoadInfoModel::fromJSON(const Value& o)
{
    PXbCardUpLoadInfoModel i;
    i.name = jtRecordText(o["name"]);
    i.phone = jtRecordText(o["phone"]);
    i.fix_phone = jtRecordText(o["fix_phone"]);
    i.fax = jtRecordText(o["fax"]);
    i.email = jtRecordText(o["email"]);
    i.duty = jtRecordText(o["duty"]);
    i.dept = jtRecordText(o["dept"]);
    i.corp_name = jtRecordText(o["corp_name"]);
    i.corp_address = jtRecordText(o["corp_address"]);
    i.official_site = jtRecordText(o["official_site"]);
    i.img_big_link = jtRecordText(o["img_big_link"]);
    i.img_small_link = jtRecordText(o["img_small_link"]);
    return i;
}

namespace {

void put(foundation::Dictionary& d, const char* key, const std::optional<std::string>& value)
{
    if (value)
        d.set(key, Value(*value));
}

// Holds only the keys both requests spell alike. The phone is left to the callers because each
// sends it under a different key.
foundation::Dictionary sharedCardKeys(const PXBCardParamModel& p)
{
    foundation::Dictionary d;
    put(d, "name", p.name);
    put(d, "fix_phone", p.fix_phone);
    put(d, "duty", p.duty);
    put(d, "dept", p.dept);
    put(d, "corp", p.corp);
    put(d, "addr", p.addr);
    put(d, "fax", p.fax);
    put(d, "email", p.email);
    put(d, "site", p.site);
    return d;
}

}  // namespace

foundation::Dictionary PXBCardParamModel::confirmParameters() const
{
    foundation::Dictionary d = sharedCardKeys(*this);
    // The same field goes out as "phone" here and as "new_phone" in updateParameters(), which also
    // sends the old number.
    put(d, "phone", bnew_phone);
    put(d, "img_samll_link", imgSmallLink);  // the server's own spelling
    put(d, "img_big_link", imgBigLink);
    return d;
}

foundation::Dictionary PXBCardParamModel::updateParameters() const
{
    foundation::Dictionary d = sharedCardKeys(*this);
    put(d, "old_phone", old_phone);
    put(d, "new_phone", bnew_phone);
    return d;
}

PXRecommendUserModel PXRecommendUserModel::fromJSON(const Value& o)
{
    PXRecommendUserModel r;
    r.confirm = static_cast<std::int32_t>(integerOf(o["confirm"]));
    // Both times stay text in the server's unit, unlike PXInvitorModel, which converts its time to
    // seconds.
    r.invite_time = jtRecordText(o["invite_time"]);
    r.confirm_time = jtRecordText(o["confirm_time"]);
    r.invitee = jtRecordText(o["invitee"]);
    r.invitee_name = jtRecordText(o["invitee_name"]);
    r.name = jtRecordText(o["name"]);
    r.user_id = jtRecordText(o["user_id"]);
    return r;
}

PXRecommendUserArrModel PXRecommendUserArrModel::fromJSON(const Value& o)
{
    PXRecommendUserArrModel all;
    for (const Value& item : o["invites"].array()) {
        if (item.isDictionary())
            all.invites.push_back(PXRecommendUserModel::fromJSON(item));
    }
    return all;
}

std::optional<PXInvitorModel> PXInvitorModel::fromJSON(const Value& o)
{
    const Value& time = o["invite_time"];
    // A time sent as text is refused too, even if it holds only digits.
    if (!time.isNumber() || time.isBool())
        return std::nullopt;
    PXInvitorModel r;
    r.confirm = integerOf(o["confirm"]);
    // Milliseconds become seconds with the fraction kept: 1700000000500 gives 1700000000.5.
    r.invite_time = time.doubleValue() / 1000.0;
    r.invitee = jtRecordText(o["invitee"]);
    r.invitee_name = jtRecordText(o["invitee_name"]);
    r.name = jtRecordText(o["name"]);
    r.user_id = jtRecordText(o["user_id"]);
    return r;
}

std::vector<PXInvitorModel> PXInvitorModel::listFromJSON(const Value& list)
{
    std::vector<PXInvitorModel> out;
    for (const Value& item : list.array()) {
        if (auto r = fromJSON(item))
            out.push_back(std::move(*r));
    }
    return out;
}

std::optional<PXCreditInfoModel> PXCreditInfoModel::fromJSON(const Value& o)
{
    // No single field is required, so without this check a stray non-object in the list would
    // become an entry with no credit and no phone.
    if (!o.isDictionary())
        return std::nullopt;
    PXCreditInfoModel c;
    c.credit = integerOf(o["credit"]);
    c.phone = jtRecordText(o["phone"]);
    return c;
}

std::vector<PXCreditInfoModel> PXCreditInfoModel::listFromJSON(const Value& list)
{
    std::vector<PXCreditInfoModel> out;
    for (const Value& item : list.array()) {
        if (auto c = fromJSON(item))
            out.push_back(std::move(*c));
    }
    return out;
}

std::optional<PXSignRecordModel> PXSignRecordModel::fromJSON(const Value& o)
{
    if (!o.isDictionary())
        return std::nullopt;
    PXSignRecordModel r;
    r.continuedSigninTimes = integerOf(o["continuedSigninTimes"]);
    r.creditForFee = integerOf(o["creditForFee"]);
    r.feeGot = integerOf(o["feeGot"]);
    const Value& today = o["isToday"];
    // A real boolean is taken directly; anything else goes through integerOf, so 1, "1" and 2 are
    // true, while "0" and "yes" are false.
    r.isToday = today.isBool() ? today.boolValue() : integerOf(today) != 0;
    r.lastSigninCredit = integerOf(o["lastSigninCredit"]);
    const Value& date = o["lastSigninDate"];
    // The optional stays unset without a usable number, which keeps "no date" distinct from 0, the
    // start of 1970.
    if (date.isNumber() && !date.isBool())
        r.lastSigninDate = date.doubleValue() / 1000.0;
    r.leftCredit = integerOf(o["leftCredit"]);
    r.totalCredit = integerOf(o["totalCredit"]);
    r.user_id = jtRecordText(o["user_id"]);
    r.top5 = PXCreditInfoModel::listFromJSON(o["top5"]);
    return r;
}

PXSignRecordModel PXSignRecordModel::fromSignAnswer(const Value& answer)
{
    PXSignRecordModel r = fromJSON(answer["signin"]).value_or(PXSignRecordModel {});
    // Runs even when the answer has no "top5": the board then becomes empty, and one nested inside
    // "signin" is not kept.
    r.top5 = PXCreditInfoModel::listFromJSON(answer["top5"]);
    return r;
}

std::optional<PXExchangeRecordModel> PXExchangeRecordModel::fromJSON(const Value& o)
{
    const Value& time = o["exchangeTime"];
    // An exchange without a numeric time is refused whole, whereas a sign-in record merely loses
    // its date.
    if (!o.isDictionary() || !time.isNumber() || time.isBool())
        return std::nullopt;
    PXExchangeRecordModel r;
    r.approve = integerOf(o["approve"]);
    r.creditCost = integerOf(o["creditCost"]);
    r.exchangeTime = time.doubleValue() / 1000.0;
    r.phone = jtRecordText(o["phone"]);
    r.user_id = jtRecordText(o["user_id"]);
    return r;
}

std::vector<PXExchangeRecordModel> PXExchangeRecordModel::listFromJSON(const Value& list)
{
    std::vector<PXExchangeRecordModel> out;
    for (const Value& item : list.array()) {
        // A refused element is dropped on its own and the ones after it are still read.
        if (auto r = fromJSON(item))
            out.push_back(std::move(*r));
    }
    return out;
}
