// The codes each sender of the older interface reports, one table of inputs against (codes,
// sent or not), each case run with its blocks and again without: a refusal stops the send
// either way, and without blocks nothing is reported. "Sent" means a message stanza or an
// upload reached the IM stand-in.
#include "tests/app/EIM_XMPP/legacy/LegacySupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace legacytest;

class LegacyCodesTest;

// The blocks of one call: Heard's, or none.
struct Blocks {
    // The blocks hold its lists by shared pointer, so a report that arrives after the call has
    // returned still lands where the test reads it.
    Heard heard;
    // When false, the three getters below hand out null blocks and heard stays empty.
    bool given = true;
    Legacy::StateBlock state() const { return given ? heard.state() : nullptr; }
    Legacy::CodeBlock code() const { return given ? heard.code() : nullptr; }
    Legacy::VoidBlock success() const { return given ? heard.success() : nullptr; }
};

// One row: a call and what must come of it. The lambda runs twice in a test, so it has to build
// its record anew each time.
struct CodeCase {
    // Ends up in the test's name, so it must be unique within its suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(LegacyCodesTest&, const Blocks&)> call;
    // Compared whole and in order: a missing, extra or repeated report fails the row. The pass
    // without blocks expects an empty list instead.
    std::vector<Outcome> expected;  // with blocks, after the send has settled
    // Applies to both passes, since leaving out the blocks must not change whether the send goes
    // out.
    bool sent;
};

// 10 * 1024 * 1024 bytes. Pictures must stay below it, so 10485759 is the largest that goes;
// videos, voice, locations and files may reach it exactly.
constexpr std::size_t kLimit = 10485760;

class LegacyCodesTest : public LegacyTest, public testing::WithParamInterface<CodeCase> {
public:
    // The tables' lambdas are not members of the fixture, so the helpers they need are offered
    // publicly here.
    std::string file(const std::string& name, std::size_t bytes)
    {
        // The qualified name picks the inherited helper; without it this method would call itself
        // without end.
        return LegacyTest::file(name, bytes);
    }
    // Gives a new record on each call, so a row can spoil it without touching the next pass.
    std::shared_ptr<MessageModel> toPeer() { return message(peer_, "hello"); }
    std::shared_ptr<MessageModel> toGroup() { return message(group_, "hello"); }
    std::shared_ptr<MessageModel> picture(std::size_t bytes, const std::string& name = "p.png")
    {
        auto m = toPeer();
        m->imageChatData = std::make_shared<ChatImageDataModel>();
        m->imageChatData->imagePath = file(name, bytes);
        return m;
    }
    std::shared_ptr<MessageModel> video(std::size_t bytes)
    {
        auto m = toPeer();
        m->chatVideoModel = std::make_shared<ChatVideoModel>();
        m->chatVideoModel->videoDowloadUrl = file("v.mp4", bytes);
        return m;
    }
    std::shared_ptr<MessageModel> voice(std::size_t bytes)
    {
        auto m = toPeer();
        m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        m->chatVoiceData->voicePath = file("r.amr", bytes);
        m->chatVoiceData->duration = "2";
        return m;
    }
    // The default 31.2 with 121.5 passes the checks, as the row at the size limit shows. A 14 in a
    // row that changes only the latitude therefore comes from the latitude.
    std::shared_ptr<MessageModel> location(std::size_t bytes, const std::string& latitude = "31.2")
    {
        auto m = toPeer();
        m->locationDataModel = std::make_shared<LocationDataModel>();
        auto& p = *m->locationDataModel;
        p.imagePath = file("map.png", bytes);
        p.original_link = p.imagePath;
        p.latitude = latitude;
        p.longitude = "121.5";
        p.location_desc = "here";
        return m;
    }
    // One record serves the forwarding rows: it has the text "hello" and video data with links,
    // play time and length. The video data gets no name, which the rows for a video without a name
    // rely on.
    std::shared_ptr<MessageModel> forwardable(std::int64_t fileType)
    {
        auto m = toPeer();
        m->fileType = fileType;
        m->chatVideoModel = std::make_shared<ChatVideoModel>();
        m->chatVideoModel->videoDowloadUrl = "http://f/v.mp4";
        m->chatVideoModel->videoImageLink = "http://f/v.jpg";
        m->chatVideoModel->videoPlyaTime = "1";
        m->chatVideoModel->videoLenth = "9";
        return m;
    }
    Legacy& legacy() { return *legacy_; }
    std::string peer() const { return peer_; }
    std::string group() const { return group_; }
};

