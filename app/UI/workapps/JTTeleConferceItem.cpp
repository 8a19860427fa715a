/*
 * Turns the JSON of a conference list answer into records, one element at a time. An element must
 * be an object with a numeric start time, otherwise it is dropped; other number fields fall back
 * to 0. The two jtconference helpers are shared with the detail record, so both read numbers and
 * times by the same rules.
 */
#include "app/UI/workapps/JTTeleConferceItem.h"

#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Log.h"

namespace jtconference {

std::int64_t integerField(const foundation::Value& value)
{
    // A bool is refused explicitly, so true gives 0 and not 1.
    if (!value.isNumber() || value.isBool())
        return 0;
    // A fractional number loses its fraction toward zero: 2.9 becomes 2.
    return value.isIntegral() ? value.longLongValue()
                              : static_cast<std::int64_t>(value.doubleValue());
}

std::optional<double> startSeconds(const foundation::Value& object)
{
    // For example, 1700000000000 in the answer becomes 1700000000.0 here.
    const foundation::Value& start = object["start_time"];
    if (!start.isNumber() || start.isBool())
        return std::nullopt;
    // Whole seconds in milliseconds divide exactly, so no minute shifts.
    return start.doubleValue() / 1000.0;
}

}  // namespace jtconference

std::optional<JTTeleConferceItem> JTTeleConferceItem::fromJSON(const foundation::Value& o)
{
    if (!o.isDictionary())
        return std::nullopt;
    // Checked before the record is filled, because a default of 0 would pass for a real time in
    // 1970.
    auto start = jtconference::startSeconds(o);
    if (!start) {
        foundation::logWarning("conference", "list record without a numeric start_time dropped");
        return std::nullopt;
    }
    JTTeleConferceItem item;
    item.conf_id = jtRecordText(o["conf_id"]);
    item.corp_id = jtRecordText(o["corp_id"]);
    item.creator = jtRecordText(o["creator"]);
    item.duration = jtconference::integerField(o["duration"]);
    item.fee = jtconference::integerField(o["fee"]);
    item.name = jtRecordText(o["name"]);
    item.number = jtconference::integerField(o["number"]);
    item.online_number = jtconference::integerField(o["online_number"]);
    item.start_time = *start;
    item.status = jtconference::integerField(o["status"]);
    item.type = jtconference::integerField(o["type"]);
    return item;
}

std::vector<JTTeleConferceItem> JTTeleConferceItem::listFromJSON(const foundation::Value& list)
{
    std::vector<JTTeleConferceItem> items;
    if (!list.isArray())
        return items;
    // Elements that fail to map are skipped, so the result can be shorter than the answer and its
    // indexes need not match.
    for (const foundation::Value& element : list.array()) {
        if (auto item = fromJSON(element))
            items.push_back(std::move(*item));
    }
    return items;
}
