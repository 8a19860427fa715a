// Credits, business cards, recommendations, the home ticker and feedback. None of these writes
// local state. Every failure, the card list's and the feedback download's included, reaches the
// caller's failure block: a screen waiting on a list must always hear back.
#include "app/service/JTPlatformManager.h"

#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Log.h"

#include <utility>

using jtservice::args;
using jtservice::optionalText;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;
using jtservice::sendForValue;

namespace {

constexpr const char* kTag = "service";

// Logs the failure, then hands it on.
JTFailureBlock logged(const char* text, JTFailureBlock failure)
{
    // Only the pointer to text is kept, so it must be a string literal or otherwise outlive the
    // request. The block returned is never empty, even when failure is: an error is then logged
    // and goes no further. With "error:" and a display text of "no network", the log reads "error:
    // no network".
    return [text, failure = std::move(failure)](const JTError& error) {
        foundation::logWarning(kTag, std::string(text) + " " + error.displayText());
        if (failure)
            failure(error);
    };
}

}  // namespace

// Credits ------------------------------------------------------------------------------------

void JTPlatformManager::signWithUserID(
    const std::string& userID, JTVoidBlock success, JTFailureBlock failure)
{
    // The answer is dropped, so success tells only that the sign-in went through. A screen that
    // shows the record has to ask for it with getSignRecordWithUserID.
    sendDroppingAnswer(
        "signWithUserID", args({ { "uid", userID } }), std::move(success), std::move(failure));
}