TEST_P(LegacyCodesTest, ReportsItsCodesAndSendsOnlyWhatPassed)
{
    const CodeCase& c = GetParam();
    loggedIn();
    for (bool given : { true, false }) {
        SCOPED_TRACE(given ? "with blocks" : "without blocks");
        // Without this, a message from the first pass would count as sent in the second.
        server().clearReceived();
        // Made inside the loop, so each pass starts with empty lists.
        Blocks blocks;
        blocks.given = given;
        c.call(*this, blocks);
        // An ASSERT inside settleAll leaves only that method; this wrapper ends the test too.
        // Settling runs past the send deadline, so a late second report would be in the list by
        // now.
        ASSERT_NO_FATAL_FAILURE(settleAll());
        EXPECT_EQ(blocks.heard.outcomes(), given ? c.expected : std::vector<Outcome> {});
        // The two counts are added before the comparison. A refused row needs both at zero, so a
        // file uploaded without a following stanza would fail it as well.
        EXPECT_EQ(messagesSent() + uploads() > 0, c.sent);
        // Whether the send was refused or completed, it must leave no entry waiting for an answer.
        EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
    }
}

// A state block's (true, 0), a code block's 0 and a success call are all recorded as this same
// pair, so one constant serves the three kinds of block.
const Outcome kOk { true, 0 };
// Fits state and code blocks alike: a code block's nonzero c is recorded as (c == 0, c), which is
// (false, c).
Outcome no(int code)
{
    return { false, code };
}

// Rows come in pairs one byte apart, so a limit that moves by a single byte, or a comparison that
// changes between < and <=, fails one of them.
std::vector<CodeCase> sizeCases()
{
    return {
        { "PictureAtTheLimitIsRefused",
            [](auto& t, const Blocks& b) {
                t.legacy().sendImage(t.picture(kLimit), nullptr, b.state());
            },
            { no(22) }, false },
        { "PictureJustBelowTheLimitGoes",
            [](auto& t, const Blocks& b) {
                t.legacy().sendImage(t.picture(kLimit - 1), nullptr, b.state());
            },
            { kOk }, true },
        { "PictureThatDoesNotDecodeIsAFileError",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                m->imageChatData = std::make_shared<ChatImageDataModel>();
                // At 100 bytes the file is far below the limit, so the 1 comes from its content
                // and not from its size.
                m->imageChatData->imagePath = t.file("bad.jpg", 100);
                t.legacy().sendImage(m, nullptr, b.state());
            },
            { no(1) }, false },
        { "VideoAtTheLimitGoes",
            [](auto& t, const Blocks& b) {
                t.legacy().sendVideo(t.video(kLimit), nullptr, b.state());
            },
            { kOk }, true },
        { "VideoAboveTheLimitIsRefused",
            [](auto& t, const Blocks& b) {
                t.legacy().sendVideo(t.video(kLimit + 1), nullptr, b.state());
            },
            { no(22) }, false },
        { "VoiceAtTheLimitGoes",
            [](auto& t, const Blocks& b) {
                t.legacy().sendVoice(t.voice(kLimit), nullptr, b.state());
            },
            { kOk }, true },
        { "VoiceAboveTheLimitIsRefused",
            [](auto& t, const Blocks& b) {
                t.legacy().sendVoice(t.voice(kLimit + 1), nullptr, b.state());
            },
            { no(22) }, false },
        { "LocationAtTheLimitGoes",
            [](auto& t, const Blocks& b) {
                t.legacy().sendLocation(t.location(kLimit), nullptr, b.state());
            },
            { kOk }, true },
        { "LocationAboveTheLimitIsRefused",
            [](auto& t, const Blocks& b) {
                t.legacy().sendLocation(t.location(kLimit + 1), nullptr, b.state());
            },
            { no(22) }, false },
        { "FileAtTheLimitGoes",
            [](auto& t, const Blocks& b) {
                // Success and failure go to separate blocks here, but both write to one list. A
                // call that reported both would show two outcomes and fail.
                t.legacy().uploadFilesPath(t.file("d.bin", kLimit), t.peer(), std::nullopt, {},
                    nullptr, b.success(), b.code());
            },
            { kOk }, true },
        { "FileAboveTheLimitIsRefused",
            [](auto& t, const Blocks& b) {
                t.legacy().uploadFilesPath(t.file("d.bin", kLimit + 1), t.peer(), std::nullopt, {},
                    nullptr, b.success(), b.code());
            },
            { no(22) }, false },
    };
}

