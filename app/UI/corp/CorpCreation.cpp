// One creation at a time. The service blocks check a flag the destructor clears, so a creation
// that went away in the meantime only lets the loading box go.
#include "app/UI/corp/CorpCreation.h"

#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTAccountNotifications.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/NotificationCenter.h"

// The service blocks hold their own share of the flag, so they can still read it after this object
// is gone.
CorpCreation::~CorpCreation()
{
    *alive_ = false;
}

void CorpCreation::createAndEnter(
    const std::string& name, const std::string& inviteCode, const std::shared_ptr<ui::View>& over)
{
    if (running_)
        return;
    // Stays set across both requests, registering and login, and is cleared by whichever answer
    // ends the attempt.
    running_ = true;
    Alert::showLoadingView(over, kLoadingText);
    // On this route `name` and `inviteCode` are not used: the corp keeps the name it was
    // registered with.
    if (created_) {
        enter(created_);
        return;
    }
    auto alive = alive_;
    JTPlatformManager::corpRegister(
        name, inviteCode,
        [this, alive](const std::shared_ptr<JTCorpInfo>& corp) {
            // Tested before any member is touched; the corp is then registered but not entered.
            if (!*alive)
                return Alert::dismissLoadingView();
            // Kept before the login starts, so a refused login still finds it at the next attempt.
            created_ = corp;
            enter(corp);
        },
        [this, alive](const JTError& error) {
            Alert::dismissLoadingView();
            if (*alive)
                running_ = false;
            corprules::showErrorAlert(error.displayText(), kCreateFailedText);
        });
}

void CorpCreation::enter(const std::shared_ptr<JTCorpInfo>& corp)
{
    // A fresh share for the login blocks, which may outlive this object just as the registering
    // ones may.
    auto alive = alive_;
    JTPlatformManager::loginCorpWithCorpID(
        corp->corpID, corp->corpName,
        [this, alive] {
            Alert::dismissLoadingView();
            if (*alive)
                running_ = false;
            // Posted even when this object is gone, because the login has taken effect either way.
            foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
        },
        [this, alive](const JTError& error) {
            Alert::dismissLoadingView();
            if (*alive)
                running_ = false;
            corprules::showErrorAlert(error.displayText());
        });
}
