/*
 * Builds mail account records and converts them to and from archive bytes. The archive's secret
 * keys map to separate slots instead of the live fields: writing nulls the slots of a copy, and
 * reading moves text found there into the fields. Creating, writing and reading all register the
 * class mapping first.
 */
#include "app/UI/Mail_Nav/engine/JTMailAccount.h"

#include "platform/foundation/KeyedArchiver.h"

#include <utility>

void JTMailAccount::registerModel()
{
    // The initialiser of a local static runs once, even with several threads, so calling this
    // repeatedly costs nothing.
    static bool once = [] {
        foundation::ModelClass<JTMailAccount>("JTMailAccount")
            .property("isCurrentAccout", &JTMailAccount::isCurrentAccout)
            .property("userName", &JTMailAccount::userName)
            .property("password", &JTMailAccount::passwordSlot_)
            .property("imapHostName", &JTMailAccount::imapHostName)
            .property("imapOauth2Token", &JTMailAccount::imapTokenSlot_)
            .property("smtpHostName", &JTMailAccount::smtpHostName)
            .property("smtpOauth2Token", &JTMailAccount::smtpTokenSlot_);
        return true;
    }();
    (void)once;
}

std::shared_ptr<JTMailAccount> JTMailAccount::create(std::string userName, std::string password,
    std::string imapHostName, std::optional<std::string> imapToken, std::string smtpHostName,
    std::optional<std::string> smtpToken)
{
    registerModel();
    auto account = std::make_shared<JTMailAccount>();
    account->userName = std::move(userName);
    account->password = std::move(password);
    account->imapHostName = std::move(imapHostName);
    account->imapOauth2Token = std::move(imapToken);
    account->smtpHostName = std::move(smtpHostName);
    account->smtpOauth2Token = std::move(smtpToken);
    return account;
}

std::shared_ptr<JTMailAccount> JTMailAccount::copy() const
{
    auto other = std::make_shared<JTMailAccount>(*this);
    return other;
}

std::optional<foundation::Data> JTMailAccount::archivedData() const
{
    registerModel();
    // The slots are nulled on a copy, since this method is const.
    auto stripped = copy();
    // Null, not an empty string: "no secret here" rather than "an empty secret".
    stripped->passwordSlot_ = foundation::Value::null();
    stripped->imapTokenSlot_ = foundation::Value::null();
    stripped->smtpTokenSlot_ = foundation::Value::null();
    return foundation::KeyedArchiver::archivedObject(stripped);
}

std::shared_ptr<JTMailAccount> JTMailAccount::fromArchive(const foundation::Data& data)
{
    registerModel();
    // Gives null when the bytes do not decode to this class.
    auto account = foundation::KeyedArchiver::unarchiveObject<JTMailAccount>(data);
    if (!account)
        return nullptr;
    // Registry decoding sets absent or null keys to absent/null; a string is a plain-text
    // secret of an older file.
    auto take = [](foundation::Value& slot) -> std::optional<std::string> {
        std::optional<std::string> secret;
        if (slot.isString())
            secret = slot.string();
        // Emptied after reading, so the secret remains only in the live field.
        slot = foundation::Value::null();
        return secret;
    };
    // The password is a plain string, so a null slot leaves it empty. The tokens are optional and
    // become nullopt, which keeps "no token" apart from an empty one.
    if (auto secret = take(account->passwordSlot_))
        account->password = *secret;
    account->imapOauth2Token = take(account->imapTokenSlot_);
    account->smtpOauth2Token = take(account->smtpTokenSlot_);
    return account;
}