INSTANTIATE_TEST_SUITE_P(Sizes, LegacyCodesTest, testing::ValuesIn(sizeCases()),
    [](const auto& info) { return std::string(info.param.name); });

// Each row breaks one rule and keeps the rest of the record valid, so the code can be traced to
// that rule. Where two are broken, as in the card with neither title nor site, the row fixes which
// is reported.
std::vector<CodeCase> checkCases()
{
    return {
        { "SmsOfAThousandCharactersGoes",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                m->msg = std::string(1000, 'a');
                t.legacy().sendmessagesUserName(m, nullptr, b.code());
            },
            { kOk }, true },
        { "SmsOfOneMoreIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                // One past the limit: 1000 characters go, 1001 give 25. The letters are ASCII, so
                // bytes and characters count the same.
                m->msg = std::string(1001, 'a');
                t.legacy().sendmessagesUserName(m, nullptr, b.code());
            },
            { no(25) }, false },
        { "NameOfFiftyLettersGoes",
            [](auto& t, const Blocks& b) {
                // The account on the server carries "#" and the key after the name, while the
                // record holds the bare name. The fifty therefore count the name alone. The result
                // of adding the account is dropped, as the second pass adds the same one again.
                const std::string name(50, 'n');
                (void)server().addUser({ name + "#" + kKey, kPassword, "n", "", "" });
                auto m = t.toPeer();
                m->to = name;
                t.legacy().sendmessages(m, nullptr, b.state());
            },
            { kOk }, true },
        { "NameOfFiftyOneLettersIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                m->to = std::string(51, 'n');
                t.legacy().sendmessages(m, nullptr, b.state());
            },
            { no(26) }, false },
        { "NameWithAnAtIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                // A full address has the form name#key@host, so an @ inside the name would blur
                // where the host begins.
                m->to = t.peer() + "@evil.test";
                t.legacy().sendmessages(m, nullptr, b.state());
            },
            { no(27) }, false },
        { "GroupIdWithAnAtIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toGroup();
                m->to = t.group() + "@evil.test";
                t.legacy().sendGroupMessage(m, nullptr, b.state());
            },
            { no(27) }, false },
        { "GroupIdWithASlashIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toGroup();
                m->to = "x/" + t.group();
                // Title and site are filled in so that the id is the only thing wrong; a card
                // lacking them is refused with 37 or 38.
                m->title = "T";
                m->website = "w";
                t.legacy().sendGroupCard(m, nullptr, b.state());
            },
            { no(27) }, false },
        { "BlindCopyWithABlankIsRefused",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                // The recipient is valid, so the 39 belongs to the blind copy list; a bad
                // recipient gives 26 or 27 in the rows above.
                m->bcc = nameList({ "a b" });
                t.legacy().sendmessages(m, nullptr, b.state());
            },
            { no(39) }, false },
        { "MissingRecord",
            [](auto& t, const Blocks& b) { t.legacy().sendmessages(nullptr, nullptr, b.state()); },
            { no(4) }, false },
        { "MissingPayload",
            [](auto& t, const Blocks& b) { t.legacy().sendImage(t.toPeer(), nullptr, b.state()); },
            { no(4) }, false },
        { "EmptyText",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                m->msg.clear();
                t.legacy().sendmessages(m, nullptr, b.state());
            },
            { no(5) }, false },
        { "EmptyGroupText",
            [](auto& t, const Blocks& b) {
                auto m = t.toGroup();
                // Empty text has its own code for each target: 3 for a group, 5 for a single user.
                m->msg.clear();
                t.legacy().sendGroupMessage(m, nullptr, b.state());
            },
            { no(3) }, false },
        { "CardWithoutTitleOrSiteReportsTheTitle",
            [](auto& t, const Blocks& b) { t.legacy().sendCard(t.toPeer(), nullptr, b.state()); },
            { no(37) }, false },
        { "CardWithoutSite",
            [](auto& t, const Blocks& b) {
                auto m = t.toPeer();
                // With the title present the missing site is reported as 38. The row above lacks
                // both and gets only 37, so the title is checked first.
                m->title = "T";
                t.legacy().sendCard(m, nullptr, b.state());
            },
            { no(38) }, false },
        { "LatitudeThatIsNoNumber",
            [](auto& t, const Blocks& b) {
                t.legacy().sendLocation(t.location(100, "abc"), nullptr, b.state());
            },
            { no(14) }, false },
        { "LatitudeOutOfRange",
            [](auto& t, const Blocks& b) {
                // Just above 90, the greatest latitude there is, and well formed as a number, so
                // this row tests the range and not the parsing.
                t.legacy().sendLocation(t.location(100, "90.9"), nullptr, b.state());
            },
            { no(14) }, false },
        { "MentionsWithAnEmptyName",
            [](auto& t, const Blocks& b) {
                auto m = t.toGroup();
                // One empty name refuses the whole list, even beside a good one.
                m->atUserNameList = nameList({ "a", "" });
                t.legacy().sendAtMessages(m, nullptr, b.state());
            },
            { no(3) }, false },
        { "MentionsThatAreNoList",
            [](auto& t, const Blocks& b) {
                t.legacy().sendAtMessages(t.toGroup(), nullptr, b.state());
            },
            { no(4) }, false },
        { "UploadWithoutAPath",
            [](auto& t, const Blocks& b) {
                t.legacy().uploadFilesPath(
                    std::nullopt, t.peer(), std::nullopt, {}, nullptr, b.success(), b.code());
            },
            { no(4) }, false },
        { "UploadOfAnEmptyFileToAUser",
            [](auto& t, const Blocks& b) {
                // The path is given, so this is not the 4 of the row above: an empty file has its
                // own code, 24.
                t.legacy().uploadFilesPath(
                    t.file("e.txt", 0), t.peer(), std::nullopt, {}, nullptr, b.success(), b.code());
            },
            { no(24) }, false },
    };
}

