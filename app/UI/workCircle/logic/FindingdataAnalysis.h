// Turns the work-circle server's JSON answers into records. Strict where a wrong kind would
// mislead the screens: ids are kept only as non-negative 64-bit integers written in decimal
// (an entry whose id is text, negative or beyond 2^63 - 1 is dropped), picture texts are read
// as UTF-8 JSON and keep only http(s) links, and texts are taken only from JSON strings. What
// is missing or null reads as empty. Stateless; any thread.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

class FindingdataAnalysis {
public:
    // Type 1: the full form of each moment of `moments`; nullopt when `moments` is present
    // but not a list (a missing or null one is an empty list).
    [[nodiscard]] static std::optional<EcircleMomentList> analysisWithResponseArray(
        const foundation::Value& moments);
    // Type 13: the person-timeline form (no comments, likes or pin).
    [[nodiscard]] static std::optional<EcircleMomentList> analysisPersonCircle(
        const foundation::Value& moments);
    // Type 6 "comments", type 7 "Likers", a moment's "comments" and "likes".
    [[nodiscard]] static std::optional<EcircleDeliveryList> analysisCommentWithResponseArray(
        const foundation::Value& entries);
    // Type 9 "notifyList".
    [[nodiscard]] static std::optional<NotifyList> analysisNotify(const foundation::Value& list);
    // The pictures of an "img" text: nullopt for a missing or empty text, an empty list for one
    // that holds no picture.
    [[nodiscard]] static std::optional<std::vector<imageModel>> analysisImageWithImgStr(
        const foundation::Value& img, bool withSize = true);
    // Sets `model.orgName` from an "orgname" list: its first entry and one blank.
    static void getUserInfoOrgName(const foundation::Value& orgname, EmployeeModel& model);

    // A person object; a missing or null one gives empty fields.
    [[nodiscard]] static std::shared_ptr<EmployeeModel> person(const foundation::Value& object);
    // An id as decimal text: nullopt unless a non-negative integer within int64 (absent reads
    // as "0").
    [[nodiscard]] static std::optional<std::string> idText(const foundation::Value& value);
    // Whether `link` is an http or https address (the only kind the work circle fetches or
    // opens).
    [[nodiscard]] static bool isWebLink(std::string_view link);
};
