// The message record: creation with a fresh id and time, the copy rule and the small text
// helpers. The stanza parser lives in MessageModelParser.cpp.
#include "app/EIM_XMPP/Model/MessageModel.h"

#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

// Makes message records and cuts or compares their texts. create() gives a new record its own id
// and time, while copy() carries the old ones over, so both records then have the same messageID.
// The cutting helpers rely on substr taking the whole text when find returns npos.
std::shared_ptr<MessageModel> MessageModel::create()
{
    auto model = std::make_shared<MessageModel>();
    model->messageID = RandomId();
    model->timeStamp = DateText::nowSeconds();
    model->isRead = true;
    return model;
}

// Fields are carried one by one, so a field added to the class stays out until it gets a line
// here. Payloads are copied as pointers: a link changed through one record shows in the other.
std::shared_ptr<MessageModel> MessageModel::copy() const
{
    auto c = std::make_shared<MessageModel>();
    c->isShowTime = isShowTime;
    c->chatType = chatType;
    c->fileType = fileType;
    c->isForward = isForward;
    c->attribute = attribute;
    c->timestatic = timestatic;
    c->msg = msg;
    c->from = from;
    c->to = to;
    c->bcc = bcc;
    c->receivedTime = receivedTime;
    c->timeStamp = timeStamp;
    c->msgSendState = msgSendState;
    c->messageID = messageID;
    c->thread = thread;
    c->roomInfo = roomInfo;
    c->isRead = isRead;
    c->nameListStr = nameListStr;
    c->prompt = prompt;
    c->hint = hint;
    c->sendNickName = sendNickName;
    c->sendUserName = sendUserName;
    c->guid = guid;
    c->offlineCount = offlineCount;
    c->didMyMessageWasRead = didMyMessageWasRead;
    c->imageChatData = imageChatData;
    c->chatVoiceData = chatVoiceData;
    c->chatVideoModel = chatVideoModel;
    c->fileModel = fileModel;
    c->roomdetailmodel = roomdetailmodel;
    c->locationDataModel = locationDataModel;
    c->systemMessageModel = systemMessageModel;
    c->sendState = sendState;
    c->atUserNameList = atUserNameList;
    c->bIsVideoCall = bIsVideoCall;
    c->pfForward = pfForward;
    c->fromFullJID = fromFullJID;
    return c;
}

std::string MessageModel::deleteOpenFireName(std::string_view text)
{
    return std::string(text.substr(0, text.find('#')));
}

std::string MessageModel::deleteOpenNamesendkongge(std::string_view text)
{
    return std::string(text.substr(0, text.find(' ')));
}

std::string MessageModel::timeStampText()
{
    return std::to_string(DateText::nowSeconds());
}

// Only the part of `to` before the first "_" is compared: with to "bob_key", the id "bob" gives
// false and "ann" gives true. An empty id or an empty `from` part gives true before that.
bool MessageModel::isFromSomeOneWithID(std::string_view id) const
{
    if (id.empty())
        return true;
    std::string cutFrom = from.substr(0, from.find('_'));
    std::string cutTo = to.substr(0, to.find('_'));
    if (cutFrom.empty())
        return true;
    return cutTo != id;
}
