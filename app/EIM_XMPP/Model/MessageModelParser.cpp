// The parser of incoming message stanzas: conversation and content kind, payload records,
// user names cut out of addresses, server time stamps. Receipts and room notices are refused.
// Everything read is peer data and stays data: names and links are never used as paths here.
#include "app/EIM_XMPP/Model/MessageModel.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "platform/foundation/Log.h"
#include "platform/xmpp/XmlElement.h"

#include <algorithm>
#include <cctype>
#include <climits>

using xmpp::XmlElement;
namespace wire = im::wire;

namespace {

// Turns one incoming stanza into a MessageModel, or into nullptr when it is refused.
// parsedByMessageStr first reads the addresses, ids and time that the kinds share, then chooses a
// path in a fixed order: receipt, system notice, team notice and last the type attribute. Chat
// stanzas go on to fillFileExtension; group stanzas pass through groupSteps, which finds the
// sender and may still refuse. receivedTime has to be set before the notice paths, which copy it.
// parseOfflineMessage wraps the same parser and builds a reduced record after a refusal.
bool inNamespace(const XmlElement& e, std::string_view ns)
{
    return e.xmlns() == ns || e.attribute("xmlns") == ns;
}

// Name and namespace are tested together because a stanza can hold several x children that differ
// only by namespace. The first match wins. The result points into the parent's children, so it
// must not outlive the parent.
const XmlElement* childIn(const XmlElement& parent, std::string_view name, std::string_view ns)
{
    for (const XmlElement& c : parent.children()) {
        if (c.name() == name && inNamespace(c, ns))
            return &c;
    }
    return nullptr;
}

// The platform's integer reading of a text: leading blanks, an optional sign, the leading
// digits; 0 without digits. Saturates instead of overflowing.
long long integerValue(std::string_view text)
{
    // For example "  -12ab" skips two blanks, takes the sign, reads 1 and 2, stops at "a" and
    // gives -12. The casts to unsigned char are needed because isspace and isdigit are undefined
    // for negative char values, which UTF-8 bytes can be.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        // Tested before multiplying, as signed overflow is undefined. With value
        // 922337203685477580 the digit 7 still fits and gives LLONG_MAX; for the digit 8 the bound
        // is 922337203685477579, so the limit for the sign is returned.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The search goes on behind each match, so replacement text is not searched again in the same
// call. `from` must not be empty: an empty text would match at the same place for ever.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

// Leaves the model as it is when the extension or its fileType is missing, or when the kind has no
// branch here; the text or SMS kind set by the caller then stands. A matching branch overwrites
// it.
void fillFileExtension(MessageModel& model, const XmlElement& stanza)
{
    const XmlElement* f = childIn(stanza, "x", wire::kFileExtension);
    if (!f)
        return;
    std::string k = f->childText("fileType");
    if (k.empty())
        return;
    auto t = [f](std::string_view name) { return f->childText(name); };
    // "1" selects the picture branch and so does "-1", the GIF kind. Text without digits gives 0,
    // which is kText and matches no branch.
    long long kind = integerValue(k);
    if (kind == MessageModel::kPicture || kind == MessageModel::kGif) {
        auto image = std::make_shared<ChatImageDataModel>();
        image->middleLink = t("middle_link");
        image->originalLink = t("original_link");
        image->smallLink = t("small_link");
        image->imageName = t("fileName");
        image->fileLength = t("fileLength");
        image->width = t("width");
        image->height = t("height");
        image->imagePath = t("imagepath");
        model.fileType = kind;
        model.imageChatData = std::move(image);
    } else if (kind == MessageModel::kVoice) {
        auto voice = std::make_shared<ChatVoiceDataModel>();
        voice->voiceUrl = t("original_link");
        voice->voiceName = t("fileName");
        voice->thread = t("thread");
        voice->duration = t("duration");
        model.fileType = kind;
        model.chatVoiceData = std::move(voice);
    } else if (kind == MessageModel::kVideo) {
        auto video = std::make_shared<ChatVideoModel>();
        video->videoName = t("fileName");
        video->videoDowloadUrl = t("original_link");
        video->videoImageLink = t("middle_link");
        video->videoLenth = t("fileLength");
        video->videoPlyaTime = t("duration");
        // Our own video stanzas carry the dimensions; keep them.
        video->width = t("width");
        video->height = t("height");
        model.fileType = kind;
        model.chatVideoModel = std::move(video);
    } else if (kind == MessageModel::kFile) {
        auto file = std::make_shared<FileModel>();
        file->orignal_link = t("original_link");
        // Our own file stanzas write the size as fileSize and carry the name.
        file->size = t("size");
        if (file->size.empty())
            file->size = t("fileSize");
        file->fileName = t("fileName");
        model.fileType = kind;
        model.fileModel = std::move(file);
    } else if (kind == MessageModel::kLocation) {
        auto location = std::make_shared<LocationDataModel>();
        location->fileName = t("fileName");
        // Keeps the kind as the text that was sent; model.fileType takes the number.
        location->fileType = k;
        location->original_link = t("original_link");
        location->middle_link = t("middle_link");
        location->small_link = t("small_link");
        location->fileLength = t("fileLength");
        location->width = t("width");
        location->height = t("height");
        location->latitude = t("latitude");
        location->longitude = t("longitude");
        location->location_desc = t("location_desc");
        location->imagePath = t("imagePath");
        model.fileType = kind;
        model.locationDataModel = std::move(location);
    } else if (kind == MessageModel::kCard) {
        // A card has no payload record: its four texts go straight into fields of the message.
        model.title = t("title");
        model.summary = t("summary");
        model.website = t("webSite");
        model.iconUrl = t("iconUrl");
        model.fileType = kind;
    }
}

void fillTeamNotice(MessageModel& model, const XmlElement& stanza)
{
    // The notice body is read from the stanza's serialised text, where its markup is escaped.
    // "&lt;msg&gt;" becomes "<msg>", which can then be parsed and searched as a tag.
    std::string s = stanza.xmlString();
    s = replaceAll(s, "&lt;", "<");
    s = replaceAll(s, "&gt;", ">");
    // Comes after &lt; and &gt; so that "&amp;lt;" ends as the text "&lt;" and does not become the
    // start of a tag.
    s = replaceAll(s, "&amp;", "&");
    s = replaceAll(s, "&quot;", "\"");
    s = replaceAll(s, "&apos;", "'");
    std::size_t a = s.find("<text>");
    std::size_t b = s.find("</text>");

    auto notice = std::make_shared<SystemMessageModel>();
    // The unescaped text is peer data: it goes through the safe parser (no DTDs, no
    // entities, capped depth and size) and nothing else.
    if (auto e = XmlElement::parse(s)) {
        const XmlElement* x = e->child("x");
        const XmlElement* msg = x ? x->child("msg") : nullptr;
        if (msg) {
            notice->title = msg->childText("msg_digest");
            // Under any other title the content stays empty here and can only come from the <text>
            // search below.
            if (notice->title == wire::kTeamNoticeTitle)
                notice->content = msg->childText("msg_content");
        }
    }
    // 6 is the length of "<text>". With that tag at 10 and "</text>" at 18, start is 16 and two
    // characters are taken. npos is passed on unchanged, since adding 6 would wrap it round to a
    // small position.
    std::size_t start = a == std::string::npos ? a : a + 6;
    // Applies even when the parse failed, and replaces content set above. b >= start rules out a
    // closing tag that stands before the opening one, where the length would wrap.
    if (a != std::string::npos && b != std::string::npos && b >= start)
        notice->content = s.substr(start, b - start);
    notice->time = model.receivedTime;
    model.fileType = MessageModel::kNotice;
    model.chatType = MessageModel::kChatNotice;
    model.systemMessageModel = std::move(notice);
}

bool hasSmsMarker(const XmlElement& stanza)
{
    const XmlElement* biz = stanza.child("message-biz");
    return biz && inNamespace(*biz, wire::kSms);
}

// Group messages: nullptr for room notices.
std::shared_ptr<MessageModel> groupSteps(
    std::shared_ptr<MessageModel> model, const XmlElement& stanza)
{
    if (childIn(stanza, "x", wire::kMucUser))
        return nullptr;
    if (childIn(stanza, "x", wire::kMucChangeNick)) {
        foundation::logDebug("IM", "changenick");
        return nullptr;
    }
    // The sender is the part behind the host: with host name "host", "room@host/ann Ann B" gives
    // sendUserName "ann" and sendNickName "Ann B". Only the first blank splits, so a nickname may
    // contain blanks. Without the separator both stay empty.
    const std::string& fullFrom = stanza.attribute("from");
    std::string separator = ImAddress::imServerHostName() + "/";
    std::size_t at = fullFrom.find(separator);
    if (at != std::string::npos) {
        std::string piece = fullFrom.substr(at + separator.size());
        piece = piece.substr(0, piece.find(separator));
        std::size_t blank = piece.find(' ');
        model->sendUserName = piece.substr(0, blank);
        model->sendNickName = blank == std::string::npos ? std::string() : piece.substr(blank + 1);
    }
    // A group message carries the room as from, even when we sent it ourselves. The swap makes our
    // own message read as sent by us to the room. The empty test keeps an unknown sender from
    // matching an empty own name.
    if (!model->sendUserName.empty()
        && model->sendUserName == NRIMPersonal::shareInstance()->userName)
        std::swap(model->from, model->to);
    // Looks at each x child whatever its namespace; a single status child is enough to refuse the
    // stanza.
    for (const XmlElement* x : stanza.childrenNamed("x")) {
        if (x->child("status"))
            return nullptr;
    }
    model->chatType = MessageModel::kChatGroup;
    model->fileType = MessageModel::kText;
    if (const XmlElement* at = childIn(stanza, "x", wire::kMentionList)) {
        if (const XmlElement* names = at->child("names")) {
            std::vector<std::string> list;
            std::string_view text = names->text();
            std::size_t start = 0;
            // Splits at each semicolon and keeps empty pieces: "ann;bob" gives two names, "ann;"
            // gives "ann" and an empty one, and an empty text gives one empty name. In the last
            // round semi is npos, and substr cuts the oversized length to the end of the text.
            while (true) {
                std::size_t semi = text.find(';', start);
                list.emplace_back(text.substr(start, semi - start));
                if (semi == std::string_view::npos)
                    break;
                start = semi + 1;
            }
            model->atUserNameList = textList(list);
        }
    }
    // Set before the extension is read, so that a known kind found there, such as a picture, wins
    // over the SMS mark.
    if (hasSmsMarker(stanza))
        model->fileType = MessageModel::kSms;
    fillFileExtension(*model, stanza);
    return model;
}

}  // namespace

std::shared_ptr<MessageModel> MessageModel::parsedByMessageStr(
    const XmlElement& message, bool error)
{
    // As create(), without the fresh id: the stanza's id takes its place below.
    auto model = std::make_shared<MessageModel>();
    // Stands as the time unless a usable stamp is found further down.
    model->timeStamp = DateText::nowSeconds();
    model->isRead = true;
    model->from = deleteOpenFireName(ImAddress::bare(message.attribute("from")));
    model->to = deleteOpenFireName(ImAddress::bare(message.attribute("to")));
    model->pfForward = deleteOpenFireName(message.attribute("forward"));
    model->fromFullJID = ImAddress::lastPieceAfterHost(
        message.attribute("fromFullJID"), "@" + ImAddress::imServerHostName());
    // The presence of the attribute decides, not its text: an empty forward makes `to` empty as
    // well.
    if (message.hasAttribute("forward"))
        model->to = model->pfForward;
    model->guid = message.attribute("guid");
    // Runs through all children without stopping, so of several matching elements the last one's
    // text stays.
    for (const XmlElement& c : message.children()) {
        if (c.name() == "x" && inNamespace(c, wire::kExtraData))
            model->attribute = c.text();
    }
    model->messageID = message.attribute("id");
    model->msg = message.childText("body");
    model->msgSendState = error ? 2 : 0;

    // sendtimestamp has precedence; recvtimestamp is read only when the first is empty.
    std::string stamp = message.attribute("sendtimestamp");
    if (stamp.empty())
        stamp = message.attribute("recvtimestamp");
    // A stamp shorter than ten digits is no time: the message takes the current time.
    if (auto seconds = DateText::secondsOfTimeStamp(stamp))
        model->timeStamp = *seconds;
    // Formatted from the final timeStamp, so that the text and the number stand for the same
    // moment.
    model->receivedTime
        = DateText::stringWithFormatter(foundation::Date { static_cast<double>(model->timeStamp) });

    model->thread = message.childText("thread");
    if (const XmlElement* received = message.child("received");
        received && inNamespace(*received, wire::kReceipts))
        return nullptr;
    // The value is clamped as a long long before it is narrowed: "3000000000" becomes 2147483647
    // instead of a different number.
    if (const XmlElement* count = childIn(message, "x", wire::kOfflineCount))
        model->offlineCount = static_cast<std::int32_t>(
            std::clamp<long long>(integerValue(count->text()), INT32_MIN, INT32_MAX));

    const XmlElement* x = message.child("x");
    // Tested before the type attribute, so a notice keeps its kind inside a chat or groupchat
    // stanza too.
    if (x && inNamespace(*x, wire::kSystemNotice)) {
        model->fileType = kNotice;
        model->chatType = kChatNotice;
        auto notice = std::make_shared<SystemMessageModel>();
        notice->title = x->childText("title");
        notice->content = x->childText("content");
        notice->time = model->receivedTime;
        model->systemMessageModel = std::move(notice);
        return model;
    }
    if (x && inNamespace(*x, wire::kTeamNotice)) {
        fillTeamNotice(*model, message);
        return model;
    }
    const std::string& type = message.attribute("type");
    if (type == "chat") {
        model->chatType = kChatSingle;
        model->fileType = kText;
        if (hasSmsMarker(message))
            model->fileType = kSms;
        fillFileExtension(*model, message);
        return model;
    }
    if (type == "groupchat")
        return groupSteps(std::move(model), message);
    // Any other type, or none, keeps the defaults chatType 0 and fileType 0, and a file extension
    // in the stanza is not read.
    return model;
}

std::shared_ptr<MessageModel> MessageModel::parseOfflineMessage(const XmlElement& message)
{
    if (auto parsed = parsedByMessageStr(message))
        return parsed;
    // The parser's record is gone after a refusal, so create() supplies a fresh id and the current
    // time; the stanza's own id and stamp are not taken over.
    auto model = create();
    model->from = deleteOpenFireName(ImAddress::bare(message.attribute("from")));
    model->guid = message.attribute("guid");
    if (const XmlElement* count = childIn(message, "x", wire::kOfflineCount))
        model->offlineCount = static_cast<std::int32_t>(
            std::clamp<long long>(integerValue(count->text()), INT32_MIN, INT32_MAX));
    const std::string& type = message.attribute("type");
    // Whatever is not groupchat counts as a single chat, including a stanza without a type.
    model->chatType = type == "groupchat" ? kChatGroup : kChatSingle;
    return model;
}
