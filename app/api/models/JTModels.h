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

class JTContacterDeptInfo : public JTDataObject {
public:
    std::int64_t belongDeptID = 0;
    std::int64_t priority = 0;
    std::int64_t corpID = 0;
    std::string duty;
    std::string position;
    std::int64_t listPriority = 0;
};

class JTContacter : public JTDataObject {
public:
    std::string contacterID;
    bool isAdmin = false;
    std::int64_t actionType = 0;
    std::int64_t shortNum = 0;
    std::int64_t avatarUpdateTime = 0;
    std::string email;
    std::string name;
    std::string phone;
    std::string pinYin;
    std::vector<std::shared_ptr<JTContacterDeptInfo>> contacterDeptInfoArray;
    foundation::Value orgs;
    std::string fixedPhone;
    std::string alterPhone;
    std::string corpName;
    std::string signature;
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
};

class JTDepartment : public JTDataObject {
public:
    std::string deptName;
    std::int64_t actionType = 0;
    std::int64_t corpID = 0;
    std::int64_t deptID = 0;
    std::int64_t belongDeptID = 0;
    std::int64_t priority = 0;
};

class JTRecommendCorpInfo : public JTDataObject {
public:
    std::string corpName;
    std::string corpID;
    std::int64_t count = 0;
    std::int64_t userState = 0;
};

class JTTaskInfo : public JTDataObject {
public:
    std::string taskID;
    std::string corpID;
    std::string creatorID;
    std::string name;
    std::string comment;
    foundation::Value membersID;
    std::string statusCount;
    std::string lastReadTime;
    std::string createTime;
    std::string updateTime;
    std::string deadLine;
    std::string category;
    std::string quoteType;
    std::string quote;
};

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
};