INSTANTIATE_TEST_SUITE_P(Checks, LegacyCodesTest, testing::ValuesIn(checkCases()),
    [](const auto& info) { return std::string(info.param.name); });

// For chat types 0 and 1 the code block hears 58 first and then the code the forward ends with, so
// these rows expect two outcomes in that order.
std::vector<CodeCase> forwardCases()
{
    return {
        { "ChatTypeTwo",
            [](auto& t, const Blocks& b) {
                // 0 stands for a user and 1 for a group; 2 is neither, and the call ends with a
                // lone 6 and no 58 before it.
                t.legacy().sendmessageChatType(2, t.peer(), t.forwardable(0), b.code());
            },
            { no(6) }, false },
        { "VideoWithoutANameToAUser",
            [](auto& t, const Blocks& b) {
                t.legacy().sendmessageChatType(0, t.peer(), t.forwardable(4), b.code());
            },
            { no(58), no(6) }, false },
        { "VideoWithoutANameToAGroup",
            [](auto& t, const Blocks& b) {
                // The same record sent to a user ends in 6 instead of 5, so the final code depends
                // on the target.
                t.legacy().sendmessageChatType(1, t.group(), t.forwardable(4), b.code());
            },
            { no(58), no(5) }, false },
        { "SmsKindToAGroup",
            [](auto& t, const Blocks& b) {
                t.legacy().sendmessageChatType(1, t.group(), t.forwardable(8), b.code());
            },
            { no(58), no(40) }, false },
        { "SmsKindToAUserIsDoneWhenHandedOver",
            [](auto& t, const Blocks& b) {
                t.legacy().sendmessageChatType(0, t.peer(), t.forwardable(8), b.code());
            },
            { no(58), kOk }, true },
        { "TextToAUserSettlesOnItsReceipt",
            [](auto& t, const Blocks& b) {
                t.legacy().sendmessageChatType(0, t.peer(), t.forwardable(0), b.code());
            },
            { no(58), kOk }, true },
        { "TextToANameOfFiftyOneLetters",
            [](auto& t, const Blocks& b) {
                // The name passed as an argument is the one checked, as the record's own recipient
                // is the valid peer. The 58 still comes first, so the length check follows it.
                t.legacy().sendmessageChatType(0, std::string(51, 'n'), t.forwardable(0), b.code());
            },
            { no(58), no(26) }, false },
    };
}

INSTANTIATE_TEST_SUITE_P(Forward, LegacyCodesTest, testing::ValuesIn(forwardCases()),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
