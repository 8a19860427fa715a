// Phone conferences and the read-only cloud disk. Nothing here writes local state except the
// conference sign-in token, which the creation endpoint stores before success.
#include "app/service/JTPlatformManager.h"

#include "app/account/JTProfile.h"
#include "app/api/JTCredentialStore.h"
#include "app/service/internal/ServiceCalls.h"

#include "platform/foundation/Log.h"

#include <utility>

using jtservice::args;
using jtservice::optionalText;
using jtservice::parseAnswer;
using jtservice::send;
using jtservice::sendDroppingAnswer;
using jtservice::sendForBytes;
using jtservice::sendForValue;

namespace {

// The running conference's calls carry the stored sign-in token; without one the endpoint
// refuses the call before sending.
foundation::Dictionary withToken(foundation::Dictionary fields = {})
{
    // The token is read anew for each call, so a sign-in between two calls takes effect at the
    // next one. With no token stored the fields go out as they came.
    if (auto token = JTCredentialStore::conferenceToken())
        fields.set("conference_token", foundation::Value(*token));
    return fields;
}

// Serves both the cloud preview and the cloud download: it hands over the answer's "location"
// text, not the file itself. The block gets an optional, so a caller must handle success without a
// location.
void sendForLocation(const char* endpoint, JTEndpointArgs arguments,
    std::function<void(const std::optional<std::string>&)> success, JTFailureBlock failure)
{
    send(
        endpoint, std::move(arguments),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            if (success)
                success(optionalText(parseAnswer(answer)["location"]));
        },
        std::move(failure));
}

// Read when a request is built, so a corp switch while it is on its way does not change what it
// asked for. With no corp known the argument is an empty text and the call is still made.
std::string currentCorp()
{
    return JTProfile::shareInstance()->getCorpID().value_or("");
}

}  // namespace

// The token is the answer's whole object read as text. The block only passes it to the caller and
// stores nothing; withToken reads its token from the credential store instead.
void JTPlatformManager::getConferenceToken(const std::string& conferenceID,
    const std::string& phoneNumber, std::function<void(const std::string& token)> success,
    JTFailureBlock failure)
{
    send(
        "getConferenceToken", args({ { "conf", conferenceID }, { "phone", phoneNumber } }),
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            if (success)
                success(answer.object.string());
        },
        std::move(failure));
}

// Calls the endpoint function directly instead of naming it to one of the send helpers. The blocks
// are therefore wrapped here, and each wrapper checks for an empty block before calling it.
void JTPlatformManager::createTeleconference(
    const foundation::Dictionary& parameters, JTBytesBlock success, JTFailureBlock failure)
{
    JTPlatformEndpoints::createTeleconference(
        parameters,
        [success = std::move(success)](const JTEndpointAnswer& answer) {
            // An answer without bytes reaches the caller as an empty text, so the two cases look
            // the same to him.
            if (success)
                success(answer.bytes.value_or(""));
        },
        [failure = std::move(failure)](const JTError& error) {
            if (failure)
                failure(error);
        });
}

// The conference is named by the "conf" argument, while the caller's parameters go along unchanged
// as the request's fields. No sign-in token is added here, nor in the cancel and list calls below.
void JTPlatformManager::updateTeleconference(const std::string& conferenceID,
    const foundation::Dictionary& parameters, JTBytesBlock success, JTFailureBlock failure)
{
    sendForBytes("updateTeleconference", args({ { "conf", conferenceID } }, parameters),
        std::move(success), std::move(failure));
}

