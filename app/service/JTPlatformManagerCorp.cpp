// Corp membership and corp information: entering, creating, renaming, dissolving and leaving a
// corp fill or clear the corp part of JTProfile; member renames and removals reach the contacts
// store at once. The corp id is stored only after the server accepted the corp.
#include "app/service/JTPlatformManager.h"

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <cassert>
#include <utility>

using jtservice::args;
using jtservice::optionalText;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendForBytes;

namespace {

// The "users" form field: a pretty JSON text of a list holding one record.
std::string usersField(foundation::Dictionary record)
{
    // The list holds the single record given, which is moved in, so a caller must not use its
    // dictionary after the call.
    foundation::Value list(foundation::Array { foundation::Value(std::move(record)) });
    // If the record cannot be written as JSON, the field falls back to an empty list, so it still
    // holds a valid JSON text.
    return foundation::Json::write(list, true).value_or("[]");
}

// All three setters run on every call, so the texts of an earlier answer are replaced as a set and
// not merged. The corp id is not touched; callers check that the body is an object first.
void storeCorpTexts(JTProfile& profile, const foundation::Value& body)
{
    profile.setCorpName(optionalText(body["corp_name"]));
    profile.setSlogan(optionalText(body["slogan"]));
    profile.setTransitLogo(optionalText(body["transitLogo"]));
}

// Shared ending of deleteCorp and exitCorp, run only from their success blocks. It resets the
// stored id and name before it calls success, so a screen that reads the profile in its callback
// already finds no corp.
void clearCorp(JTVoidBlock success)
{
    auto profile = JTProfile::shareInstance();
    profile->setCorpID(foundation::Value());
    profile->setCorpName(std::nullopt);
    if (success)
        success();
}

}  // namespace

// Creates a corp and makes it the current one in the same step: the id and name stored in the
// profile come from the server's answer, not from the arguments. An empty invite code is left out
// of the form altogether.
void JTPlatformManager::corpRegister(const std::string& corpName, const std::string& inviteCode,
    std::function<void(const std::shared_ptr<JTCorpInfo>&)> success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("corp_name", foundation::Value(corpName));
    if (!inviteCode.empty())
        fields.set("code", foundation::Value(inviteCode));
    // failure is copied into the answer block and passed to send as well, because either a failed
    // request or an unusable answer may need it. Moving it into one place would leave the other
    // without a block.
    send(
        "corpRegister", args({}, std::move(fields)),
        [success = std::move(success), failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            auto corp = JTDataObject::createWithNetDic<JTCorpInfo>(body.dictionary());
            // The order of this test matters: corp is dereferenced only once the body is known to
            // be an object. An object that yields an empty corp id counts as a failure too, and
            // the profile stays as it was.
            if (!body.isDictionary() || corp->corpID.empty()) {
                foundation::logWarning("service", "new corp: the answer names no corp");
                if (failure)
                    failure(JTError::local("new corp answer without a corp"));
                return;
            }
            auto profile = JTProfile::shareInstance();
            // The profile is filled before success runs, so the callback can already rely on the
            // new corp being current.
            profile->setCorpID(foundation::Value(corp->corpID));
            profile->setCorpName(corp->corpName);
            if (success)
                success(corp);
        },
        failure);
}

// Passes the server's raw bytes to the caller and leaves the profile alone. Joining does not make
// the corp current; loginCorpWithCorpID is what stores its id.
void JTPlatformManager::joinCorp(
    const std::string& corpID, JTBytesBlock success, JTFailureBlock failure)
{
    sendForBytes("joinCorp", args({ { "corp", corpID } }), std::move(success), std::move(failure));
}

