// The login chain (password grant, own record, corps), the file-server uploads and the account
// and own-profile operations. Each completion runs on the main queue and writes the signed-in
// state before it calls the caller's success block; failures change nothing.
#include "app/service/JTPlatformManager.h"

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTFileUploader.h"
#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <utility>

using jtservice::args;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;

namespace {

// Makes one record per entry and keeps the server's order. An empty list gives an empty vector,
// which is a valid answer; the caller has already made sure that it is a list.
std::vector<std::shared_ptr<JTCorpInfo>> corpsFrom(const foundation::Value& list)
{
    std::vector<std::shared_ptr<JTCorpInfo>> corps;
    for (const foundation::Value& item : list.array())
        corps.push_back(JTDataObject::createWithNetDic<JTCorpInfo>(item.dictionary()));
    return corps;
}

// The form fields and link keys of the two uploads.
struct UploadKind {
    // Sent as the form field newimagetype, as text.
    const char* imageType;
    const char* mimeType;
    // Whether the middle and small links are taken from the answer besides the original one.
    bool allLinks;
};

// Shared path of both uploads. The success block gets a number and a dictionary of links, the
// failure block 0 and the error. Both callers pass string literals in `kind`, so the pointers stay
// valid.
void upload(const UploadKind& kind, const foundation::Data& data, const std::string& fileName,
    JTUploadBlock success, JTUploadFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("newimagetype", foundation::Value(kind.imageType));
    fields.set("fileName", foundation::Value(fileName));
    // Copied out because `kind` refers to a temporary of the caller that is gone once upload
    // returns, while the answer block may run later.
    bool allLinks = kind.allLinks;
    JTFileUploader::uploadFileWithFileName(
        fileName, data, fields, kind.mimeType,
        [allLinks, success = std::move(success)](
            bool ok, const foundation::Value& answer, const std::optional<foundation::Error>&) {
            foundation::Dictionary links;
            // Renames a server field to the app's key and leaves the key out when the field is
            // missing. For audio, an answer with original_link therefore gives a dictionary with
            // just orgLink.
            auto take = [&](const char* key, const char* field) {
                if (!answer[field].isNil())
                    links.set(key, answer[field]);
            };
            take("orgLink", "original_link");
            if (allLinks) {
                take("midLink", "middle_link");
                take("smlLink", "small_link");
            }
            // This block can also report 0, when the uploader passes ok as false, so callers have
            // to check the number and not rely on being called. The test guards against an empty
            // std::function, which throws when called.
            if (success)
                success(ok ? 1 : 0, links);
        },
        [failure = std::move(failure)](
            bool, const foundation::Value&, const std::optional<foundation::Error>& error) {
            if (failure)
                failure(0, error);
        });
}

}  // namespace

// Login chain ------------------------------------------------------------------------------

void JTPlatformManager::loginWithUsername(const std::string& username, const std::string& password,
    JTCorpListBlock success, JTFailureBlock failure)
{
    // Runs the three requests one inside the other, so each starts only after the previous one has
    // stored its result. The first failure ends the chain and reaches the caller's failure block.
    // Whatever the earlier steps stored stays: if the corps cannot be loaded, the tokens and the
    // user record are already in place.
    OAuthWithUsername(
        username, password,
        [success, failure](const std::string&) {
            foundation::logInfo("service", "OAuthWithUsername success");
            // The OAuth bytes are not needed here, because the tokens were put into the profile
            // before this block was called.
            getUserInfoOnline(
                [success, failure] {
                    foundation::logInfo("service", "getUserInfoOnline success");
                    getUserCorps(
                        [success](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
                            foundation::logInfo("service", "getUserCorps success");
                            if (success)
                                success(corps);
                        },
                        failure);
                },
                failure);
        },
        failure);
}

void JTPlatformManager::OAuthWithUsername(const std::string& username, const std::string& password,
    JTBytesBlock success, JTFailureBlock failure)
{
    // username is captured by value since the answer may arrive after the caller's string is gone.
    JTPlatformAPI::OAuthWithUsername(
        username, password,
        [username, success = std::move(success)](const std::string& bytes) {
            foundation::Value answer = foundation::Json::parse(bytes);
            auto profile = JTProfile::shareInstance();
            // Both land in the keychain; a missing one removes the stored one.
            profile->setAccessToken(jtservice::optionalText(answer["access_token"]));
            // Runs before the success block, so a request started from that block finds the new
            // tokens in the profile.
            profile->setRefreshToken(jtservice::optionalText(answer["refresh_token"]));
            // Only the phone is kept to pre-fill the login screen; the password is not stored.
            jtservice::storeDefault(kJTSaveLoginPhoneKey, foundation::Value(username));
            // The caller gets the raw answer bytes, not the parsed value.
            if (success)
                success(bytes);
        },
        [failure = std::move(failure)](const JTError& error) {
            if (failure)
                failure(error);
        });
}