void JTPlatformManager::cancelBookTeleconference(
    const std::string& conferenceID, JTBytesBlock success, JTFailureBlock failure)
{
    sendForBytes("cancelBookTeleconference", args({ { "conf", conferenceID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getTeleconferenceList(
    const std::string& phone, JTBytesBlock success, JTFailureBlock failure)
{
    sendForBytes("getTeleconferenceList", args({ { "phone", phone } }), std::move(success),
        std::move(failure));
}

// Asks without the sign-in token, unlike getOnlineTeleConferenceInfo, which takes the same
// arguments but adds it through withToken.
void JTPlatformManager::getTeleConferenceInfo(
    const std::string& conferenceID, JTValueBlock success, JTFailureBlock failure)
{
    sendForValue("getTeleConferenceInfo", args({ { "conf", conferenceID } }), std::move(success),
        std::move(failure));
}

void JTPlatformManager::getOnlineTeleConferenceInfo(
    const std::string& conferenceID, JTValueBlock success, JTFailureBlock failure)
{
    sendForValue("getOnlineTeleConferenceInfo", args({ { "conf", conferenceID } }, withToken()),
        std::move(success), std::move(failure));
}

// Success carries no data: the answer's content is dropped, and the caller learns only that the
// call succeeded.
void JTPlatformManager::endTeleConference(
    const std::string& conferenceID, JTVoidBlock success, JTFailureBlock failure)
{
    sendDroppingAnswer("endTeleConference", args({ { "conf", conferenceID } }, withToken()),
        std::move(success), std::move(failure));
}

// The members come before the conference ID, and both are plain strings, so swapped arguments
// would still compile. The members text is sent as given, neither split nor checked here.
void JTPlatformManager::addConferenceMember(const std::string& members,
    const std::string& conferenceID, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("members", foundation::Value(members));
    // withToken adds the token to the fields that already hold the members, so both travel in the
    // same dictionary.
    sendDroppingAnswer("addConferenceMember",
        args({ { "conf", conferenceID } }, withToken(std::move(fields))), std::move(success),
        std::move(failure));
}

void JTPlatformManager::hangUpConferenceMemeber(const std::string& members,
    const std::string& conferenceID, JTVoidBlock success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("members", foundation::Value(members));
    // The endpoint name is plain text with the same spelling as the method. The compiler does not
    // link the two, so renaming the method leaves this string as it is.
    sendDroppingAnswer("hangUpConferenceMemeber",
        args({ { "conf", conferenceID } }, withToken(std::move(fields))), std::move(success),
        std::move(failure));
}

// Stands apart from the conference calls: it names no conference and carries no sign-in token. All
// three values go as named arguments, and the request has no fields.
void JTPlatformManager::callByVoicePacket(const std::string& voicePacket,
    const std::string& displayPhone, const std::string& calledPhone, JTVoidBlock success,
    JTFailureBlock failure)
{
    sendDroppingAnswer("callByVoicePacket",
        args({ { "vp", voicePacket }, { "display", displayPhone }, { "called", calledPhone } }),
        std::move(success), std::move(failure));
}

// Lists one folder of the current corp. Success means the answer was a list, possibly an empty
// one; an answer of another shape goes to failure, although the request itself succeeded.
void JTPlatformManager::getCloudFilesListWithDirectoryID(
    const std::optional<std::string>& directoryID,
    std::function<void(const std::vector<std::shared_ptr<JTCloudFileModel>>&)> success,
    JTFailureBlock failure)
{
    foundation::Dictionary fields;
    // Without a directory the field is left out entirely, which is not the same request as one
    // with an empty "dir_id".
    if (directoryID)
        fields.set("dir_id", foundation::Value(*directoryID));
    send(
        "getCloudFilesListWithDirectoryID", args({ { "corp", currentCorp() } }, std::move(fields)),
        [success = std::move(success), failure](const JTEndpointAnswer& answer) {
            const foundation::Value body = parseAnswer(answer);
            // An answer that is no list is no empty folder: that would take the user back.
            if (!body.isArray()) {
                foundation::logWarning("service", "cloud list: the answer is not a list");
                if (failure)
                    failure(JTError::local("cloud list answer without a list"));
                return;
            }
            std::vector<std::shared_ptr<JTCloudFileModel>> files;
            for (const foundation::Value& item : body.array()) {
                // One bad entry does not cost the whole list: of five entries with one plain text
                // among them, four files are delivered and a warning is logged.
                if (item.isDictionary())
                    files.push_back(JTCloudFileModel::initWith(item));
                else
                    foundation::logWarning("service", "cloud list: an entry is not a record");
            }
            if (success)
                success(files);
        },
        failure);
}

void JTPlatformManager::getCloudFilesPreviewPath(const foundation::Dictionary& parameters,
    const std::string&, std::function<void(const std::optional<std::string>&)> success,
    JTFailureBlock failure)
{
    // The endpoint name says "File" where the method says "Files", so the string cannot be derived
    // from the method's name.
    sendForLocation("getCloudFilePreviewPath", args({ { "corp", currentCorp() } }, parameters),
        std::move(success), std::move(failure));
}

// Unlike the listing and the preview, this request does not name the current corp: the domain and
// file IDs are its arguments. The version goes as a field and is set even when it is empty.
void JTPlatformManager::downLoadCloudFileWithFileID(const std::string& fileID,
    const std::string& version, const std::string& domainID,
    std::function<void(const std::optional<std::string>&)> success, JTFailureBlock failure)
{
    foundation::Dictionary fields;
    fields.set("version", foundation::Value(version));
    sendForLocation("downLoadCloudFileWithFileID",
        args({ { "domain", domainID }, { "file", fileID } }, std::move(fields)), std::move(success),
        std::move(failure));
}
