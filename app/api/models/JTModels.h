// The models the platform server answers with, as the wire schema (resources/wire/models.json)
// names their properties. Archived and filled by property name through the model registry.
#pragma once

#include "app/api/JTDataObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Registers every class below with the model registry; safe to call more than once.
void registerJTModels();

struct PXContactDepartModel;
struct PXCorpContactModel;
struct PXDepartmentModel;

// One membership of a person in a department. A membership without a corp (0) is not stored.
class JTContacterDeptInfo : public JTDataObject {
public:
    std::int64_t belongDeptID = 0;
    std::int64_t priority = 0;
    std::int64_t corpID = 0;
    std::string duty;
    std::string position;
    // The person's place in the corp's address list; lists order by it as a number.
    std::int64_t listPriority = 0;

    [[nodiscard]] static std::shared_ptr<JTContacterDeptInfo> modelWithPXContactDepartModel(
        const PXContactDepartModel& model);
};

// One person in one corp's address book. Ids of people are decimal text; `corpID` says which
// corp's book holds the record (the contacts store keys its rows by person and corp).
class JTContacter : public JTDataObject {
public:
    std::string contacterID;
    std::int64_t corpID = 0;
    bool isAdmin = false;
    // 2 marks a person deleted in a download; 0 and 1 are live.
    std::int64_t actionType = 0;
    // A join application's state in the applicant list (10 pending, 11 agreed, 12 refused);
    // in memory only.
    std::int64_t verifyActionType = 0;
    std::int64_t shortNum = 0;
    std::int64_t avatarUpdateTime = 0;
    // The avatarUpdateTime of the picture held in the avatar cache.
    std::int64_t avatarLastTime = 0;
    std::string email;
    std::string name;
    std::string phone;
    std::string pinYin;
    // The capitals of pinYin in order (syllable initials); the store derives it on write.
    std::string shortPinYin;
    std::vector<std::shared_ptr<JTContacterDeptInfo>> contacterDeptInfoArray;
    // Department ids as decimal texts: an Array of Strings, or the stored text joined by ",".
    foundation::Value orgs;
    std::string fixedPhone;
    std::string alterPhone;
    bool visible = false;
    std::string corpName;
    // Filled by the store's listings that join memberships and departments.
    std::string deptName;
    std::string duty;
    std::string contactUrl;
    std::string signature;

    [[nodiscard]] bool isLive() const { return actionType == 0 || actionType == 1; }
    // The department ids of `orgs` in either shape; empty texts dropped.
    [[nodiscard]] std::vector<std::string> orgIDs() const;
    // A record of a related corp's download; corpID and visible are left for the caller.
    [[nodiscard]] static std::shared_ptr<JTContacter> modelWithPXCorpContactModel(
        const PXCorpContactModel& model);
};

class JTCorpInfo : public JTDataObject {
public:
    std::string city;
    std::string corpLogo;
    std::string corpName;
    std::string province;
    std::string lastLogin;
    std::string corpID;
    std::int64_t rootDeptID = 0;
    std::int64_t userState = 0;
    std::string slogan;
    std::string transitLogo;

    // lastLogin read as a flag: after blanks, a sign and leading zeros, true when it starts
    // with Y, y, T, t or a digit 1 to 9 ("1", "true", "YES"); false otherwise.
    [[nodiscard]] bool isLastLogin() const;
};

class JTDepartment : public JTDataObject {
public:
    std::string deptName;
    std::int64_t actionType = 0;
    std::int64_t corpID = 0;
    std::int64_t deptID = 0;
    std::int64_t belongDeptID = 0;  // 0 for the corp's root department
    std::int64_t priority = 0;
    std::int32_t depth = 0;  // free for tree layouts; conversions leave it 0

    [[nodiscard]] static std::shared_ptr<JTDepartment> modelWithPXDepartmentModel(
        const PXDepartmentModel& model);
};

class JTRecommendCorpInfo : public JTDataObject {
public:
    std::string corpName;
    std::string corpID;
    std::int64_t count = 0;
    std::int64_t userState = 0;
};

class JTTaskStatusInfo;

// One task ("事儿") of a corp. Every scalar is text as the server and the task store hold it;
// times are decimal milliseconds since 1970. Derived values are read from `category` each time
// they are asked.
class JTTaskInfo : public JTDataObject {
public:
    // Bits of `category`.
    static constexpr long kCategoryStar = 1;
    static constexpr long kCategoryArchived = 4;
    // List codes of belongToType, one per tab of the task list.
    static constexpr unsigned kListOngoing = 0;
    static constexpr unsigned kListStarred = 1;
    static constexpr unsigned kListArchived = 4;