void JTPlatformManager::getUserInfoOnline(JTVoidBlock success, JTFailureBlock failure)
{
    auto manager = JTUserInfoManager::shareInstance();
    // Taken before the request, as the answer block replaces the record. The captured pointer
    // keeps the old one alive for the comparison, and it may be null when nobody was signed in.
    std::shared_ptr<const JTUserInfo> old = manager->getUserInfo();
    send(
        "getUserInfo", {},
        [old, success = std::move(success)](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            auto record = JTDataObject::createWithNetDic<JTUserInfo>(body.dictionary());
            const foundation::Value& depts = body["user_dept_info"];
            // Only the first department counts; a user without departments gets 0.
            record->visbleCode = depts.count() > 0 ? depts[0]["visible_code"].longLongValue() : 0;
            // False without an earlier record, so a first login is no change. An old code of 2 and
            // a new one of 3 give true, 2 and 2 give false.
            bool changed = old && old->visbleCode != record->visbleCode;
            // The record is replaced before the flag is stored and the caller is told, so code
            // that reacts to either already sees the new user.
            JTUserInfoManager::shareInstance()->setUserInfo(record);
            jtservice::storeDefault(kJTUserVisibleChangeKey, foundation::Value(changed));
            if (success)
                success();
        },
        std::move(failure));
}

void JTPlatformManager::getUserCorps(JTCorpListBlock success, JTFailureBlock failure)
{
    // `failure` is copied into the answer block and passed on as well, because both a failed
    // request and an unusable answer must reach it. Moving it into one of them could leave the
    // other empty.
    send(
        "getUserCorps", {},
        [success = std::move(success), failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // An answer that is no list is no empty list: that would sign the user out.
            if (!body.isArray()) {
                foundation::logWarning("service", "corp list: the answer is not a list");
                if (failure)
                    failure(JTError::local("corp list answer without a list"));
                // Without this return the success block would run as well, after the failure
                // block.
                return;
            }
            // An empty list does reach the caller here, as a real statement that the user has no
            // corps.
            if (success)
                success(corpsFrom(body));
        },
        failure);
}

// File server ------------------------------------------------------------------------------

void JTPlatformManager::uploadImage(const foundation::Data& data, const std::string& fileName,
    JTUploadBlock success, JTUploadFailureBlock failure)
{
    // The part is labelled image/jpeg whatever the bytes are; nothing is converted on the way, so
    // the caller has to pass JPEG data. All three links are taken from the answer.
    upload({ "0", "image/jpeg", true }, data, fileName, std::move(success), std::move(failure));
}

void JTPlatformManager::uploadAudio(const foundation::Data& data, const std::string& fileName,
    JTUploadBlock success, JTUploadFailureBlock failure)
{
    // Only the original link is taken, so callers must not expect midLink or smlLink for audio.
    upload({ "5", "application/octet-stream", false }, data, fileName, std::move(success),
        std::move(failure));
}

// Account, verification and own profile ----------------------------------------------------

void JTPlatformManager::userRegister(const std::string& name, const std::string& phone,
    const std::string& verifyCode, const std::string& password, JTBytesBlock success,
    JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("name", foundation::Value(name));
    fields.set("phone", foundation::Value(phone));
    fields.set("password", foundation::Value(password));
    fields.set("verify_code", foundation::Value(verifyCode));
    // The fields go into the second argument of args; the first, empty here, takes named values
    // such as the uid in getSignatureWithUID.
    send(
        "userRegister", args({}, std::move(fields)),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            // An answer without bytes is handed over as an empty string, so the block always has a
            // string to read.
            if (success)
                success(answer.bytes.value_or(""));
        },
        std::move(failure));
}

// The two overloads ask different endpoints: this one asks checkLoginPhone and passes the answer
// bytes on for the caller to interpret, while the one with a name asks checkRegisterPhone and
// reports only success or failure.
void JTPlatformManager::checkRegisterPhone(
    const std::string& phone, JTBytesBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("phone", foundation::Value(phone));
    send(
        "checkLoginPhone", args({}, std::move(fields)),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            if (success)
                success(answer.bytes.value_or(""));
        },
        std::move(failure));
}

void JTPlatformManager::checkRegisterPhone(
    const std::string& name, const std::string& phone, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("name", foundation::Value(name));
    fields.set("phone", foundation::Value(phone));
    // The blocks are handed straight to sendDroppingAnswer, so the caller learns the outcome but
    // not the answer's content.
    sendDroppingAnswer(
        "checkRegisterPhone", args({}, std::move(fields)), std::move(success), std::move(failure));
}

// Sends the code together with the name and phone it belongs to. Nothing is stored locally, so a
// later userRegister has to pass the code again.
void JTPlatformManager::checkVerifyCode(const std::string& name, const std::string& phone,
    const std::string& verifyCode, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("name", foundation::Value(name));
    fields.set("phone", foundation::Value(phone));
    fields.set("verify_code", foundation::Value(verifyCode));
    sendDroppingAnswer(
        "checkVerifyCode", args({}, std::move(fields)), std::move(success), std::move(failure));
}

