/*
 * Maps the answer for a single conference to one record, using the same number and time helpers as
 * the list record. Only a non-object or a missing numeric start time rejects the answer; both
 * cases are logged and give nullopt, while other fields fall back to defaults.
 */
#include "app/UI/workapps/JTTeleConferenceInfo.h"

#include "app/UI/workapps/JTTeleConferceItem.h"
#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Log.h"

std::optional<JTTeleConferenceInfo> JTTeleConferenceInfo::fromJSON(const foundation::Value& o)
{
    if (!o.isDictionary()) {
        foundation::logWarning("conference", "conference detail is not an object");
        return std::nullopt;
    }
    auto start = jtconference::startSeconds(o);
    if (!start) {
        foundation::logWarning("conference", "conference detail without a numeric start_time");
        return std::nullopt;
    }
    JTTeleConferenceInfo info;
    info.conf_id = jtRecordText(o["conf_id"]);
    info.corp_id = jtRecordText(o["corp_id"]);
    info.creator = jtRecordText(o["creator"]);
    info.creator_name = jtRecordText(o["creator_name"]);
    // Anything but an array leaves the list empty. The elements are copied as they came, so a
    // reader has to check each one's type itself.
    if (o["point"].isArray())
        info.point = o["point"].array();
    info.duration = jtconference::integerField(o["duration"]);
    info.length = jtconference::integerField(o["length"]);
    if (o["members"].isArray())
        info.members = o["members"].array();
    info.name = jtRecordText(o["name"]);
    info.number = jtconference::integerField(o["number"]);
    info.phone = jtRecordText(o["phone"]);
    info.start_time = *start;
    info.status = jtconference::integerField(o["status"]);
    info.type = jtconference::integerField(o["type"]);
    return info;
}
