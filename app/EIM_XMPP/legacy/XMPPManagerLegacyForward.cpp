// Forwarding: an existing record of any kind sent once more, under a new id, to a user or a
// group, with the links its payload already holds. Nothing is uploaded and nothing retried; the
// result comes from the hub's outbox to this call's block (the SMS kind reports 0 when handed
// over).
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"

#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/JudgePara.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/XmlMessage.h"
#include "app/EIM_XMPP/legacy/LegacyJob.h"
#include "app/EIM_XMPP/legacy/LegacyStanzas.h"

#include <initializer_list>
#include <utility>

using xmpp::XmlElement;

namespace {

// Reported when a link of the picture or of the location's map does not pass the image file-name
// test.
constexpr std::int32_t kNotAPicture = 23;
// Covers an SMS-kind record sent to a group as well as kinds the switch below does not know.
constexpr std::int32_t kNotForwardable = 40;

// The first refusal of the fields: every empty one (in order) first, unless `missing`.
std::int32_t fieldsCheck(bool missing, std::initializer_list<const std::string*> fields,
    std::int32_t emptyCode = XMPPManagerLegacy::kEmpty)
{
    if (missing)
        return XMPPManagerLegacy::kNil;
    for (const std::string* field : fields)
        if (field->empty())
            return emptyCode;
    return 0;
}

// What one forward puts on the wire, worked out before any stanza exists. When refusal is not 0,
// the other members may be only partly filled and must not be used.
struct Forward {
    std::int32_t refusal = 0;
    std::string body;
    bool thread = false;
    bool request = false;
    // Passed to legacy::addRequest as its flag. Only the location case sets it.
    bool typedRequest = false;
    bool requestBeforeBody = false;  // text and card: thread, request, body
    legacy::Fields fields;  // none: no extension element
    bool sms = false;
};

// Reads the record and never writes to it. It must run after the record has its new id and before
// the group file prefix is added, because the group file case copies the bare id into its fields.
Forward forwardOf(const MessageModel& m, bool group)
{
    Forward f;
    const std::string& id = m.messageID;
    switch (m.fileType) {
    case MessageModel::kText:
        f.refusal = fieldsCheck(false, { &m.msg });
        f.body = m.msg;
        // For a group all three stay false, so group text is a body alone and a group card is a
        // body followed by its extension.
        f.thread = f.request = f.requestBeforeBody = !group;
        break;
    case MessageModel::kCard:
        // Only the title and the website are required, and the title is looked at first: with both
        // empty the code is 37, with the website alone empty 38. Summary and icon may be empty and
        // still go out.
        f.refusal = m.title.empty() ? 37 : m.website.empty() ? 38 : 0;
        f.body = im::wire::kCardBody;
        f.thread = f.request = f.requestBeforeBody = !group;
        f.fields = { { "fileType", "13" }, { "title", m.title }, { "summary", m.summary },
            { "iconUrl", m.iconUrl }, { "webSite", m.website } };
        break;
    case MessageModel::kSms: {
        if (group) {
            f.refusal = kNotForwardable;
            break;
        }
        f.refusal = fieldsCheck(false, { &m.msg });
        // The plain text, as every other path sends this kind.
        f.body = m.msg;
        // Switches the sender to the plain hand-over, adds the message-biz child and leaves
        // thread, request and extension out.
        f.sms = true;
        break;
    }
    case MessageModel::kPicture: {
        const auto& p = m.imageChatData;
        f.refusal = p
            ? fieldsCheck(false,
                { &p->middleLink, &p->originalLink, &p->smallLink, &p->imageName, &p->fileLength })
            : XMPPManagerLegacy::kNil;
        // The refusal is tested first because p may be null here. All three links must pass, so
        // one link with another ending turns the whole picture down with 23.
        if (!f.refusal
            && !(FileInfo::isMatchTypeOfGifImageFile(p->middleLink)
                && FileInfo::isMatchTypeOfGifImageFile(p->originalLink)
                && FileInfo::isMatchTypeOfGifImageFile(p->smallLink)))
            f.refusal = kNotAPicture;
        if (f.refusal)
            break;
        f.body = im::wire::kFileBody;
        f.thread = f.request = !group;
        // Width and height were not among the checked fields, so they may go out empty. The file
        // type is derived from the image name, not from a link.
        f.fields
            = { { "fileName", p->imageName }, { "fileType", legacy::pictureFileType(p->imageName) },
                  { "original_link", p->originalLink }, { "middle_link", p->middleLink },
                  { "small_link", p->smallLink }, { "fileLength", p->fileLength },
                  { "width", p->width }, { "height", p->height } };
        break;
    }
    case MessageModel::kVoice: {
        const auto& p = m.chatVoiceData;
        f.refusal = p ? fieldsCheck(false, { &p->voiceUrl, &p->voiceName, &p->duration })
                      : XMPPManagerLegacy::kNil;
        if (f.refusal)
            break;
        f.body = im::wire::kFileBody;
        // Voice, video and location carry a thread child in groups too; for voice and video only
        // the receipt request depends on the chat kind.
        f.thread = true;
        f.request = !group;
        f.fields = { { "fileType", "2" }, { "original_link", p->voiceUrl },
            { "fileName", p->voiceName }, { "duration", p->duration } };
        break;
    }
    case MessageModel::kVideo: {
        const auto& p = m.chatVideoModel;
        // The same empty field gives different codes: a video without a name reports 6 when
        // forwarded to a user and 5 when forwarded to a group.
        f.refusal = p ? fieldsCheck(false,
                        { &p->videoDowloadUrl, &p->videoName, &p->videoImageLink, &p->videoPlyaTime,
                            &p->videoLenth },
                        group ? XMPPManagerLegacy::kEmpty : XMPPManagerLegacy::kGaveUp)
                      : XMPPManagerLegacy::kNil;
        if (f.refusal)
            break;
        f.body = im::wire::kFileBody;
        f.thread = true;
        f.request = !group;
        f.fields = { { "fileName", p->videoName }, { "fileType", "4" },
            { "original_link", p->videoDowloadUrl }, { "middle_link", p->videoImageLink },
            { "duration", p->videoPlyaTime }, { "fileLength", p->videoLenth },
            { "width", p->width }, { "height", p->height } };
        break;
    }
    case MessageModel::kLocation: {
        const auto& p = m.locationDataModel;
        f.refusal = p ? fieldsCheck(false,
                        { &p->original_link, &p->latitude, &p->longitude, &p->fileLength, &p->width,
                            &p->height, &p->location_desc })
                      : XMPPManagerLegacy::kNil;
        // A null payload has already set the refusal to 4, which keeps this line from
        // dereferencing it.
        if (!f.refusal && !FileInfo::isMatchTypeOfGifImageFile(p->original_link))
            f.refusal = kNotAPicture;
        if (f.refusal)
            break;
        f.body = im::wire::kLocationBody;
        f.thread = f.request = f.typedRequest = true;
        f.fields = { { "fileName", im::wire::kLocationFileName }, { "fileType", "10" },
            { "original_link", p->original_link }, { "fileLength", p->fileLength },
            { "width", p->width }, { "height", p->height }, { "latitude", p->latitude },
            { "longitude", p->longitude }, { "location_desc", p->location_desc } };
        break;
    }
    case MessageModel::kFile: {
        const auto& p = m.fileModel;
        f.refusal = p ? fieldsCheck(false, { &p->size, &p->orignal_link, &p->fileName })
                      : XMPPManagerLegacy::kNil;
        if (f.refusal)
            break;
        f.body = im::wire::kFileBody;
        f.thread = f.request = !group;
        f.fields = { { "fileType", "6" }, { "original_link", p->orignal_link },
            { "fileName", p->fileName } };
        // A one-to-one file has its thread as a child of the stanza. A group file carries it
        // inside the extension instead, between fileName and fileSize, and gets no thread child.
        if (group)
            f.fields.emplace_back("thread", id);
        f.fields.emplace_back("fileSize", p->size);
        break;
    }
    default:
        f.refusal = kNotForwardable;
        break;
    }
    return f;
}

}  // namespace

