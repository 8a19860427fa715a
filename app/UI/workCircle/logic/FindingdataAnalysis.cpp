// The work-circle answer parser. Each operation walks a foundation::Value that Json::parse
// built; a type-1 answer of 1,000 moments is converted in about the time the parse took, so
// the walk copies each text once and makes no second pass.
#include "app/UI/workCircle/logic/FindingdataAnalysis.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The cap counts accepted pictures, not list entries, so an entry that is dropped takes up no
// place.
constexpr std::size_t kMaxPictures = 9;

// There is no conversion: a JSON number 5 gives an empty text, not "5". Every caller can therefore
// pass a member on without checking its kind first.
std::string text(const foundation::Value& value)
{
    return value.isString() ? value.string() : std::string();
}

// Reads a counter into the range 0 to 2147483647. A value of another kind and a negative number
// both give 0, while 3000000000 gives 2147483647, so the narrowing cast at the end can't change
// the number.
std::int32_t count(const foundation::Value& value)
{
    if (!value.isIntegral())
        return 0;
    std::int64_t n = value.longLongValue();
    // An unsigned 64-bit value is put at the 32-bit maximum by its kind alone, so the result
    // doesn't depend on how it converts to a signed number.
    if (value.kind() == foundation::ValueKind::UInt64)
        n = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

bool flag(const foundation::Value& value)
{
    // A text such as "1" is not integral and reads as false; an integral value other than zero
    // reads as true.
    return value.isIntegral() && value.longLongValue() != 0;
}

// Tells a part that carries data from one that is null, of another kind or an empty object.
// analysisNotify relies on this to separate an absent part from one that was refused.
bool hasMembers(const foundation::Value& value)
{
    return value.isDictionary() && !value.dictionary().empty();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::optional<imageModel> picture(const foundation::Value& object, bool withSize)
{
    if (!object.isDictionary())
        return std::nullopt;
    imageModel image;
    image.real_link = text(object["real_link"]);
    image.small_link = text(object["small_link"]);
    // Both links must pass; a picture with just one usable link is dropped whole, so an accepted
    // picture has a thumbnail link as well as a full-size one.
    if (!FindingdataAnalysis::isWebLink(image.real_link)
        || !FindingdataAnalysis::isWebLink(image.small_link))
        return std::nullopt;
    if (withSize)
        image.imagesize = text(object["imagesize"]);
    return image;
}

// Builds one comment or one like from the same loop, as the two forms differ mainly in the name of
// their id. Members may come in any order, unknown ones are skipped, and an absent one leaves the
// record's default in place.
std::shared_ptr<EcircleMomentDelivery> delivery(const foundation::Value& object)
{
    if (!object.isDictionary())
        return nullptr;
    auto entry = std::make_shared<EcircleMomentDelivery>();
    bool hasPerson = false;
    for (const auto& [key, value] : object.dictionary()) {
        if (key == "comment_id" || key == "like_id") {
            auto id = FindingdataAnalysis::idText(value);
            // An unusable id drops the entry even when other members were already read. A null id
            // doesn't: idText turns it into "0".
            if (!id)
                return nullptr;
            (key == "comment_id" ? entry->comment_id : entry->like_id) = std::move(*id);
        } else if (key == "content") {
            entry->content = text(value);
        } else if (key == "owner_id") {
            entry->owner_id = text(value);
        } else if (key == "create_time") {
            entry->create_time = text(value);
        } else if (key == "userinfo") {
            entry->userInfo = FindingdataAnalysis::person(value);
            // replyUserinfo is set only from an object, so a null one leaves the field as the
            // record made it. That differs from userinfo, where null still yields a model with
            // empty fields.
            hasPerson = true;
        } else if (key == "replyUserinfo" && value.isDictionary()) {
            entry->replyUserinfo = FindingdataAnalysis::person(value);
        }
    }
    // Together with the branch above, this guarantees that userInfo is never null in an entry that
    // is returned.
    if (!hasPerson)
        entry->userInfo = std::make_shared<EmployeeModel>();
    return entry;
}

// The common part of every moment form; nullptr for an entry to drop.
std::shared_ptr<EcircleMoment> momentHead(const foundation::Value& object, bool withSize)
{
    if (!object.isDictionary())
        return nullptr;
    // The id is checked first, so a moment that will be dropped costs no parsing of its texts and
    // pictures.
    auto id = FindingdataAnalysis::idText(object["moment_id"]);
    if (!id) {
        foundation::logWarning("workcircle", "moment dropped: its id is no decimal integer");
        return nullptr;
    }
    auto moment = std::make_shared<EcircleMoment>();
    moment->moment_id = std::move(*id);
    moment->content = text(object["content"]);
    moment->owner_id = text(object["owner_id"]);
    moment->create_time = text(object["create_time"]);
    // userInfo and the counters are left to the caller, since the person timeline and the
    // notifications fill them differently.
    moment->imageModelArray = FindingdataAnalysis::analysisImageWithImgStr(object["img"], withSize);
    return moment;
}

// Shared walk of the list forms. `make` returns a pointer-like value, and an empty one skips that
// item alone, so one bad entry never costs the rest of the list. Order is kept: items A, bad, C
// give A, C.
template <class Entry, class Make>
std::optional<std::vector<Entry>> listOf(const foundation::Value& list, Make make)
{
    std::vector<Entry> out;
    // Null gives an empty list, but any other non-list gives nullopt, which lets a caller tell
    // "nothing there" from an answer of the wrong shape.
    if (list.isNil())
        return out;
    if (!list.isArray())
        return std::nullopt;
    out.reserve(list.array().size());
    for (const foundation::Value& item : list.array()) {
        if (auto entry = make(item))
            out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

std::optional<std::string> FindingdataAnalysis::idText(const foundation::Value& value)
{
    if (value.isNil())
        return std::string("0");
    // Booleans are refused explicitly, so that true can't become the id "1". The unsigned kind is
    // refused too, which keeps accepted ids at or below 9223372036854775807. A quoted "42" fails
    // because it is not integral.
    if (!value.isIntegral() || value.isBool() || value.kind() == foundation::ValueKind::UInt64)
        return std::nullopt;
    std::int64_t n = value.longLongValue();
    if (n < 0)
        return std::nullopt;
    return std::to_string(n);
}

bool FindingdataAnalysis::isWebLink(std::string_view link)
{
    return startsWithNoCase(link, "http://") || startsWithNoCase(link, "https://");
}

void FindingdataAnalysis::getUserInfoOrgName(const foundation::Value& orgname, EmployeeModel& model)
{
    // For ["Sales", "East"] the name becomes "Sales " with the trailing blank. An empty list, or a
    // first entry that is no text, leaves the model's value untouched.
    if (orgname.isArray() && !orgname.array().empty() && orgname[0].isString())
        model.orgName = orgname[0].string() + " ";
}

std::shared_ptr<EmployeeModel> FindingdataAnalysis::person(const foundation::Value& object)
{
    // The model exists before the kind is checked, so the result is never null and callers may use
    // it without a test.
    auto model = std::make_shared<EmployeeModel>();
    if (!object.isDictionary())
        return model;
    // One pass over the members: cheaper than a hashed look-up per field, and a person is read
    // for every moment, comment and like of an answer.
    for (const auto& [key, value] : object.dictionary()) {
        // The corp id is accepted in two forms: the number 7 and the text "7" both give "7". The
        // phone visibility is stored as a decimal text, and a value that is not integral is stored
        // as "0".
        if (key == "phone")
            model->phone = text(value);
        else if (key == "name")
            model->name = text(value);
        else if (key == "avatar")
            model->avatarimgurl = text(value);
        else if (key == "gid")
            model->orgId = value.isIntegral() ? std::to_string(value.longLongValue()) : text(value);
        else if (key == "leaderPhoneVisibility")
            model->LeaderPhoneVisibility
                = std::to_string(value.isIntegral() ? static_cast<int>(value.longLongValue()) : 0);
        else if (key == "shortnum")
            model->shotNum = text(value);
        else if (key == "email")
            model->email = text(value);
        else if (key == "orgname")
            getUserInfoOrgName(value, *model);
    }
    return model;
}

std::optional<std::vector<imageModel>> FindingdataAnalysis::analysisImageWithImgStr(
    const foundation::Value& img, bool withSize)
{
    // No picture text at all gives nullopt; from here on, the function returns a list, possibly
    // empty.
    if (!img.isString() || img.string().empty())
        return std::nullopt;
    std::vector<imageModel> pictures;
    // The pictures arrive as JSON written inside a JSON string, so this text needs a parse of its
    // own.
    foundation::Value parsed = foundation::Json::parse(img.string());
    // A lone object is taken as a list of one picture.
    if (parsed.isDictionary()) {
        if (auto one = picture(parsed, withSize))
            pictures.push_back(std::move(*one));
        return pictures;
    }
    if (!parsed.isArray())
        return pictures;
    for (const foundation::Value& item : parsed.array()) {
        // The test runs before each entry is read. With eleven entries of which the second is
        // unusable, entries 1 and 3 to 10 fill the nine places and the eleventh is not looked at.
        if (pictures.size() == kMaxPictures)
            break;
        if (auto one = picture(item, withSize))
            pictures.push_back(std::move(*one));
    }
    return pictures;
}

std::optional<EcircleMomentList> FindingdataAnalysis::analysisWithResponseArray(
    const foundation::Value& moments)
{
    // Reads the members in one loop rather than through momentHead, whose look-ups go by key. A
    // change to how an id or a text is read has to be made in both places.
    return listOf<std::shared_ptr<EcircleMoment>>(
        moments, [](const foundation::Value& object) -> std::shared_ptr<EcircleMoment> {
            if (!object.isDictionary())
                return nullptr;
            auto moment = std::make_shared<EcircleMoment>();
            for (const auto& [key, value] : object.dictionary()) {
                if (key == "moment_id") {
                    auto id = idText(value);
                    // Returning from the lambda drops this moment only; listOf goes on with the
                    // next one.
                    if (!id) {
                        foundation::logWarning(
                            "workcircle", "moment dropped: its id is no decimal integer");
                        return nullptr;
                    }
                    moment->moment_id = std::move(*id);
                } else if (key == "content") {
                    moment->content = text(value);
                } else if (key == "owner_id") {
                    moment->owner_id = text(value);
                } else if (key == "create_time") {
                    moment->create_time = text(value);
                } else if (key == "img") {
                    moment->imageModelArray = analysisImageWithImgStr(value, true);
                } else if (key == "comment_num") {
                    moment->comment_num = count(value);
                } else if (key == "like_num") {
                    moment->like_num = count(value);
                } else if (key == "liked") {
                    moment->liked = flag(value);
                } else if (key == "userinfo") {
                    moment->userInfo = person(value);
                } else if (key == "comments") {
                    // A "comments" value that is no list becomes an empty list and the moment
                    // stays. Inside a proper list, a comment with a bad id is dropped alone.
                    moment->comments
                        = analysisCommentWithResponseArray(value).value_or(EcircleDeliveryList {});
                } else if (key == "likes") {
                    moment->likes
                        = analysisCommentWithResponseArray(value).value_or(EcircleDeliveryList {});
                } else if (key == "top") {
                    moment->top = flag(value);
                }
            }
            // userinfo may be absent, so an empty model is put in to keep the pointer non-null for
            // each moment returned.
            if (!moment->userInfo)
                moment->userInfo = std::make_shared<EmployeeModel>();
            return moment;
        });
}

std::optional<EcircleMomentList> FindingdataAnalysis::analysisPersonCircle(
    const foundation::Value& moments)
{
    return listOf<std::shared_ptr<EcircleMoment>>(
        moments, [](const foundation::Value& object) -> std::shared_ptr<EcircleMoment> {
            // Pictures are read without their size text here, so imagesize keeps its default.
            auto moment = momentHead(object, false);
            if (!moment)
                return nullptr;
            moment->comment_num = count(object["comment_num"]);
            moment->like_num = count(object["like_num"]);
            moment->liked = flag(object["liked"]);
            // Only the name, phone, avatar, corp and department of the author.
            auto full = person(object["userinfo"]);
            auto author = std::make_shared<EmployeeModel>();
            // Moving out of `full` is fine because person() made it just now and nothing else
            // holds it. The members not moved, such as email and short number, stay at their
            // defaults in `author`.
            author->phone = std::move(full->phone);
            author->name = std::move(full->name);
            author->avatarimgurl = std::move(full->avatarimgurl);
            author->orgId = std::move(full->orgId);
            author->orgName = std::move(full->orgName);
            moment->userInfo = std::move(author);
            return moment;
        });
}

std::optional<EcircleDeliveryList> FindingdataAnalysis::analysisCommentWithResponseArray(
    const foundation::Value& entries)
{
    // One call serves comments and likes, because delivery() accepts either id name.
    return listOf<std::shared_ptr<EcircleMomentDelivery>>(entries, delivery);
}

std::optional<NotifyList> FindingdataAnalysis::analysisNotify(const foundation::Value& list)
{
    return listOf<std::shared_ptr<notifyModel>>(
        list, [](const foundation::Value& object) -> std::shared_ptr<notifyModel> {
            if (!object.isDictionary())
                return nullptr;
            auto notify = std::make_shared<notifyModel>();
            // A type that is not integral becomes 0 and ends in the default branch, so the
            // notification is kept.
            notify->notify_type
                = object["notify_type"].isIntegral() ? object["notify_type"].longLongValue() : 0;
            // A missing or empty moment leaves notify->moment null and the notification stays,
            // whereas a moment with content but a bad id drops the whole notification.
            if (hasMembers(object["moment"])) {
                auto moment = momentHead(object["moment"], false);
                if (!moment)
                    return nullptr;
                moment->userInfo = person(object["moment"]["userinfo"]);
                notify->moment = std::move(moment);
            }
            // Returns null both for a part that is absent and for one that delivery() refused. The
            // callers below test hasMembers again to drop the notification only in the second
            // case.
            auto commentPart = [&](const char* key) -> std::shared_ptr<EcircleMomentDelivery> {
                if (!hasMembers(object[key]))
                    return nullptr;
                return delivery(object[key]);
            };
            switch (notify->notify_type) {
            case 1:
            case 2:
            case 3:
                // The answered comment is read for types 2 and 3 only; type 1 ignores a
                // "reply_comment" member.
                if (notify->notify_type != 1) {
                    notify->replyComment = commentPart("reply_comment");
                    if (hasMembers(object["reply_comment"]) && !notify->replyComment)
                        return nullptr;
                }
                notify->comment = commentPart("comment");
                if (hasMembers(object["comment"]) && !notify->comment)
                    return nullptr;
                // The notification takes its id from the new comment, not from the answered one: a
                // type 2 with reply_comment 8 and comment 9 gets notifyId "9". Without a comment
                // the id keeps its default.
                if (notify->comment)
                    notify->notifyId = notify->comment->comment_id;
                break;
            case 4:
                if (hasMembers(object["like"])) {
                    // A like with content must have a usable id, or the notification is dropped.
                    // The id goes into notifyId, not into the liker record.
                    auto likeId = idText(object["like"]["like_id"]);
                    if (!likeId)
                        return nullptr;
                    notify->liker = std::make_shared<EcircleLike>();
                    notify->liker->creatTime = text(object["like"]["create_time"]);
                    notify->liker->userInfo = person(object["like"]["userinfo"]);
                    notify->notifyId = std::move(*likeId);
                }
                break;
            // An unknown type is kept with its number and its moment, if any, but without comment,
            // liker or a notifyId of its own.
            default:
                break;
            }
            return notify;
        });
}
