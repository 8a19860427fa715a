// Message stanzas: the chat or group message of every kind and the read receipt.
#include "app/EIM_XMPP/XmlMessage.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/internal/StanzaParts.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <mutex>

using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// Guards idSource(). Being a local static, it is built on first use, so it also works when called
// during the start-up of other static objects.
std::mutex& idMutex()
{
    static std::mutex m;
    return m;
}

// Holds the replacement id generator. It starts empty, which RandomId() takes to mean the normal
// generator; read or write it only with idMutex() held.
std::function<std::string()>& idSource()
{
    static std::function<std::string()> source;
    return source;
}

// Any chatType other than kChatSingle counts as a group, so a newly added type gets group stanzas
// unless this test changes.
bool isGroup(const MessageModel& model)
{
    return model.chatType != MessageModel::kChatSingle;
}

// Builds what the message kinds share: type, recipient, id, extra data and blind copies. These
// children come first, so whatever a builder adds afterwards follows them.
XmlElement skeleton(const MessageModel& model, std::string_view newjid, const XmlMessage::Bcc& bcc,
    bool withBcc, const std::string& id)
{
    XmlElement message { "message" };
    message.setAttribute("type", isGroup(model) ? "groupchat" : "chat");
    // An address the stack cannot prepare leaves the message without a recipient.
    std::string to = im::internal::preparedAddress(newjid);
    if (!to.empty())
        message.setAttribute("to", std::move(to));
    message.setAttribute("id", id);
    // The extra data element is left out when the model has no attribute text, so receivers do not
    // get an empty one.
    if (!model.attribute.empty()) {
        XmlElement extra { "x", wire::kExtraData };
        extra.setText(model.attribute);
        message.addChild(std::move(extra));
    }
    // Blind copies are for single chats. A list passed along with a group message is dropped here
    // without an error.
    if (withBcc && !isGroup(model))
        XmlMessage::addBccForMessage(message, bcc);
    return message;
}

// The usual case: blind copies allowed, and the id taken from the record as it stands at the time
// of the call.
XmlElement skeleton(const MessageModel& model, std::string_view newjid, const XmlMessage::Bcc& bcc)
{
    return skeleton(model, newjid, bcc, true, ImAddress::formatted(model.messageID));
}

// Draws a new id on each call, so building the same record twice gives two different threads.
void addThread(XmlElement& message)
{
    im::internal::addTextChild(message, "thread", XmlMessage::RandomId());
}

// The type attribute is optional because the kinds differ: text and card set it unless forwarded,
// location sets it in all cases, and media and SMS leave it out.
void addReceiptRequest(XmlElement& message, bool withType)
{
    XmlElement request { "request", wire::kReceipts };
    if (withType)
        request.setAttribute("type", wire::kReceiptRequestType);
    message.addChild(std::move(request));
}

void addBody(XmlElement& message, std::string_view text)
{
    im::internal::addTextChild(message, "body", text);
}

// The media kinds share one order: body, thread and receipt request in chats only.
XmlElement mediaMessage(const MessageModel& model, std::string_view newjid,
    const XmlMessage::Bcc& bcc, XmlElement extension, std::string id)
{
    // The id comes in as an argument, so a caller that changes the record's id must do so before
    // it works out that argument.
    XmlElement message = skeleton(model, newjid, bcc, true, id);
    addBody(message, wire::kFileBody);
    if (!isGroup(model))
        addThread(message);
    // The extension goes between the thread and the receipt request in a chat; in a group it
    // directly follows the body.
    message.addChild(std::move(extension));
    if (!isGroup(model))
        addReceiptRequest(message, false);
    return message;
}

// Returns the text after the last dot with its case kept: "a.tar.gz" gives "gz", while "photo" and
// "photo." both give an empty string.
std::string extensionAfterLastDot(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

}  // namespace

// The source runs with the lock held, so it must not call RandomId() or the setter itself, as the
// mutex is not recursive. The leading :: picks the free function; without it the name would find
// this method again.
std::string XmlMessage::RandomId()
{
    std::lock_guard lock(idMutex());
    return idSource() ? idSource()() : ::RandomId();
}

