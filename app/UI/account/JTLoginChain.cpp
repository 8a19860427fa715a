// Each step hands the next one its blocks, so the chain stops at the first failure and the
// screen that started it hears of it once.
#include "app/UI/account/JTLoginChain.h"

#include "app/UI/account/JTCorpChooser.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/api/JTCredentialStore.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <utility>

namespace {

// Last step. Success posts the notification and runs no block of the outcome; without a corp ID in
// the profile the request goes out with an empty one.
void downloadContacts(std::shared_ptr<JTLoginChain::Outcome> outcome)
{
    std::string corpID = JTProfile::shareInstance()->getCorpID().value_or("");
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        corpID, [] { foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf); },
        [outcome](const JTError& error) {
            if (outcome->failed)
                outcome->failed(error);
        });
}

// Second step, after the corp was entered. The flags are in the profile before the contacts are
// asked for, so they are there when kZIDLoginSuccessNtf is posted.
void fetchFlags(std::shared_ptr<JTLoginChain::Outcome> outcome)
{
    JTPlatformManager::getUserPermission(
        [outcome](const foundation::Value& flags) {
            foundation::logInfo("login", "getUserPermission success");
            JTProfile::shareInstance()->setFunctionsPermission(flags.dictionary());
            downloadContacts(outcome);
        },
        [outcome](const JTError& error) {
            // Without flags the main screens would refuse their tabs; stop here, usable.
            foundation::logWarning("login", "getUserPermission failure");
            if (outcome->failed)
                outcome->failed(error);
        });
}

}  // namespace

void JTLoginChain::finish(const std::vector<std::shared_ptr<JTCorpInfo>>& corps, Outcome outcome)
{
    // One shared copy outlives this call: the steps' blocks hold it until the last answer, and
    // each step passes it on.
    auto shared = std::make_shared<Outcome>(std::move(outcome));
    // With no corp the chain ends here, since the chooser must be given a list that is not empty.
    if (corps.empty()) {
        if (shared->noCorp)
            shared->noCorp();
        return;
    }
    JTCorpChooser::installed()->processWithCorpArray(
        corps, [shared] { fetchFlags(shared); },
        [shared](const JTError& error) {
            if (shared->failed)
                shared->failed(error);
        });
}

void JTLoginChain::rememberPassword(const std::string& password)
{
    JTCredentialStore::setSavedLoginPassword(password);
}

void JTLoginChain::forgetPasswordAfterCodeLogin(
    const std::optional<std::string>& previousPhone, const std::string& phone)
{
    // No saved phone also counts as different, because an empty optional is unequal to every
    // string: an unset previousPhone drops the password, while the same number on both sides keeps
    // it.
    if (previousPhone != phone)
        JTCredentialStore::setSavedLoginPassword(std::nullopt);
}

void JTLoginChain::showErrorAlert(const JTError& error)
{
    auto alert = std::make_shared<ui::AlertView>(error.displayText(), "",
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}
