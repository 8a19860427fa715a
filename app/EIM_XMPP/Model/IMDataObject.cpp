// Declares every archived IM record to the model registry, in field order; the keys of the
// archives the app keeps depend on these names exactly.
#include "app/EIM_XMPP/Model/IMDataObject.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include <cassert>
#include <mutex>

using foundation::ModelClass;

namespace {

// Builds the table the archiver works from: for the IM record classes, a class name and pairs of
// field name and member pointer. Three functions hold the declarations, for payloads, group
// records and the message, and registerImModels runs them once per process. The IMDataObject
// constructor calls it, and so does unarchive, since decoding can come before any record has been
// constructed. archivedData then hands the record itself to the archiver, while textList and texts
// turn lists of texts into Value arrays and back.
void declarePayloads()
{
    // The string is the archive key and the pointer says where the value lives, so a C++ member
    // can be renamed as long as its string stays. "middleLink", for example, is stored under
    // "_middleLink".
    ModelClass<ChatImageDataModel>("ChatImageDataModel")
        .property("middleLink", &ChatImageDataModel::middleLink)
        .property("originalLink", &ChatImageDataModel::originalLink)
        .property("smallLink", &ChatImageDataModel::smallLink)
        .property("imageName", &ChatImageDataModel::imageName)
        .property("imagePath", &ChatImageDataModel::imagePath)
        .property("fileLength", &ChatImageDataModel::fileLength)
        .property("width", &ChatImageDataModel::width)
        .property("height", &ChatImageDataModel::height)
        .property("messageID", &ChatImageDataModel::messageID)
        .property("imageRelativePath", &ChatImageDataModel::imageRelativePath);
    ModelClass<ChatVoiceDataModel>("ChatVoiceDataModel")
        .property("voiceUrl", &ChatVoiceDataModel::voiceUrl)
        .property("voicePath", &ChatVoiceDataModel::voicePath)
        .property("voiceName", &ChatVoiceDataModel::voiceName)
        .property("thread", &ChatVoiceDataModel::thread)
        .property("duration", &ChatVoiceDataModel::duration)
        .property("voiceRelativePath", &ChatVoiceDataModel::voiceRelativePath);
    // Strings such as "videoLenth" and "videoDowloadUrl" must stay letter for letter: under
    // another spelling the decoder would not find the value in a kept archive, and the field would
    // stay at its default.
    ModelClass<ChatVideoModel>("ChatVideoModel")
        .property("videoName", &ChatVideoModel::videoName)
        .property("videoLenth", &ChatVideoModel::videoLenth)
        .property("videoDowloadUrl", &ChatVideoModel::videoDowloadUrl)
        .property("videoImageLink", &ChatVideoModel::videoImageLink)
        .property("videoPlyaTime", &ChatVideoModel::videoPlyaTime)
        .property("width", &ChatVideoModel::width)
        .property("height", &ChatVideoModel::height)
        .property("thread", &ChatVideoModel::thread)
        .property("measure", &ChatVideoModel::measure);
    // The link is keyed "orignal_link" here and "original_link" in LocationDataModel. These are
    // two separate keys, each tied to the archives of its own class.
    ModelClass<FileModel>("FileModel")
        .property("size", &FileModel::size)
        .property("orignal_link", &FileModel::orignal_link)
        .property("fileName", &FileModel::fileName);
    // fileType is declared here and again in MessageModel without a clash, because each ModelClass
    // has its own set of names. The parser stores the sent text in this one and the number in the
    // message.
    ModelClass<LocationDataModel>("LocationDataModel")
        .property("fileName", &LocationDataModel::fileName)
        .property("fileType", &LocationDataModel::fileType)
        .property("original_link", &LocationDataModel::original_link)
        .property("middle_link", &LocationDataModel::middle_link)
        .property("small_link", &LocationDataModel::small_link)
        .property("fileLength", &LocationDataModel::fileLength)
        .property("width", &LocationDataModel::width)
        .property("height", &LocationDataModel::height)
        .property("latitude", &LocationDataModel::latitude)
        .property("longitude", &LocationDataModel::longitude)
        .property("title", &LocationDataModel::title)
        .property("location_desc", &LocationDataModel::location_desc)
        .property("imagePath", &LocationDataModel::imagePath)
        .property("imageRelativePath", &LocationDataModel::imageRelativePath);
    ModelClass<SystemMessageModel>("SystemMessageModel")
        .property("title", &SystemMessageModel::title)
        .property("content", &SystemMessageModel::content)
        .property("time", &SystemMessageModel::time)
        .property("promulgator", &SystemMessageModel::promulgator);
}

// A field added to one of these classes needs a line here as well; without it the value is left
// out of the archive and comes back as the default. RoomDetailModel is the class a message points
// to through roomdetailmodel.
void declareGroups()
{
    ModelClass<RoomMemberModel>("RoomMemberModel")
        .property("userName", &RoomMemberModel::userName)
        .property("userNickName", &RoomMemberModel::userNickName)
        .property("creationDate", &RoomMemberModel::creationDate);
    ModelClass<RoomDetailModel>("RoomDetailModel")
        .property("roomName", &RoomDetailModel::roomName)
        .property("depict", &RoomDetailModel::depict)
        .property("subject", &RoomDetailModel::subject)
        .property("contactsNum", &RoomDetailModel::contactsNum)
        .property("createData", &RoomDetailModel::createData)
        .property("roomJid", &RoomDetailModel::roomJid);
    using R = RoomInfoModel;
    // Many strings look alike but are different keys, such as "roomMemberList" and
    // "roomMemberListStr". Check that string and pointer name the same member: the compiler
    // accepts a mismatched pair, and the value would be stored under the wrong key.
    ModelClass<R>("RoomInfoModel")
        .property("groupType", &R::groupType)
        .property("roomJid", &R::roomJid)
        .property("roomName", &R::roomName)
        .property("silent", &R::silent)
        .property("roomMemberList", &R::roomMemberList)
        .property("rooMberNike", &R::rooMberNike)
        .property("roomMemberListStr", &R::roomMemberListStr)
        .property("invitename", &R::invitename)
        .property("invitenikename", &R::invitenikename)
        .property("isinvitername", &R::isinvitername)
        .property("isinviternikename", &R::isinviternikename)
        .property("isinviterList", &R::isinviterList)
        .property("exitgroupname", &R::exitgroupname)
        .property("exitgroupnickname", &R::exitgroupnickname)
        .property("modityGroupUsername", &R::modityGroupUsername)
        .property("modityGroupNickname", &R::modityGroupNickname)
        .property("alterNickname", &R::alterNickname)
        .property("alterUsername", &R::alterUsername)
        .property("alterOriNickname", &R::alterOriNickname)
        .property("alterOriUsername", &R::alterOriUsername)
        .property("depict", &R::depict)
        .property("subject", &R::subject)
        .property("contactsNum", &R::contactsNum)
        .property("createData", &R::createData)
        .property("receivedTime", &R::receivedTime)
        .property("guid", &R::guid)
        .property("groupOwner", &R::groupOwner)
        .property("groupOwnerNickName", &R::groupOwnerNickName)
        .property("oriGroupOwner", &R::oriGroupOwner)
        .property("oriGroupOwnerNickName", &R::oriGroupOwnerNickName)
        .property("destroyGroupUserName", &R::destroyGroupUserName)
        .property("destroyGroupNickName", &R::destroyGroupNickName)
        .property("bootActorUserName", &R::bootActorUserName)
        .property("bootActorNickName", &R::bootActorNickName)
        .property("actor", &R::actor)
        .property("roomCreationDate", &R::roomCreationDate)
        .property("roomMaxNum", &R::roomMaxNum)
        .property("roomOwner", &R::roomOwner)
        .property("beSetAdminList", &R::beSetAdminList)
        .property("beCancelAdminList", &R::beCancelAdminList)
        .property("adminList", &R::adminList)
        .property("adminActorUserName", &R::adminActorUserName)
        .property("adminActorNickName", &R::adminActorNickName)
        .property("requestJoinGroupUserName", &R::requestJoinGroupUserName)
        .property("requestJoinGroupNickName", &R::requestJoinGroupNickName)
        .property("requestJoinGroupReason", &R::requestJoinGroupReason)
        .property("requestActorUserName", &R::requestActorUserName)
        .property("requestActorNickName", &R::requestActorNickName)
        .property("refusedJoinGroupReason", &R::refusedJoinGroupReason)
        .property("joinGroupUserName", &R::joinGroupUserName)
        .property("joinGroupNickName", &R::joinGroupNickName)
        .property("isShield", &R::isShield);
}

// Includes isTurnTask and the card fields, which MessageModel::copy leaves blank, so a record
// restored from an archive keeps more than a copy does.
void declareMessage()
{
    using M = MessageModel;
    // The payload members are shared_ptrs to classes declared by the two functions above. The
    // parser sets at most one of them for a message, so the others are normally null when it is
    // archived.
    ModelClass<M>("MessageModel")
        .property("isShowTime", &M::isShowTime)
        .property("chatType", &M::chatType)
        .property("fileType", &M::fileType)
        .property("isForward", &M::isForward)
        .property("attribute", &M::attribute)
        .property("timestatic", &M::timestatic)
        .property("msg", &M::msg)
        .property("from", &M::from)
        .property("to", &M::to)
        .property("bcc", &M::bcc)
        .property("receivedTime", &M::receivedTime)
        .property("timeStamp", &M::timeStamp)
        .property("msgSendState", &M::msgSendState)
        .property("messageID", &M::messageID)
        .property("thread", &M::thread)
        .property("roomInfo", &M::roomInfo)
        .property("isRead", &M::isRead)
        .property("nameListStr", &M::nameListStr)
        .property("prompt", &M::prompt)
        .property("hint", &M::hint)
        .property("sendNickName", &M::sendNickName)
        .property("sendUserName", &M::sendUserName)
        .property("guid", &M::guid)
        .property("offlineCount", &M::offlineCount)
        .property("didMyMessageWasRead", &M::didMyMessageWasRead)
        .property("imageChatData", &M::imageChatData)
        .property("chatVoiceData", &M::chatVoiceData)
        .property("chatVideoModel", &M::chatVideoModel)
        .property("fileModel", &M::fileModel)
        .property("roomdetailmodel", &M::roomdetailmodel)
        .property("locationDataModel", &M::locationDataModel)
        .property("systemMessageModel", &M::systemMessageModel)
        .property("sendState", &M::sendState)
        .property("atUserNameList", &M::atUserNameList)
        .property("bIsVideoCall", &M::bIsVideoCall)
        .property("pfForward", &M::pfForward)
        .property("fromFullJID", &M::fromFullJID)
        .property("isTurnTask", &M::isTurnTask)
        .property("website", &M::website)
        .property("title", &M::title)
        .property("summary", &M::summary)
        .property("iconUrl", &M::iconUrl);
}

}  // namespace