void XMPPManagerLegacy::sendmessageChatType(std::int64_t chatType, std::optional<std::string> To,
    std::shared_ptr<MessageModel> messageBody, CodeBlock sendMessageStateCode)
{
    // The posted copy holds the manager and the arguments, then runs this same method again on the
    // main queue, where this test lets it pass.
    if (legacy::postedToMain(
            [self = shared_from_this(), chatType, To, messageBody, sendMessageStateCode] {
                self->sendmessageChatType(chatType, To, messageBody, sendMessageStateCode);
            }))
        return;
    frowarsendmessagestate = sendMessageStateCode;
    // Holds its own copy of the block, so a later forward that replaces the property does not
    // redirect this call's result. Without a block the message is still sent, just silently.
    auto report = [block = sendMessageStateCode](std::int32_t code) {
        if (block)
            block(code);
    };
    auto hub = XMPPManager::defaultManager();
    // Tested before the record, so a logged-out caller with a null record hears 2, not 4. This
    // code is posted for later, while the refusals below are reported before the method returns.
    if (!hub->isLogined()) {
        legacy::later([report] { report(kNotConnected); });
        return;
    }
    if (!messageBody)
        return report(kNil);
    if (chatType != 0 && chatType != 1)
        return report(kGaveUp);
    const bool group = chatType == 1;
    MessageModel& m = *messageBody;
    // Written into the caller's own record, and before the remaining checks. A forward to a bad
    // name therefore reports 58, then the name's code, and the record keeps its new id.
    m.messageID = XmlMessage::RandomId();
    report(kNewId);

    const std::optional<std::string_view> to
        = To ? std::optional<std::string_view>(*To) : std::nullopt;
    // Any code but 0 ends the call. An absent recipient has to be refused here, since the address
    // lines below dereference To.
    if (std::int32_t code = group ? JudgePara::judgeRoomJid(to) : XMPPManager::judgeUser(to))
        return report(code);
    legacy::Names noCopies;
    // Both helpers report their own failure through report, which is why the empty result just
    // returns. The blind copies of the record are not used: the list handed over is empty.
    auto address = group ? legacy::roomAddress(*To, report)
                         : legacy::chatAddress(*To, noCopies, true, report);
    if (!address)
        return;
    Forward f = forwardOf(m, group);
    if (f.refusal)
        return report(f.refusal);

    // The group file goes out under its own id, and the record waits under that id.
    if (group && m.fileType == MessageModel::kFile)
        m.messageID = im::wire::kGroupFileIdPrefix + m.messageID;
    const std::string newId = m.fileType == MessageModel::kFile && group
        ? m.messageID.substr(std::string_view(im::wire::kGroupFileIdPrefix).size())
        : m.messageID;
    // Group text goes out with an empty attribute, even when the record has one.
    const bool withAttribute = !(group && m.fileType == MessageModel::kText);
    XmlElement s = legacy::messageHead(
        group, *address, m.messageID, withAttribute ? m.attribute : std::string());
    if (f.sms)
        s.addChild(XmlElement { "message-biz", im::wire::kSms });
    // The position of the children differs by kind. One-to-one text and cards put thread and
    // request ahead of the body; the others start with the body and end with the request.
    if (f.requestBeforeBody) {
        legacy::addText(s, "thread", newId);
        legacy::addRequest(s, false);
        legacy::addText(s, "body", f.body);
        if (!f.fields.empty())
            legacy::addFileExtension(s, f.fields);
    } else {
        legacy::addText(s, "body", f.body);
        if (f.thread)
            legacy::addText(s, "thread", newId);
        if (!f.fields.empty())
            legacy::addFileExtension(s, f.fields);
        if (f.request)
            legacy::addRequest(s, f.typedRequest);
    }
    if (f.sms) {
        (void)hub->send(std::move(s));
        return report(kDelivered);
    }
    (void)hub->sendStanzaWaiting(std::move(s), messageBody,
        [report](bool ok, NRIMError error, std::shared_ptr<MessageModel>) {
            // The error is read only when the send failed. An error code of 65 is passed on as 65,
            // and any other, say 12, becomes 59.
            report(ok ? kDelivered : error.code() == 65 ? kNoAnswer : kReturned);
        });
}