// Makes an existing corp the current one and loads its settings into the profile. The second
// argument is unnamed and is not sent; callers may pass anything there.
void JTPlatformManager::loginCorpWithCorpID(
    const std::string& corpID, const std::string&, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("corp_id", foundation::Value(corpID));
    send(
        "loginCorpWithCorpID", args({}, std::move(fields)),
        [corpID, success = std::move(success)](const JTEndpointAnswer& answer) {
            auto profile = JTProfile::shareInstance();
            // The id comes from the request, since the answer arriving in this block is itself the
            // acceptance. It is stored before the body is read, so it does not depend on what the
            // body holds.
            profile->setCorpID(foundation::Value(corpID));
            foundation::Value body = parseAnswer(answer);
            // config is a reference into body, so body has to stay alive and unchanged until the
            // last use of config below.
            const foundation::Value& config = body["config"];
            profile->setCorpName(optionalText(body["corp_name"]));
            // Unlike the texts around it, this value is handed over as parsed, without going
            // through optionalText.
            profile->setLastLoginCorpID(body["lastLoginCorp"]);
            profile->setSlogan(optionalText(body["slogan"]));
            profile->setTransitLogo(optionalText(body["transitLogo"]));
            // The two settings are replaced only when they arrive with the expected type;
            // otherwise the profile keeps its previous value. For example, an object under "more"
            // with a number under "switches" updates the first and leaves the second alone.
            if (config["more"].isDictionary())
                profile->setcorpADS(config["more"].dictionary());
            if (config["switches"].isString())
                profile->setcorpSwitches(config["switches"].string());
            if (success)
                success();
        },
        std::move(failure));
}

// Besides handing the body to the caller, this overwrites the name, slogan and logo in the shared
// profile. The current corp id stays unchanged.
void JTPlatformManager::getCorpInfoOnlineWithCorpID(
    const std::string& corpID, JTValueBlock success, JTFailureBlock failure)
{
    send(
        "getCorpInfoWithCorpID", args({ { "corp", corpID } }),
        [success = std::move(success), failure](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // The check comes before the profile is written, so an answer that is not an object
            // cannot disturb the stored texts.
            if (!body.isDictionary()) {
                foundation::logWarning("service", "corp information: the answer is not an object");
                if (failure)
                    failure(JTError::local("corp information answer without an object"));
                return;
            }
            storeCorpTexts(*JTProfile::shareInstance(), body);
            if (success)
                success(body);
        },
        failure);
}

// The answer's content is ignored: the name that was sent is the one stored. A refused rename
// never reaches the profile, which then keeps the old name.
void JTPlatformManager::updataCorpInfoWithCorpID(const std::string& corpID,
    const std::string& corpName, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("corp_name", foundation::Value(corpName));
    send(
        "updataCorpInfoWithCorpID", args({ { "corp", corpID } }, std::move(fields)),
        [corpName, success = std::move(success)](const JTEndpointAnswer&) {
            JTProfile::shareInstance()->setCorpName(corpName);
            if (success)
                success();
        },
        std::move(failure));
}

// Dissolves the corp on the server first. On failure clearCorp does not run, so the user still has
// a current corp and can try again.
void JTPlatformManager::deleteCorp(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    send(
        "deleteCorp", args({ { "corp", corpID } }),
        [success = std::move(success)](const JTEndpointAnswer&) { clearCorp(success); },
        std::move(failure));
}

// Leaves the corp with the same ending as deleteCorp; only the endpoint differs, so a change to
// the local clean-up belongs in clearCorp.
void JTPlatformManager::exitCorp(
    const std::string& corpID, JTVoidBlock success, JTFailureBlock failure)
{
    send(
        "exitCorp", args({ { "corp", corpID } }),
        [success = std::move(success)](const JTEndpointAnswer&) { clearCorp(success); },
        std::move(failure));
}

void JTPlatformManager::getUsersWithCorpID(const std::string& corpID, const std::string& userState,
    JTBytesBlock success, JTFailureBlock failure)
{
    sendForBytes("getUsersWithCorpID", args({ { "corp", corpID }, { "state", userState } }),
        std::move(success), std::move(failure));
}