// The base constructor runs before the derived record's members are built, so the classes are
// declared by the time a record can be archived. After the first call this costs only the check of
// the once flag.
IMDataObject::IMDataObject()
{
    registerImModels();
}

// Returns only when the declarations are complete: a second thread that arrives meanwhile waits in
// call_once. If a declaration throws, the flag stays unset and the next caller runs all three
// functions again.
void IMDataObject::registerImModels()
{
    static std::once_flag once;
    // Nothing called from this lambda may construct an IMDataObject. Its constructor would enter
    // call_once on the same flag while this call is still running, and the thread would wait for
    // itself.
    std::call_once(once, [] {
        declarePayloads();
        declareGroups();
        declareMessage();
    });
}

// In a const method weak_from_this gives a pointer to const, so the cast is there only to produce
// the type the archiver takes. The shared reference also keeps the record alive while it is being
// archived.
std::optional<foundation::Data> IMDataObject::archivedData() const
{
    // The archiver takes a shared reference; records live in shared_ptrs by contract.
    auto self = std::const_pointer_cast<foundation::Object>(weak_from_this().lock());
    // Debug builds stop here for a record on the stack or in a unique_ptr. With NDEBUG the assert
    // disappears, and the test after it turns the same case into an empty result.
    assert(self && "archive records held by a shared_ptr");
    if (!self)
        return std::nullopt;
    return foundation::KeyedArchiver::archivedObject(self);
}

// Keeps order, duplicates and empty texts; an empty list gives an empty array, not a null Value.
foundation::Value textList(const std::vector<std::string>& list)
{
    foundation::Array array;
    array.reserve(list.size());
    for (const std::string& text : list)
        array.emplace_back(text);
    return foundation::Value(std::move(array));
}

// The way back from textList. An item that is not a string is turned into text by description()
// instead of being skipped, so the result has as many entries as the array and the positions still
// match.
std::vector<std::string> texts(const foundation::Value& list)
{
    std::vector<std::string> out;
    for (const foundation::Value& item : list.array())
        out.push_back(item.isString() ? item.string() : item.description());
    return out;
}
