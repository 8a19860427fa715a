// The history page request and its JSON body.
#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"

#include "app/EIM_XMPP/NRIMPersonal.h"

HistoryMessageRequestModel::HistoryMessageRequestModel(std::string toJID, std::string beginGuid,
    std::string endGuid, std::int32_t limit, bool direction)
    : begin(std::move(beginGuid))
    , end(std::move(endGuid))
    , limit(limit)
    , direction(direction)
{
    auto personal = NRIMPersonal::shareInstance();
    // The bare names are kept beside the full ones because an appended appkey would hide an empty
    // name: "" plus a non-empty appkey is not empty. The JSON step tests both forms.
    ownName_ = personal->userName;
    peerName_ = toJID;
    // The argument must come without the appkey, since it is appended here.
    to = toJID + personal->appkey;
    from = personal->userName + personal->appkey;
}

HistoryMessageRequestModel HistoryMessageRequestModel::initWithGourpName(std::string groupName,
    std::string beginGuid, std::string endGuid, std::int32_t limit, bool direction)
{
    auto personal = NRIMPersonal::shareInstance();
    HistoryMessageRequestModel request;
    // This flag makes the JSON step use `group` and ignore `to`, which is not filled here.
    request.isGroup = true;
    request.ownName_ = personal->userName;
    request.groupName_ = groupName;
    request.group = groupName + personal->appkey;
    request.from = personal->userName + personal->appkey;
    request.begin = std::move(beginGuid);
    request.end = std::move(endGuid);
    request.limit = limit;
    request.direction = direction;
    return request;
}

// Stores the code and a matching error, then hands back nullopt so that a check can fail in one
// return statement.
std::optional<foundation::Value> HistoryMessageRequestModel::fail(std::int32_t code)
{
    errorCode_ = code;
    error_ = NRIMError(code);
    return std::nullopt;
}

std::optional<foundation::Value> HistoryMessageRequestModel::getModelJson()
{
    // Checks run in the order sender, target, limit, and the first failure decides the code.
    // Whatever was put into the JSON by then is dropped.
    if (from.empty() || ownName_.empty())
        return fail(NRIMErrorCode::kUsernameIllegal);
    foundation::Dictionary json;
    json.set("from", foundation::Value(from));
    if (isGroup) {
        if (group.empty() || groupName_.empty())
            return fail(NRIMErrorCode::kGroupIllegal);
        json.set("group", foundation::Value(group));
    } else {
        if (to.empty() || peerName_.empty())
            return fail(NRIMErrorCode::kToIsIllegal);
        json.set("to", foundation::Value(to));
    }
    // Zero and negative limits are refused; no upper bound is applied here.
    if (limit <= 0)
        return fail(NRIMErrorCode::kLimitIllegal);
    // The bounds are optional: an empty guid leaves its key out of the body instead of sending an
    // empty string.
    if (!begin.empty())
        json.set("begin", foundation::Value(begin));
    if (!end.empty())
        json.set("end", foundation::Value(end));
    json.set("limit", foundation::Value(static_cast<int>(limit)));
    // Flags go out as the numbers 1 and 0, not as JSON booleans.
    json.set("direction", foundation::Value(direction ? 1 : 0));
    json.set("includebegin", foundation::Value(includebegin ? 1 : 0));
    return foundation::Value(std::move(json));
}