void JTPlatformManager::getSignRecordWithUserID(
    const std::string& userID, JTValueBlock success, JTFailureBlock failure)
{
    // The answer is handed over as a parsed value with no check of its shape here, so the caller
    // has to test what it reads.
    sendForValue("getSignRecordWithUserID", args({ { "uid", userID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::deleteSignRecordWithUserID(
    const std::string& userID, JTVoidBlock success, JTFailureBlock failure)
{
    // Success carries no updated record; a list on screen has to be changed or fetched again by
    // the caller.
    sendDroppingAnswer("deleteSignRecordWithUserID", args({ { "uid", userID } }),
        std::move(success), std::move(failure));
}

void JTPlatformManager::exchangeCreditsWithUserID(const std::string& userID, std::int64_t credit,
    const std::string& phoneNumber, JTValueBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // The amount travels as decimal text, so 500 is sent as "500". The user goes among the
    // endpoint arguments, while amount and phone are form fields.
    fields.set("credit", foundation::Value(std::to_string(credit)));
    fields.set("phone", foundation::Value(phoneNumber));
    sendForValue("exchangeCreditsWithUserID", args({ { "uid", userID } }, std::move(fields)),
        std::move(success), std::move(failure));
}

void JTPlatformManager::getExchangeRecordWithUserID(
    const std::string& userID, JTValueBlock success, JTFailureBlock failure)
{
    // Reads back past exchanges; like the sign record, the parsed answer goes to the caller
    // unchecked.
    sendForValue("getExchangeRecordWithUserID", args({ { "uid", userID } }), std::move(success),
        std::move(failure));
}

// Business cards -----------------------------------------------------------------------------

void JTPlatformManager::uploadBCardWithUserID(const std::string& userID,
    const foundation::Data& image, std::function<void(const PXbCardUpLoadInfoModel&)> success,
    JTFailureBlock failure)
{
    // The arguments are built as a named object first because the multipart body has to be added
    // before they are moved into send.
    JTEndpointArgs arguments = args({ { "uid", userID } });
    // The block holds its own copy of the image object, since it may run after the caller's
    // reference has gone. It adds one part called "file", and the file name and the JPEG type are
    // fixed, whatever the image holds, so callers should pass JPEG data.
    arguments.body = [image](std::vector<JTMultipartFile>& parts) {
        parts.push_back({ image, "file", "card.jpg", "image/jpeg" });
    };
    send(
        "uploadBCardWithUserID", std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            // The temporary answer lives until the end of this whole expression, so its "info"
            // element can be read directly. Splitting the line needs a named variable for the
            // parsed answer. Nothing is parsed when there is no success block.
            if (success)
                success(PXbCardUpLoadInfoModel::fromJSON(parseAnswer(answer)["info"]));
        },
        logged("error:", std::move(failure)));
}

void JTPlatformManager::confirmBCardInfoWithUserId(const std::string& userID,
    const PXBCardParamModel& parameters, JTVoidBlock success, JTFailureBlock failure)
{
    // The same card model serves confirming and modifying, but each request takes its fields from
    // its own method: confirmParameters here, updateParameters in modifyBCardInfoWithUserID. The
    // two are not interchangeable.
    sendDroppingAnswer("confirmBCardInfoWithUserId",
        args({ { "uid", userID } }, parameters.confirmParameters()), std::move(success),
        std::move(failure));
}

void JTPlatformManager::modifyBCardInfoWithUserID(const std::string& userID,
    const PXBCardParamModel& parameters, JTVoidBlock success, JTFailureBlock failure)
{
    // Uses the update set of fields; a field added to the card model has to be considered for both
    // sets.
    sendDroppingAnswer("modifyBCardInfoWithUserID",
        args({ { "uid", userID } }, parameters.updateParameters()), std::move(success),
        std::move(failure));
}

void JTPlatformManager::deleteBCardWithUserID(const std::string& userID, const std::string& phone,
    JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // No card id is sent: the phone number, next to the user id, is all the request says about the
    // card to remove.
    fields.set("phone", foundation::Value(phone));
    sendDroppingAnswer("deleteBCardWithUserID", args({ { "uid", userID } }, std::move(fields)),
        std::move(success), std::move(failure));
}

void JTPlatformManager::getAllBCardWithUserID(const std::string& userID,
    std::function<void(const std::vector<PXbCardModel>&)> success, JTFailureBlock failure)
{
    // The failure block is wrapped once and used twice, for a failed request and for an answer
    // without its list, so both are logged in the same way. It is copied into the answer block and
    // not moved, because send needs it too.
    JTFailureBlock failed = logged("error:", std::move(failure));
    send(
        "getAllBCardWithUserID", args({ { "uid", userID } }),
        [success = std::move(success), failed](const JTEndpointAnswer& answer) {
            foundation::Value body = parseAnswer(answer);
            // An answer without its list must not empty the cards on screen.
            if (!body["bizCard"].isArray()) {
                if (failed)
                    failed(JTError::local("card list answer without a list"));
                return;
            }
            // A list that is present but empty gets this far and is passed on as no cards, which a
            // screen may show as such. Only a missing list is a failure.
            if (success)
                success(PXGetAllBCardModel::fromJSON(body).bizCard);
        },
        failed);
}

// Recommendations ----------------------------------------------------------------------------

void JTPlatformManager::getAllCanRecommendUsersWithCorpID(const std::string& corpID,
    const std::string& userID,
    std::function<void(const std::vector<std::shared_ptr<JTContacter>>&)> success,
    JTFailureBlock failure)
{
    // Turns the answer into fresh contact objects for the caller. They are not written to the
    // contacts store, so they last only as long as someone holds them.
    send(
        "getAllCanRecommendUsersWithCorpID", args({ { "corp", corpID }, { "uid", userID } }),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            std::vector<std::shared_ptr<JTContacter>> users;
            // A named variable keeps the parsed answer alive while the loop below walks references
            // into it.
            const foundation::Value body = parseAnswer(answer);
            for (const foundation::Value& item : body["user_lists"].array()) {
                auto c = std::make_shared<JTContacter>();
                // Only these four fields are filled from the record; whatever else a contact has
                // keeps its default. Each goes through jtRecordText, so the conversion to text is
                // in one place.
                c->contacterID = jtRecordText(item["user_id"]);
                c->name = jtRecordText(item["name"]);
                c->phone = jtRecordText(item["phone"]);
                c->pinYin = jtRecordText(item["pinyin"]);
                users.push_back(std::move(c));
            }
            if (success)
                success(users);
        },
        std::move(failure));
}

void JTPlatformManager::sendRecommendMessageWithCorpID(const std::string& corpID,
    const std::string& userID, const std::string& inviteUsers, JTVoidBlock success,
    JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // The invited users arrive as one ready-made text and are sent unchanged, so the caller is
    // responsible for its format.
    fields.set("invite_users", foundation::Value(inviteUsers));
    sendDroppingAnswer("sendRecommendMessageWithCorpID",
        args({ { "corp", corpID }, { "uid", userID } }, std::move(fields)), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getAllHasRecommendUsersWithUserID(
    const std::string& userID, JTValueBlock success, JTFailureBlock failure)
{
    // Differs from getRecommendUsersWithUserID only in the endpoint, so take care not to swap the
    // two names when editing.
    sendForValue("getAllHasRecommendUsersWithUserID", args({ { "uid", userID } }),
        std::move(success), std::move(failure));
}

void JTPlatformManager::getRecommendUsersWithUserID(
    const std::string& userID, JTValueBlock success, JTFailureBlock failure)
{
    sendForValue("getRecommendUsersWithUserID", args({ { "uid", userID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::confirmRecommendWithUserID(const std::string& userID,
    const std::string& inviteUserID, JTVoidBlock success, JTFailureBlock failure)
{
    // Both ids are endpoint arguments and there is no form: "uid" is the user who confirms,
    // "inviter" the other side of the recommendation.
    sendDroppingAnswer("confirmRecommendWithUserID",
        args({ { "uid", userID }, { "inviter", inviteUserID } }), std::move(success),
        std::move(failure));
}

// Ticker and feedback --------------------------------------------------------------------------

void JTPlatformManager::getMarqueeWithGID(const std::string& groupID,
    std::function<void(const std::string&)> success, JTFailureBlock failure)
{
    // The group id is sent under the name "corp". All messages are joined into one line of text
    // for the ticker.
    send(
        "getMarqueeWithGID", args({ { "corp", groupID } }),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            std::string text;
            // This is only a first allocation to save regrowth, not a limit; longer tickers simply
            // grow the string.
            text.reserve(100);
            const foundation::Value body = parseAnswer(answer);
            // A run of spaces follows every message, the last one included, so there is also a gap
            // when the line is repeated. Two messages A and B give A, gap, B, gap; with no
            // messages the text is empty and success still runs.
            for (const foundation::Value& item : body["marquees"].array())
                text += jtRecordText(item["msg"]) + "          ";
            if (success)
                success(text);
        },
        logged("失败调用  在Manager", std::move(failure)));
}

void JTPlatformManager::setFeedBackWithString(
    const std::string& feedback, JTVoidBlock success, JTFailureBlock failed)
{
    foundation::Dictionary fields;
    fields.set("feedback", foundation::Value(feedback));
    // The endpoint is called "setFeedBack", shorter than the method, so a search for the method's
    // name will not find it.
    sendDroppingAnswer(
        "setFeedBack", args({}, std::move(fields)), std::move(success), std::move(failed));
}

void JTPlatformManager::getFeedBackWithUID(
    const std::string& userID, JTValueBlock success, JTFailureBlock failure)
{
    send(
        "getFeedBack", args({ { "uid", userID } }),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            // Only the "feedback" element is passed on, not the whole answer. It belongs to a
            // temporary that ends with this statement, so a callback that keeps it must copy it.
            if (success)
                success(parseAnswer(answer)["feedback"]);
        },
        logged("获取反馈内容失败", std::move(failure)));
}
