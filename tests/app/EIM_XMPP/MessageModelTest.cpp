/*
 * Checks MessageModel and RoomInfoModel as stored objects: creation, copying, small text helpers
 * and the archive. The archive tests go through ModelRegistry, which turns a record into a
 * dictionary of keys and values, and through archivedData and unarchive, which turn it into bytes
 * and back. Expected times come from the fixture's fixed clock. The key counts and key names are
 * exact, so adding or renaming an archived field means changing them here as well.
 */
#include "app/EIM_XMPP/Model/MessageModel.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/storage/DataHelpers.h"
#include "platform/foundation/ModelRegistry.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using imtest::ImFixture;

class MessageModelTest : public ImFixture { };

TEST_F(MessageModelTest, CreateGivesFreshIdTruncatedTimeAndRead)
{
    auto a = MessageModel::create();
    auto b = MessageModel::create();
    // An upper-case version 4 UUID: the third group starts with 4 and the fourth with 8, 9, A or
    // B. regex_match needs the whole string to fit, so extra characters fail too.
    EXPECT_TRUE(std::regex_match(a->messageID,
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                   "[0-9A-F]{12}")))
        << a->messageID;
    EXPECT_NE(a->messageID, b->messageID);
    EXPECT_EQ(a->timeStamp, 1767225600);  // the clock stands at .9 past
    EXPECT_TRUE(a->isRead);
    EXPECT_EQ(a->chatType, 0);
    EXPECT_EQ(a->fileType, 0);
    EXPECT_EQ(a->msgSendState, 0);
}

// A copy keeps the message's identity, including its id, times and send state, but loses the four
// card texts and isTurnTask even though the kind stays 13. The fields are set to non-default
// values first, so that kept and dropped ones can be told apart.
TEST_F(MessageModelTest, CopySharesPayloadsAndDropsCardFields)
{
    auto card = MessageModel::create();
    card->fileType = MessageModel::kCard;
    card->guid = "G";
    card->receivedTime = "2026-01-01 08:00:00";
    card->msgSendState = 2;
    card->title = "T";
    card->summary = "S";
    card->website = "W";
    card->iconUrl = "I";
    card->isTurnTask = true;
    card->bcc = textList({ "b_c1" });
    card->atUserNameList = textList({ "x", "y" });
    card->imageChatData = std::make_shared<ChatImageDataModel>();

    auto copy = card->copy();
    EXPECT_NE(copy, card);
    EXPECT_EQ(copy->fileType, 13);
    EXPECT_EQ(copy->messageID, card->messageID);
    EXPECT_EQ(copy->guid, "G");
    EXPECT_EQ(copy->timeStamp, card->timeStamp);
    EXPECT_EQ(copy->receivedTime, card->receivedTime);
    EXPECT_EQ(copy->msgSendState, 2);
    EXPECT_EQ(copy->bccList(), card->bccList());
    EXPECT_EQ(copy->atUserNames(), (std::vector<std::string> { "x", "y" }));
    EXPECT_TRUE(copy->title.empty() && copy->summary.empty() && copy->website.empty()
        && copy->iconUrl.empty());
    EXPECT_FALSE(copy->isTurnTask);
    // The payload is shared, not duplicated: writing the width through the copy shows up in the
    // original.
    ASSERT_EQ(copy->imageChatData, card->imageChatData);
    copy->imageChatData->width = "7";
    EXPECT_EQ(card->imageChatData->width, "7");
}

TEST_F(MessageModelTest, TextHelpers)
{
    // The text before the first '#' is kept. Without a '#' the input comes back whole, and a '#'
    // in first place leaves nothing.
    struct {
        const char* in;
        const char* beforeHash;
    } cases[] = { { "bob_c1#k1@orbalt.test/Smack", "bob_c1" }, { "bob_c1", "bob_c1" }, { "", "" },
        { "#k", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MessageModel::deleteOpenFireName(c.in), c.beforeHash);
    }
    // This one cuts at the first blank, so the second blank plays no part.
    EXPECT_EQ(MessageModel::deleteOpenNamesendkongge("bob Bob B"), "bob");
    EXPECT_EQ(MessageModel::timeStampText(), "1767225600");
}

TEST_F(MessageModelTest, OlderSenderTest)
{
    auto m = std::make_shared<MessageModel>();
    m->from = "u1_c1";
    m->to = "u2_c1";
    // The result is not a plain comparison with the sender. An empty id and the unrelated "u3"
    // both give true, while "u2", the part of the recipient before the underscore, gives false.
    EXPECT_TRUE(m->isFromSomeOneWithID(""));
    EXPECT_FALSE(m->isFromSomeOneWithID("u2"));
    EXPECT_TRUE(m->isFromSomeOneWithID("u3"));
    // With nothing before the underscore in the sender, the same "u2" now gives true.
    m->from = "_x";
    EXPECT_TRUE(m->isFromSomeOneWithID("u2"));
}