    std::string taskID;
    std::string corpID;
    std::string creatorID;
    std::string name;
    std::string comment;
    // The member ids: an Array of texts (absent when never set).
    foundation::Value membersID;
    std::string statusCount;
    std::string lastReadTime;
    std::string createTime;
    std::string updateTime;
    std::string deadLine;
    std::string category;
    std::string quoteType;
    std::string quote;
    // The newest entries shown under the task in the list.
    std::vector<std::shared_ptr<JTTaskStatusInfo>> latestStatusList;

    // A list is kept as it is; a text is decoded as JSON (fragments allowed) and the decoded
    // value kept; anything else (absent included) leaves the field unchanged.
    void setMembersID(const foundation::Value& value);
    // The category read as a decimal integer the way a string's integer value is read (leading
    // blanks, an optional sign, digits up to the first other character; 0 when none).
    [[nodiscard]] long categoryValue() const;
    [[nodiscard]] bool isArchived() const;
    // Starred and not archived: an archived task is never in the starred list.
    [[nodiscard]] bool isStar() const;
    [[nodiscard]] bool isOngoin() const;
    // Whether the task belongs to the list of `code` (kList…); false for any other code.
    [[nodiscard]] bool belongToType(unsigned code) const;
    // Sets or clears the star bit, keeping the others, as decimal text.
    void setMarkStatus(bool starred);
    // Copies all fifteen fields of `other` into this record, so holders of this one see them.
    void updateWithTask(const JTTaskInfo& other);
};

// One entry of a task's discussion. All text; `statusType` "1" is an entry the server wrote for
// a change of the task, "0" one a user wrote.
class JTTaskStatusInfo : public JTDataObject {
public:
    std::string statusID;
    std::string taskID;
    std::string creatorID;
    std::string packetID;
    std::string createTime;
    std::string statusType;
    std::string contentType;
    std::string content;
    // Entries sent from this device: "1" sending, "0" sent, "2" failed; empty for the server's.
    std::string localStatus;
    // "1" read, "0" unread.
    std::string isRead;
};

class JTUserInfo : public JTDataObject {
public:
    bool isAdmin = false;
    std::string userID;
    std::string email;
    std::string name;
    std::string phone;
    std::string pinYin;
    std::int64_t avatarUpdateTime = 0;
    std::int64_t shortNum = 0;
    std::int64_t userState = 0;
    std::vector<std::shared_ptr<JTContacterDeptInfo>> userDeptInfoArray;
    std::string deptName;
    std::string signature;
    std::string company;
    // The visible_code of the first department membership, 0 when there is none.
    std::int64_t visbleCode = 0;
};

// The related-corp contact download's answer, key by key as the server sends it. Filled from
// JSON by fromDictionary: a missing or ill-typed key leaves its field empty.
struct PXContactDepartModel {
    std::int64_t belong_dept_id = 0;
    std::int64_t position_code = 0;
    std::int64_t priority = 0;
    std::int64_t corp_id = 0;
    std::string duty;
    std::string position;
    std::int64_t addresslist_priority = 0;

    [[nodiscard]] static PXContactDepartModel fromDictionary(const foundation::Dictionary& dic);
};

struct PXCorpContactModel {
    std::string real_name;
    std::string phone;
    std::int64_t avatar_update_time = 0;
    std::vector<PXContactDepartModel> user_dept_info;
    std::string user_id;  // a numeric id from the server arrives as its decimal text
    std::string pinyin;
    std::string signature;
    std::int64_t user_state = 0;
    bool visible = false;
    std::int64_t short_num = 0;
    std::string email;
    std::string name;
    std::vector<std::string> orgs;
    std::int32_t action_type = 0;
    std::string fixedPhone;
    std::string alterPhone;

    [[nodiscard]] static PXCorpContactModel fromDictionary(const foundation::Dictionary& dic);
};

struct PXDepartmentModel {
    std::int64_t belong_dept_id = 0;
    std::string dept_name;
    std::string path;
    std::int64_t corp_id = 0;
    std::int64_t dept_id = 0;
    std::int64_t priority = 0;
    std::int32_t action_type = 0;

    [[nodiscard]] static PXDepartmentModel fromDictionary(const foundation::Dictionary& dic);
};

struct PXGetContactsModel {
    std::vector<PXDepartmentModel> depts;
    std::vector<PXCorpContactModel> users;

    [[nodiscard]] static PXGetContactsModel fromDictionary(const foundation::Dictionary& dic);
};

// A related corp as the related-corps list and the contacts store exchange it. Its id travels
// as text in the decimal form of `id`.
struct PXRelateCorpInfoModel {
    std::int64_t id = 0;
    std::string name;
    std::int64_t corpMembersNum = 0;  // contacts of the corp held in the store
};

// An avatar link of a person.
struct PXContactUrlModel {
    std::string uid;
    std::string url;
};
