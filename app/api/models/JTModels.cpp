#include "app/api/models/JTModels.h"

#include "app/api/JTPlatformUrlObject.h"

void registerJTModels()
{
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
            .property("isAdmin", &JTContacter::isAdmin)
            .property("actionType", &JTContacter::actionType)
            .property("shortNum", &JTContacter::shortNum)
            .property("avatarUpdateTime", &JTContacter::avatarUpdateTime)
            .property("email", &JTContacter::email)
            .property("name", &JTContacter::name)
            .property("phone", &JTContacter::phone)
            .property("pinYin", &JTContacter::pinYin)
            .property("contacterDeptInfoArray", &JTContacter::contacterDeptInfoArray)
            .property("orgs", &JTContacter::orgs)
            .property("fixedPhone", &JTContacter::fixedPhone)
            .property("alterPhone", &JTContacter::alterPhone)
            .property("corpName", &JTContacter::corpName)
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
            .property("priority", &JTDepartment::priority);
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
            .property("quote", &JTTaskInfo::quote);
        foundation::ModelClass<JTTaskStatusInfo>("JTTaskStatusInfo")
            .property("statusID", &JTTaskStatusInfo::statusID)
            .property("taskID", &JTTaskStatusInfo::taskID)
            .property("creatorID", &JTTaskStatusInfo::creatorID)
            .property("packetID", &JTTaskStatusInfo::packetID)
            .property("createTime", &JTTaskStatusInfo::createTime)
            .property("statusType", &JTTaskStatusInfo::statusType)
            .property("contentType", &JTTaskStatusInfo::contentType)
            .property("content", &JTTaskStatusInfo::content);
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
            .property("company", &JTUserInfo::company);
        JTPlatformUrlObject::registerModel();
        return true;
    }();
    (void)once;
}