// Passing an empty function brings the normal generator back. The lock keeps a swap from happening
// while another thread is drawing an id.
void XmlMessage::setRandomIdSourceForTesting(std::function<std::string()> source)
{
    std::lock_guard lock(idMutex());
    idSource() = std::move(source);
}

void XmlMessage::addBccForMessage(XmlElement& message, const Bcc& bccArray)
{
    // Without this return, a message with no copies would carry an empty addresses element.
    if (bccArray.empty())
        return;
    XmlElement addresses { "addresses", wire::kAddress };
    // One address child per user, in list order. Duplicates are not removed, so a user listed
    // twice appears twice.
    for (const std::string& user : bccArray) {
        XmlElement& address = im::internal::addEmptyChild(addresses, "address");
        address.setAttribute("type", "bcc");
        address.setAttribute("jid", ImAddress::fullUserAddress(user));
    }
    message.addChild(std::move(addresses));
}

XmlElement XmlMessage::fileMessageExtention()
{
    return XmlElement { "x", wire::kFileExtension };
}

// Adds one child to the parent, with the value passed through ImAddress::formatted first. The
// extension fields below go through here, so they share that treatment.
void XmlMessage::xmlParent(XmlElement& parent, std::string_view field, std::string_view value)
{
    im::internal::addTextChild(parent, field, ImAddress::formatted(value));
}

XmlElement XmlMessage::createTextXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    XmlElement message = skeleton(*model, newjid, bccArray);
    // In a chat the thread and the receipt request come before the body, the reverse of the media
    // order. A group text has neither.
    if (!isGroup(*model)) {
        addThread(message);
        // An original message asks with a type attribute, while a forwarded one (isForward not 0)
        // sends the bare request.
        addReceiptRequest(message, model->isForward == 0);
    }
    // The text goes in exactly as typed, while the SMS and mention builders below format it first.
    addBody(message, model->msg);
    return message;
}

XmlElement XmlMessage::createImageXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    // Used when the record has no image data, so the stanza is still built, from default values.
    // It must be declared in this scope because the reference below may point at it.
    ChatImageDataModel empty;
    const ChatImageDataModel& image = model->imageChatData ? *model->imageChatData : empty;
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileName", image.imageName);
    // Only a lower-case "gif" marks an animated picture, as the receivers expect.
    xmlParent(ext, "fileType", extensionAfterLastDot(image.imageName) == "gif" ? "-1" : "1");
    xmlParent(ext, "original_link", image.originalLink);
    xmlParent(ext, "middle_link", image.middleLink);
    xmlParent(ext, "small_link", image.smallLink);
    xmlParent(ext, "fileLength", image.fileLength);
    xmlParent(ext, "width", image.width);
    xmlParent(ext, "height", image.height);
    return mediaMessage(
        *model, newjid, bccArray, std::move(ext), ImAddress::formatted(model->messageID));
}

// Marks the attachment as fileType 4. The preview picture's link travels as middle_link, next to
// the video's own original_link.
XmlElement XmlMessage::createVideoXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    ChatVideoModel empty;
    const ChatVideoModel& video = model->chatVideoModel ? *model->chatVideoModel : empty;
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileName", video.videoName);
    xmlParent(ext, "fileType", "4");
    xmlParent(ext, "original_link", video.videoDowloadUrl);
    xmlParent(ext, "middle_link", video.videoImageLink);
    xmlParent(ext, "duration", video.videoPlyaTime);
    xmlParent(ext, "fileLength", video.videoLenth);
    xmlParent(ext, "width", video.width);
    xmlParent(ext, "height", video.height);
    return mediaMessage(
        *model, newjid, bccArray, std::move(ext), ImAddress::formatted(model->messageID));
}

// Does not go through mediaMessage because its rules differ: the thread and a typed receipt
// request are added for groups too, where mediaMessage leaves both out.
XmlElement XmlMessage::createLocationXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    LocationDataModel empty;
    const LocationDataModel& location
        = model->locationDataModel ? *model->locationDataModel : empty;
    XmlElement message = skeleton(*model, newjid, bccArray);
    addBody(message, wire::kLocationBody);
    addThread(message);
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileName", wire::kLocationFileName);
    xmlParent(ext, "fileType", "10");
    xmlParent(ext, "original_link", location.original_link);
    xmlParent(ext, "fileLength", location.fileLength);
    xmlParent(ext, "width", location.width);
    xmlParent(ext, "height", location.height);
    xmlParent(ext, "latitude", location.latitude);
    xmlParent(ext, "longitude", location.longitude);
    xmlParent(ext, "location_desc", location.location_desc);
    message.addChild(std::move(ext));
    addReceiptRequest(message, true);
    return message;
}