void JTPlatformManager::userOperationWithAction(JTMemberAction action, const std::string& userID,
    const std::string& userName, const std::string& phoneNum, JTBytesBlock success,
    JTFailureBlock failure)
{
    // The enum value is used as the index here, so the order of these words must match the order
    // of JTMemberAction. A value of 2, for example, sends "approve".
    static constexpr const char* kActions[] = { "invite", "apply", "approve", "deny" };
    // The unsigned cast turns a negative value into a very large one, so the single comparison
    // below covers both ends of the range.
    auto index = static_cast<unsigned>(action);
    assert(index < std::size(kActions) && "a member action is invite, apply, approve or deny");
    foundation::Dictionary record;
    // A known user is named by id alone, and the name and phone arguments are then ignored.
    // Without an id, the name and phone together describe the person.
    if (!userID.empty()) {
        record.set("user_id", foundation::Value(userID));
    } else {
        record.set("name", foundation::Value(userName));
        record.set("phone", foundation::Value(phoneNum));
    }
    foundation::Dictionary fields;
    fields.set("users", foundation::Value(usersField(std::move(record))));
    fields.set("action", foundation::Value(kActions[index]));
    // With no current corp the argument becomes an empty text and the request still goes out.
    std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
    sendForBytes("userOperation", args({ { "corp", corp } }, std::move(fields)), std::move(success),
        std::move(failure));
}

// Renames a member on the server, then in one local place: the user's own name goes to
// JTUserInfoManager, another member's to the contact object and the contacts store. The contact
// must not be null.
void JTPlatformManager::modifyCorpMemberName(const std::string& name,
    const std::shared_ptr<JTContacter>& contacter, JTVoidBlock success, JTFailureBlock failure)
{
    assert(contacter && "renaming a member needs the member");
    foundation::Dictionary record;
    record.set("user_id", foundation::Value(contacter->contacterID));
    record.set("name", foundation::Value(name));
    foundation::Dictionary fields;
    fields.set("users", foundation::Value(usersField(std::move(record))));
    send(
        "modifyCorpMemberName", args({}, std::move(fields)),
        [name, contacter, success = std::move(success), failure](const JTEndpointAnswer&) {
            auto manager = JTUserInfoManager::shareInstance();
            if (contacter->contacterID == manager->getUID()) {
                manager->setName(name);
            } else {
                // The contact is shared with the caller, so its holders see the new name at once.
                // It changes only after the server accepted, and a refused rename leaves it as it
                // was.
                contacter->name = name;
                auto store = JTContactsDatabase::create();
                if (!store || !store->insertItemLocalContactData(contacter))
                    foundation::logWarning("service", "member rename: the store refused");
            }
            if (success)
                success();
        },
        std::move(failure));
}

void JTPlatformManager::deleteCorpMember(const std::string& corpID, const std::string& userID,
    JTVoidBlock success, JTFailureBlock failure)
{
    send(
        "deleteCorpMember", args({ { "corp", corpID }, { "uid", userID } }),
        [userID, success = std::move(success)](const JTEndpointAnswer&) {
            auto store = JTContactsDatabase::create();
            // The server has already removed the member, so a missing or refusing store is only
            // logged and success still runs. The null test must come first, as it guards the call
            // after it.
            if (!store || !store->deleteItemLocalContactData(userID))
                foundation::logWarning("service", "member removal: the store refused");
            if (success)
                success();
        },
        std::move(failure));
}

void JTPlatformManager::getRelateCorpsWithCorpID(const std::string& corpID,
    std::function<void(const std::vector<PXRelateCorpInfoModel>&)> success, JTFailureBlock failure)
{
    send(
        "getRelateCorpsWithCorpID", args({ { "corp", corpID } }),
        [success, failure](const JTEndpointAnswer& answer) {
            std::vector<PXRelateCorpInfoModel> corps;
            foundation::Value body = parseAnswer(answer);
            // The answer itself must be the list. An empty list passes this test and gives success
            // with no corps, while anything else is reported as a failure.
            if (!body.isArray()) {
                foundation::logWarning("service", "related corps: the answer is not a list");
                if (failure)
                    failure(JTError::local("related corps answer without a list"));
                return;
            }
            // The loop reads the elements by reference, which is why the parsed answer sits in a
            // named variable that outlives it.
            for (const foundation::Value& item : body.array()) {
                PXRelateCorpInfoModel corp;
                corp.id = item["id"].longLongValue();
                corp.name = item["name"].string();
                corps.push_back(std::move(corp));
            }
            foundation::logDebug("service", "related corps: " + std::to_string(corps.size()));
            if (success)
                success(corps);
        },
        failure);
}