void JTPlatformManager::getVerifyCode(
    const std::string& phone, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // This endpoint expects the phone under "to", unlike the neighbouring calls that use "phone".
    fields.set("to", foundation::Value(phone));
    // Passed as text, like the other form fields.
    fields.set("expires_in", foundation::Value("600"));
    sendDroppingAnswer(
        "getVerifyCode", args({}, std::move(fields)), std::move(success), std::move(failure));
}

// Changes the number on the server only. The record held by JTUserInfoManager is not touched here,
// so it shows the old number until it is set again, for instance by getUserInfoOnline.
void JTPlatformManager::modifyOnlineUserPhoneNum(const std::string& phone,
    const std::string& verifyCode, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("phone", foundation::Value(phone));
    fields.set("verify_code", foundation::Value(verifyCode));
    sendDroppingAnswer(
        "modifyUserPhoneNum", args({}, std::move(fields)), std::move(success), std::move(failure));
}

void JTPlatformManager::modifyOnlineUserInfoWith(
    JTUserInfoField field, const std::string& value, JTVoidBlock success, JTFailureBlock failure)
{
    // Indexed by the enumerator's value, so the order has to follow JTUserInfoField: value 1 sends
    // the field "name". A new enumerator needs its entry here.
    static constexpr const char* kFieldNames[] = { "email", "name", "password" };
    // The unsigned cast turns a negative value into a large one, so the single comparison below
    // covers both ends of the range.
    auto index = static_cast<unsigned>(field);
    foundation::Dictionary fields;
    // A value beyond the table adds no field, but the request is still sent.
    if (index < std::size(kFieldNames))
        fields.set(kFieldNames[index], foundation::Value(value));
    sendDroppingAnswer(
        "modifyUserInfoWith", args({}, std::move(fields)), std::move(success), std::move(failure));
}

// Has its own endpoint, although modifyOnlineUserInfoWith can send a password field too. The new
// password is only sent, not kept.
void JTPlatformManager::modifyUserPassWord(
    const std::string& password, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("password", foundation::Value(password));
    sendDroppingAnswer(
        "modifyUserPassWord", args({}, std::move(fields)), std::move(success), std::move(failure));
}

void JTPlatformManager::uploadAvatarImage(
    const foundation::Data& png, JTVoidBlock success, JTFailureBlock failure)
{
    JTEndpointArgs arguments;
    // Captures the image by value, because the block that fills the multipart body may run after
    // this method has returned. The part is always named avatar.png and typed image/png, so the
    // caller must pass PNG data.
    arguments.body = [png](std::vector<JTMultipartFile>& parts) {
        parts.push_back({ png, "file", "avatar.png", "image/png" });
    };
    send(
        "uploadAvatarImage", std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // The server's time is stored before the success block runs, so a caller that redraws
            // the avatar from there already works with the new time.
            JTUserInfoManager::shareInstance()->setAvatarUpdateTime(
                body["avatar_update_time"].longLongValue());
            if (success)
                success();
        },
        std::move(failure));
}

void JTPlatformManager::getUserPermission(JTValueBlock success, JTFailureBlock failure)
{
    send(
        "getUserPermission", {},
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // An answer of any other kind is replaced by an empty dictionary, so the caller can
            // look up keys without checking the type first.
            if (success)
                success(body.isDictionary() ? body : foundation::Value(foundation::Dictionary()));
        },
        std::move(failure));
}

void JTPlatformManager::setSignatureWithSignature(
    const std::string& signature, JTVoidBlock success, JTFailureBlock failed)
{
    foundation::Dictionary fields;
    // An empty signature is sent like any other text; there is no check here that would hold it
    // back.
    fields.set("signature", foundation::Value(signature));
    sendDroppingAnswer("setSignatureWithSignature", args({}, std::move(fields)), std::move(success),
        std::move(failed));
}

void JTPlatformManager::getSignatureWithUID(const std::string& userID,
    std::function<void(const std::optional<std::string>&)> success, JTFailureBlock failed)
{
    // Wraps the caller's block so that both ways to fail, a failed request and an unusable answer,
    // are logged and tolerate an empty block. That is why it can be called below without a test.
    JTFailureBlock failure = [failed = std::move(failed)](const JTError& error) {
        foundation::logInfo("service", "失败调用  在Manager");
        if (failed)
            failed(error);
    };
    send(
        "getSignatureWithUID", args({ { "uid", userID } }),
        [success = std::move(success), failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // An answer that is not an object counts as a failure, so the caller does not mistake
            // it for a user without a signature. The return keeps the success block from running
            // too.
            if (!body.isDictionary()) {
                failure(JTError::local("signature answer that is not an object"));
                return;
            }
            if (success)
                success(jtservice::optionalText(body["signature"]));
        },
        failure);
}