// Marks the attachment as fileType 2, with a duration but no size fields. Missing voice data gives
// default values, not a failure.
XmlElement XmlMessage::createVoiceXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    ChatVoiceDataModel empty;
    const ChatVoiceDataModel& voice = model->chatVoiceData ? *model->chatVoiceData : empty;
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileType", "2");
    xmlParent(ext, "original_link", voice.voiceUrl);
    xmlParent(ext, "fileName", voice.voiceName);
    xmlParent(ext, "duration", voice.duration);
    return mediaMessage(
        *model, newjid, bccArray, std::move(ext), ImAddress::formatted(model->messageID));
}

XmlElement XmlMessage::createCardXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    XmlElement message = skeleton(*model, newjid, bccArray);
    // The same opening as a text message. The fixed body and then the extension follow it, so in a
    // group the card starts with the body.
    if (!isGroup(*model)) {
        addThread(message);
        addReceiptRequest(message, model->isForward == 0);
    }
    addBody(message, wire::kCardBody);
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileType", "13");
    // The card's fields sit directly on the record, so there is no nested model that could be
    // missing.
    xmlParent(ext, "title", model->title);
    xmlParent(ext, "summary", model->summary);
    xmlParent(ext, "iconUrl", model->iconUrl);
    xmlParent(ext, "webSite", model->website);
    message.addChild(std::move(ext));
    return message;
}

XmlElement XmlMessage::createFileXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    // The prefixed id is written back, so the caller's record and the stanza carry the same id.
    // This must come before messageID is read for mediaMessage below. Build once per record: each
    // group call prefixes whatever id it finds, so "7" becomes prefix + "7", and a second call
    // would prefix that result.
    if (isGroup(*model))
        model->messageID = wire::kGroupFileIdPrefix + ImAddress::formatted(model->messageID);
    FileModel empty;
    const FileModel& file = model->fileModel ? *model->fileModel : empty;
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileType", "6");
    xmlParent(ext, "original_link", file.orignal_link);
    xmlParent(ext, "fileName", file.fileName);
    xmlParent(ext, "fileSize", file.size);
    return mediaMessage(
        *model, newjid, bccArray, std::move(ext), ImAddress::formatted(model->messageID));
}

XmlElement XmlMessage::createSMSXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, const Bcc& bccArray)
{
    XmlElement message = skeleton(*model, newjid, bccArray);
    // The marker element precedes the body. Unlike the text builder, this one adds no thread and
    // asks for a receipt in groups as well.
    message.addChild(XmlElement { "message-biz", wire::kSms });
    addBody(message, ImAddress::formatted(model->msg));
    addReceiptRequest(message, false);
    return message;
}

XmlElement XmlMessage::createAtUserNameXmlWithmessageModel(
    const std::shared_ptr<MessageModel>& model, std::string_view newjid, std::string_view userName)
{
    // Calls the long overload to turn blind copies off, whatever the chat type. The message also
    // gets no thread and no receipt request.
    XmlElement message
        = skeleton(*model, newjid, {}, false, ImAddress::formatted(model->messageID));
    message.addChild(XmlElement { "x", wire::kMentionMarker });
    addBody(message, ImAddress::formatted(model->msg));
    // The mentioned names travel in a list of their own after the body, so the body text need not
    // be parsed to find them.
    XmlElement list { "x", wire::kMentionList };
    im::internal::addTextChild(list, "names", ImAddress::formatted(userName));
    message.addChild(std::move(list));
    return message;
}