// Archive dictionaries compared field by field; nested records by their own archives (objects
// compare by identity otherwise).
void expectSameArchive(const foundation::Object& a, const foundation::Object& b)
{
    auto& registry = foundation::ModelRegistry::shared();
    foundation::Dictionary da = registry.archiveDictionary(a);
    foundation::Dictionary db = registry.archiveDictionary(b);
    // Comparing the keys first catches a field present on one side alone; the loop then walks the
    // keys of the second record.
    EXPECT_EQ(da.keys(), db.keys());
    for (const auto& key : db.keys()) {
        SCOPED_TRACE(key);
        const foundation::Value& va = da[key];
        const foundation::Value& vb = db[key];
        // A nested record is a different object after a round trip, so it is compared by its own
        // dictionary. The recursion ends because payloads do not point back to their message.
        if (vb.isObject()) {
            ASSERT_TRUE(va.isObject());
            expectSameArchive(*va.object(), *vb.object());
        } else {
            EXPECT_EQ(va, vb);
        }
    }
}

// Returns null when archiving fails, after recording the failure, so callers must check the result
// before using it.
std::shared_ptr<MessageModel> roundTrip(const std::shared_ptr<MessageModel>& m)
{
    auto data = m->archivedData();
    EXPECT_TRUE(data);
    return data ? IMDataObject::unarchive<MessageModel>(*data) : nullptr;
}

// Values differ from what create() sets wherever that matters: isRead is false because a new
// message is read, and the kind is negative. The mention list holds an empty string to show that
// it is not dropped.
TEST_F(MessageModelTest, ArchiveRoundTripKeepsEveryField)
{
    auto m = MessageModel::create();
    m->isShowTime = true;
    m->chatType = 3;
    m->fileType = -1;
    m->isForward = 1;
    m->attribute = "a";
    m->msg = "消息";
    m->from = "f";
    m->to = "t";
    m->bcc = textList({ "b1", "b2" });
    m->receivedTime = "2026-01-01 08:00:00";
    m->msgSendState = 1;
    m->thread = "th";
    m->isRead = false;
    m->hint = "群提示";
    m->sendNickName = "sn";
    m->sendUserName = "su";
    m->guid = "g";
    m->offlineCount = 77;
    m->didMyMessageWasRead = true;
    m->sendState = MessageSendState::kFailed;
    m->atUserNameList = textList({ "x", "" });
    m->bIsVideoCall = true;
    m->pfForward = "pf";
    m->fromFullJID = "Smack";
    m->isTurnTask = true;
    m->website = "w";
    auto image = std::make_shared<ChatImageDataModel>();
    image->middleLink = "m";
    image->originalLink = "o";
    image->smallLink = "s";
    image->imageName = "i.gif";
    image->imagePath = "p";
    image->fileLength = "1";
    image->width = "2";
    image->height = "3";
    image->messageID = m->messageID;
    image->imageRelativePath = "r";
    m->imageChatData = image;
    m->locationDataModel = std::make_shared<LocationDataModel>();
    m->locationDataModel->location_desc = "d";

    auto back = roundTrip(m);
    ASSERT_NE(back, nullptr);
    // Every field, nested payloads included, reads back equal.
    expectSameArchive(*back, *m);
    EXPECT_EQ(back->fileType, -1);
    EXPECT_EQ(back->chatType, 3);
    EXPECT_EQ(back->offlineCount, 77);
    EXPECT_FALSE(back->isRead);
    EXPECT_TRUE(back->isTurnTask);
    ASSERT_TRUE(back->imageChatData);
    EXPECT_EQ(back->imageChatData->imageRelativePath, "r");
    EXPECT_EQ(back->imageChatData->imageName, "i.gif");
    EXPECT_EQ(back->bccList(), (std::vector<std::string> { "b1", "b2" }));
    // A payload that was never set comes back null, not as an empty object.
    EXPECT_FALSE(back->chatVoiceData);
}

