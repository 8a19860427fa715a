// Plain records of the work features the service layer hands to screens: a cloud-disk file,
// business cards and their request parameters, and recommendations. Built from server JSON by
// field name; a number under a text field becomes its decimal text, anything else that is not
// text leaves the field empty. Nothing here is stored.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One cloud-disk file or folder.
class JTCloudFileModel {
public:
    // From one element of the folder list ("id", "name", "creator_id", "size_string",
    // "version", "create_time", "is_dir", "thumb_exist", "bytes", "creator_name", "path").
    [[nodiscard]] static std::shared_ptr<JTCloudFileModel> initWith(
        const foundation::Value& dictionary);

    std::string fileID;
    std::string fileName;
    std::string creator_ID;
    std::string fileSize;
    std::string version;
    std::string creat_time;  // milliseconds since 1970 as decimal text
    bool is_Dir = false;
    bool thumb_Exist = false;
    std::int64_t fileBytes = 0;
    std::string creator_name;
    std::string filePath;
    std::uint64_t fileType = 0;  // NSUtil::getFileTypeWithFileName of the name
};

// One stored business card of the card list.
struct PXbCardModel {
    [[nodiscard]] static PXbCardModel fromJSON(const foundation::Value& object);

    std::string name, phone, alterPhone, fixPhone, fax, email, duty, department, corpName,
        corpAddress, officialSite, imgBigLink, imgSmallLink, createDate, user_id;
};

// The card list answer: "status" and one object per card under "bizCard".
struct PXGetAllBCardModel {
    [[nodiscard]] static PXGetAllBCardModel fromJSON(const foundation::Value& object);

    std::string status;
    std::vector<PXbCardModel> bizCard;
};

// What the server read from an uploaded card photo (the answer's "info").
struct PXbCardUpLoadInfoModel {
    [[nodiscard]] static PXbCardUpLoadInfoModel fromJSON(const foundation::Value& object);

    std::string name, phone, fix_phone, fax, email, duty, dept, corp_name, corp_address,
        official_site, img_big_link, img_small_link;
};

// The card detail screen's parameters. An unset field is left out of the request; an empty
// text is a value and is sent.
struct PXBCardParamModel {
    std::optional<std::string> old_phone, bnew_phone, name, fix_phone, duty, dept, corp, addr, fax,
        email, site, imgBigLink, imgSmallLink;

    // The confirm request of a new card ("phone", "img_samll_link" and "img_big_link" after
    // the nine shared keys).
    [[nodiscard]] foundation::Dictionary confirmParameters() const;
    // The update request of a stored card ("old_phone" and "new_phone" after the shared keys).
    [[nodiscard]] foundation::Dictionary updateParameters() const;
};

// One recommendation as its sender sees it.
struct PXRecommendUserModel {
    [[nodiscard]] static PXRecommendUserModel fromJSON(const foundation::Value& object);

    std::int32_t confirm = 0;  // 1 confirmed, 0 not yet, others neither
    std::string invite_time, confirm_time, invitee, invitee_name, name, user_id;
};

struct PXRecommendUserArrModel {
    // "invites" must be an array; otherwise the list is empty.
    [[nodiscard]] static PXRecommendUserArrModel fromJSON(const foundation::Value& object);

    std::vector<PXRecommendUserModel> invites;
};

// One recommender as the recommended person sees him.
struct PXInvitorModel {
    // nullopt when "invite_time" is not a JSON number.
    [[nodiscard]] static std::optional<PXInvitorModel> fromJSON(const foundation::Value& object);
    // The elements of an "invited by" list that map, in order.
    [[nodiscard]] static std::vector<PXInvitorModel> listFromJSON(const foundation::Value& list);

    std::int64_t confirm = 0;
    double invite_time = 0;  // seconds since 1970
    std::string invitee, invitee_name, name, user_id;
};

// One entry of the credits board.
struct PXCreditInfoModel {
    // nullopt when `object` is not a JSON object.
    [[nodiscard]] static std::optional<PXCreditInfoModel> fromJSON(const foundation::Value& object);
    // The elements of a "top5" list that map, in order; anything but a list gives none.
    [[nodiscard]] static std::vector<PXCreditInfoModel> listFromJSON(const foundation::Value& list);

    std::int64_t credit = 0;
    std::string phone;  // shown as the server sends it
};

// The user's daily sign-in record: his run, his credits and the phone credit they bought.
struct PXSignRecordModel {
    // nullopt when `object` is not a JSON object. A "lastSigninDate" that is not a JSON number
    // leaves the record without a date rather than refusing it; "isToday" is true when it
    // reads as a non-zero integer (1, "1", true).
    [[nodiscard]] static std::optional<PXSignRecordModel> fromJSON(const foundation::Value& object);
    // The record of a whole sign-in answer: the "signin" object (an empty record when it is
    // missing or refused) with the board from "top5" in place of whatever it carried.
    [[nodiscard]] static PXSignRecordModel fromSignAnswer(const foundation::Value& answer);

    std::int64_t continuedSigninTimes = 0;  // days in the current run
    std::int64_t creditForFee = 0;  // credits already exchanged for phone credit
    std::int64_t feeGot = 0;  // phone credit obtained in all, yuan
    bool isToday = false;  // signed in today
    std::int64_t lastSigninCredit = 0;
    std::optional<double> lastSigninDate;  // seconds since 1970
    std::int64_t leftCredit = 0;  // credits left to spend
    std::int64_t totalCredit = 0;  // credits earned in all
    std::string user_id;
    std::vector<PXCreditInfoModel> top5;
};

// One past exchange of credits for phone credit.
struct PXExchangeRecordModel {
    // nullopt when `object` is not a JSON object or its "exchangeTime" is not a JSON number.
    [[nodiscard]] static std::optional<PXExchangeRecordModel> fromJSON(
        const foundation::Value& object);
    // The elements of an "exchange_list" that map, in order.
    [[nodiscard]] static std::vector<PXExchangeRecordModel> listFromJSON(
        const foundation::Value& list);

    std::int64_t approve = 0;  // the back office's review state; shown nowhere
    std::int64_t creditCost = 0;
    double exchangeTime = 0;  // seconds since 1970
    std::string phone, user_id;
};

// The text of a JSON value for a text field: text as it is, a number as the decimal text of its
// whole part (as the server's ids and phones are read), nothing otherwise.
[[nodiscard]] std::string jtRecordText(const foundation::Value& value);