// The two ids have separate jobs: uuid identifies this stanza itself, while guid goes on the
// received child.
XmlElement XmlMessage::createMessageReadReceiptXmlWithUserName(
    std::string_view userName, std::string_view guid, std::string_view uuid)
{
    XmlElement message { "message" };
    message.setAttribute("id", std::string(uuid));
    message.setAttribute("to", ImAddress::fullUserAddress(userName));
    // The sender is filled in from the shared profile, so that must hold the current user before a
    // receipt is built.
    message.setAttribute(
        "from", ImAddress::fullUserAddress(NRIMPersonal::shareInstance()->userName));
    message.setAttribute("type", "chat");
    XmlElement& received = message.addChild(XmlElement { "received", wire::kReceipts });
    received.setAttribute("guid", std::string(guid));
    received.setAttribute("type", wire::kReadReceiptType);
    return message;
}

// Older forms ----

XmlElement XmlMessage::bodyElementOfGroupImage()
{
    XmlElement body { "body" };
    body.setText(wire::kFileBody);
    return body;
}

XmlElement XmlMessage::ImageMsgContentElementsWithModel(const ImageModel& image)
{
    XmlElement ext = fileMessageExtention();
    xmlParent(ext, "fileName", image.imgeName);
    // These six fields are sent as "-1" whatever the image holds; the name and the file type are
    // the parts taken from it.
    for (const char* field :
        { "original_link", "middle_link", "small_link", "fileLength", "width", "height" })
        xmlParent(ext, field, "-1");
    xmlParent(ext, "fileType", extensionAfterLastDot(image.imgeName) == "gif" ? "-1" : "1");
    return ext;
}

// Addresses a group whatever the record's chatType is, and builds the target from a room id
// instead of taking a finished address.
XmlElement XmlMessage::ImageMsgWithModel(
    ImageModel& image, const MessageModel& model, std::string_view roomId)
{
    // The new id is stored on the caller's image and does not appear in the stanza.
    image.thread = RandomId();
    XmlElement message { "message" };
    message.setAttribute("type", "groupchat");
    message.setAttribute("to", ImAddress::groupAddress(roomId));
    message.setAttribute("id", ImAddress::formatted(model.messageID));
    message.addChild(bodyElementOfGroupImage());
    message.addChild(ImageMsgContentElementsWithModel(image));
    return message;
}

std::string XmlMessage::queryImageWidth(std::string_view name)
{
    return StringSplit::splitString(name, "_", 1);
}

std::string XmlMessage::queryImageHeight(std::string_view name)
{
    return StringSplit::splitStringGetImageHeight(name);
}

// Masks in two passes: first by element and attribute name on a copy of the tree, then over the
// serialised text. The second pass can reach values whose names give nothing away, such as body
// text.
std::string stanzaForLog(const XmlElement& stanza)
{
    auto isSecret = [](std::string_view name) {
        // Lower-casing lets one test catch mixed spellings: "oldPassword" becomes "oldpassword",
        // which contains "password". Matching on a part of the name means "accessToken" is masked
        // too.
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return foundation::isSecretKey(name) || lower.find("password") != std::string::npos
            || lower.find("token") != std::string::npos;
    };
    // A std::function instead of a plain lambda variable, because the body has to call itself by
    // name for the children.
    std::function<void(XmlElement&)> mask = [&](XmlElement& e) {
        // Empty text is left alone, so the log still shows that a secret was blank. Attributes
        // have no such exception.
        if (isSecret(e.name()) && !e.text().empty())
            e.setText("***");
        // Walks a copy of the list, since setAttribute changes the element's own attributes during
        // the loop.
        for (const auto& [name, value] : std::vector<XmlElement::Attribute>(e.attributes())) {
            if (isSecret(name))
                e.setAttribute(name, "***");
        }
        for (XmlElement& child : e.children())
            mask(child);
    };
    // The caller's stanza has to keep its real values, because it may still be sent.
    XmlElement copy = stanza;
    mask(copy);
    return foundation::redactText(copy.xmlString());
}

void logStanza(std::string_view what, const XmlElement& stanza)
{
    // Returns before the copy, the masking and the serialising, which would be wasted work when
    // debug lines are not logged.
    if (foundation::logLevel() > foundation::LogLevel::Debug)
        return;
    foundation::logDebug("IM", std::string(what) + ": " + stanzaForLog(stanza));
}