TEST_F(MessageModelTest, ArchiveKeysAreUnderscoredFieldNames)
{
    auto m = MessageModel::create();
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    foundation::Dictionary d = foundation::ModelRegistry::shared().archiveDictionary(*m);
    // Empty references (the other five payloads, the unset lists) are left out.
    EXPECT_EQ(d.size(), 34u);
    // An empty list is still a list, so its key is written, unlike that of an unset one. With the
    // mention list this makes 34 + 2 = 36 keys.
    m->bcc = textList({});
    m->atUserNameList = textList({ "a" });
    d = foundation::ModelRegistry::shared().archiveDictionary(*m);
    EXPECT_EQ(d.size(), 36u);
    for (const char* key : { "_messageID", "_chatType", "_imageChatData", "_isTurnTask", "_iconUrl",
             "_offlineCount", "_atUserNameList" })
        EXPECT_TRUE(d.contains(key)) << key;
    auto image = foundation::ModelRegistry::shared().archiveDictionary(*m->imageChatData);
    EXPECT_TRUE(image.contains("_originalLink"));
    // The key follows the field's spelling as it stands. Correcting the field name would change
    // the key and cut off archives already stored under this one.
    FileModel file;
    EXPECT_TRUE(
        foundation::ModelRegistry::shared().archiveDictionary(file).contains("_orignal_link"));
}

TEST_F(MessageModelTest, PartialArchiveSetsOnlyPresentKeysAndRunsNoInitialiser)
{
    // An archive from before most fields existed.
    auto blank = std::make_shared<MessageModel>();
    auto& registry = foundation::ModelRegistry::shared();
    // Two keys match fields and are set; the unknown one is skipped without an error.
    registry.applyArchiveDictionary(*blank,
        foundation::Dictionary { { "_msg", foundation::Value("old") },
            { "_fileType", foundation::Value(2) }, { "_unknownKey", foundation::Value(1) } });
    auto data = blank->archivedData();
    ASSERT_TRUE(data);
    auto back = IMDataObject::unarchive<MessageModel>(*data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->msg, "old");
    EXPECT_EQ(back->fileType, 2);
    // create() would have given an id, the clock's time and a read mark. The empty id, zero time
    // and false flag show that loading does not go through it.
    EXPECT_EQ(back->messageID, "");
    EXPECT_EQ(back->timeStamp, 0);
    EXPECT_FALSE(back->isRead);
    EXPECT_FALSE(back->chatVoiceData);
}

TEST_F(MessageModelTest, RoomRecordArchivesItsMembers)
{
    auto room = std::make_shared<RoomInfoModel>();
    room->groupType = 11;
    room->roomJid = "g1";
    room->roomMemberList = { std::make_shared<RoomMemberModel>("a", "A", "2026") };
    room->beSetAdminList = { std::make_shared<RoomMemberModel>("b", "B") };
    room->roomOwner = std::make_shared<RoomMemberModel>("o", "O");
    room->rooMberNike = textList({ "A" });
    room->isShield = true;
    // Counts the archived keys of this particular record. Unset references are left out, so the
    // number also depends on which fields are filled above.
    EXPECT_EQ(foundation::ModelRegistry::shared().archiveDictionary(*room).size(), 52u);
    auto data = room->archivedData();
    ASSERT_TRUE(data);
    auto back = IMDataObject::unarchive<RoomInfoModel>(*data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->groupType, 11);
    EXPECT_EQ(back->roomJid, "g1");
    // The size is checked fatally before the first member is read.
    ASSERT_EQ(back->roomMemberList.size(), 1u);
    EXPECT_EQ(back->roomMemberList[0]->userNickName, "A");
    EXPECT_EQ(back->roomMemberList[0]->creationDate, "2026");
    ASSERT_EQ(back->beSetAdminList.size(), 1u);
    ASSERT_TRUE(back->roomOwner);
    EXPECT_EQ(back->roomOwner->userName, "o");
    EXPECT_TRUE(back->isShield);
    EXPECT_EQ(texts(back->rooMberNike), (std::vector<std::string> { "A" }));
}

TEST_F(MessageModelTest, WrongClassArchiveGivesNothing)
{
    auto room = std::make_shared<RoomInfoModel>();
    auto data = room->archivedData();
    ASSERT_TRUE(data);
    // A valid archive of another class gives null, not a message with blank fields. The three junk
    // bytes below must end the same way, without an exception reaching the caller.
    EXPECT_EQ(IMDataObject::unarchive<MessageModel>(*data), nullptr);
    foundation::Data junk { 1, 2, 3 };
    EXPECT_EQ(IMDataObject::unarchive<MessageModel>(junk), nullptr);
}

// The storage layer reads a message's conversation fields by shape, with no adapter.
static_assert(JTMessageFields<MessageModel>);

}  // namespace
