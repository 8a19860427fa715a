// Applicants and decisions. A load counter lets only the newest load replace the list; every
// service block holds the model weakly, so a screen that went away receives nothing.
#include "app/UI/corp/JTVerifyFriendModel.h"

#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/api/service/JTPlatformManager.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <utility>

// The constructor is private, so make_shared cannot reach it and new is used here. Going through a
// shared_ptr matters: load and decide take weak_from_this, which would be empty for an unowned
// object, and their answers would then be dropped.
std::shared_ptr<JTVerifyFriendModel> JTVerifyFriendModel::create()
{
    return std::shared_ptr<JTVerifyFriendModel>(new JTVerifyFriendModel());
}

JTVerifyFriendModel::Applicants JTVerifyFriendModel::parseApplicants(const std::string& bytes)
{
    Applicants out;
    const foundation::Value answer = foundation::Json::parse(bytes);
    for (const foundation::Value& item : answer.array()) {
        // Entries that are not objects, or that give no contact, are skipped one by one; the rest
        // keep their order.
        if (!item.isDictionary())
            continue;
        auto applicant = JTDataObject::createWithNetDic<JTContacter>(item.dictionary());
        if (!applicant)
            continue;
        // Set on every row whatever the answer held, since the cell shows its decision buttons
        // only for this value.
        applicant->verifyActionType = kPending;
        out.push_back(std::move(applicant));
    }
    return out;
}

void JTVerifyFriendModel::load(Done done)
{
    // Example: a second load starts while the first is awaited, so the counter is 2. Answer 1
    // carries generation 1 and is dropped, and isLoading stays true until answer 2 arrives.
    const std::uint64_t generation = ++loadGeneration_;
    pendingLoad_ = generation;
    std::weak_ptr<JTVerifyFriendModel> weak = weak_from_this();
    // Without a current corp the request is still sent, with "0" as the corp.
    const std::string corp = JTProfile::shareInstance()->getCorpID().value_or("0");
    JTPlatformManager::getUsersWithCorpID(
        corp, kApplicantState,
        [weak, generation, done](const std::string& bytes) {
            auto self = weak.lock();
            if (!self || generation != self->loadGeneration_)
                return;
            self->pendingLoad_ = 0;
            self->applicants_ = parseApplicants(bytes);
            if (done)
                done(true);
        },
        [weak, generation, done](const JTError& error) {
            auto self = weak.lock();
            if (!self || generation != self->loadGeneration_)
                return;
            // Cleared before done runs, so isLoading is already false when the caller looks.
            self->pendingLoad_ = 0;
            foundation::logWarning("corp", "applicant list failed: " + error.displayText());
            if (done)
                done(false);
        });
}

void JTVerifyFriendModel::decide(
    const std::shared_ptr<JTContacter>& applicant, bool approve, Done done)
{
    // This failure is reported at once, before decide returns, and without a request.
    if (!applicant) {
        if (done)
            done(false);
        return;
    }
    std::weak_ptr<JTVerifyFriendModel> weak = weak_from_this();
    JTPlatformManager::userOperationWithAction(
        approve ? JTMemberAction::Approve : JTMemberAction::Deny, applicant->contacterID,
        applicant->name, applicant->phone,
        [weak, applicant, approve, done](const std::string&) {
            if (!weak.lock())
                return;
            // The block holds the applicant itself, so the state is set on that object even if a
            // load has replaced the list meanwhile. It is set before done, so a row rebuilt there
            // shows the decision.
            applicant->verifyActionType = approve ? kAgreed : kRefused;
            if (done)
                done(true);
        },
        [weak, done](const JTError& error) {
            if (!weak.lock())
                return;
            foundation::logWarning("corp", "application decision failed: " + error.displayText());
            if (done)
                done(false);
        });
}

std::optional<std::string> JTVerifyFriendModel::dialURL(const JTContacter& applicant)
{
    const std::string number = corprules::dialableNumber(applicant.phone);
    if (number.empty())
        return std::nullopt;
    return "tel:" + number;
}

bool JTVerifyFriendModel::markRead(const std::shared_ptr<JTSessionInfo>& session)
{
    if (!session)
        return false;
    // The count in memory is cleared first and stays 0 even when saving fails and false is
    // returned.
    session->unReadCount = 0;
    JTSessionColumns columns;
    columns.unReadCount = 0;
    return updateSessionColumns(session->sessionID, columns);
}
