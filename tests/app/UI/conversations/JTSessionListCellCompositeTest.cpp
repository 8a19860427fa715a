/*
 * Checks how a group's row in the session list gets its avatar: members become contacts, contacts
 * become picture requests, and the answers become one image that is shown, saved as a file per
 * session id and recorded with two avatar times. The row tests drive that path by hand. Binding a
 * row starts the work, settle() lets queued work finish, requests then wait in `pending`, and
 * answerAll() supplies the pictures. A check placed before settle() therefore sees the row while
 * it is still loading, and one placed after answerAll() sees the end result.
 */
#include "app/UI/conversations/JTSessionListCell.h"

#include "tests/app/UI/conversations/JTSessionListCellTestSupport.h"

#include "app/UI/conversations/internal/SessionListCellComposite.h"
#include "app/common/JTSaveImage.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using rowtest::RowTest;

// Builds a contact with just the two fields these tests read. A time of 0 counts as no avatar
// time, which suits the collection test, where the id alone matters.
std::shared_ptr<JTContacter> person(const std::string& id, std::int64_t avatarTime = 0)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->avatarUpdateTime = avatarTime;
    return c;
}

// The collection rule ---------------------------------------------------------------------------

struct CollectCase {
    const char* name;
    std::vector<std::string> members;  // user names; "" a null member
    std::vector<std::string> entries;  // contact ids; "P" a placeholder
};

// Runs the collection rule without a row or a store: the lookup is passed in as a function, so a
// plain map can stand in for the contacts.
class CollectAvatarEntriesTest : public testing::TestWithParam<CollectCase> { };

TEST_P(CollectAvatarEntriesTest, FollowsTheCollectionRule)
{
    const CollectCase& c = GetParam();
    // Known: a, b, c, d, e; anyone else is not in the store.
    std::map<std::string, std::shared_ptr<JTContacter>> known;
    for (const char* id : { "a", "b", "c", "d", "e" })
        known[id] = person(id);
    RoomMemberList members;
    // An empty string becomes a null member, which is not the same as an unknown one: the null
    // yields a placeholder in its own position, while the unknown member yields no entry.
    for (const auto& m : c.members)
        members.push_back(m.empty() ? nullptr : std::make_shared<RoomMemberModel>(m, m));
    // Records the ids handed to the lookup, so the test can check how an id was derived as well as
    // what came back. Member "a_1" has to be looked up as "a".
    std::vector<std::string> looked;
    auto entries = sessionrow::collectAvatarEntries(members, [&](const std::string& id) {
        looked.push_back(id);
        auto it = known.find(id);
        return it == known.end() ? nullptr : it->second;
    });
    std::vector<std::string> got;
    for (const auto& e : entries)
        got.push_back(e ? e->contacterID : "P");
    EXPECT_EQ(got, c.entries);
    for (const auto& id : looked)
        EXPECT_EQ(id.find('_'), std::string::npos) << "looked up by the part before \"_\"";
}

// The expected lists follow from padding first: a list shorter than three starts with 3 minus its
// size placeholders, counted before unknown members drop out. So "a_1", "u_1" gives one
// placeholder plus "a", two entries in total, while ten members get no padding and may end with
// none. Collecting stops at three contacts, which is why "d" and "e" are absent. The case names
// become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, CollectAvatarEntriesTest,
    testing::Values(CollectCase { "Empty", {}, { "P", "P", "P" } },
        CollectCase { "OneKnown", { "a_1" }, { "P", "P", "a" } },
        CollectCase { "TwoKnown", { "a_1", "b_1" }, { "P", "a", "b" } },
        CollectCase { "KnownAndUnknown", { "a_1", "u_1" }, { "P", "a" } },
        CollectCase { "OneUnknown", { "u_1" }, { "P", "P" } },
        CollectCase { "NullMemberAppendsAPlaceholder", { "a_1", "" }, { "P", "a", "P" } },
        CollectCase { "FirstThreeKnownOfMany", { "u_1", "a_1", "v_1", "b_1", "c_1", "d_1", "e_1" },
            { "a", "b", "c" } },
        CollectCase { "TenWithTwoKnown",
            { "u1_1", "a_1", "u2_1", "u3_1", "u4_1", "b_1", "u5_1", "u6_1", "u7_1", "u8_1" },
            { "a", "b" } },
        CollectCase { "TenWithNoneKnown",
            { "u0_1", "u1_1", "u2_1", "u3_1", "u4_1", "u5_1", "u6_1", "u7_1", "u8_1", "u9_1" },
            {} },
        CollectCase { "UserNameWithoutUnderscore", { "a" }, { "P", "P", "a" } }),
    [](const auto& info) { return std::string(info.param.name); });

// The result is 0 when there is no contact to compare, so an empty list and a list of placeholders
// look the same to the caller.
TEST(SessionRowMaxAvatarTime, LargestOfTheContactsSkippingPlaceholders)
{
    EXPECT_EQ(JTSessionListCell::getMaxTimeStamp({}), 0);
    EXPECT_EQ(JTSessionListCell::getMaxTimeStamp({ nullptr, nullptr }), 0);
    EXPECT_EQ(JTSessionListCell::getMaxTimeStamp({ nullptr, person("a", 5), person("b", 9) }), 9);
    // The larger time comes first here and last in the line above, so returning simply the last
    // contact's time would fail. The value also exceeds 32 bits, so a narrower type on the way
    // would change it.
    EXPECT_EQ(JTSessionListCell::getMaxTimeStamp({ person("a", 1700000000123), person("b", 7) }),
        1700000000123);
}

// The composite of a row -----------------------------------------------------------------------

class RowCompositeTest : public RowTest {
protected:
    std::filesystem::path imCache() const
    {
        return *NSUtil::imCacheDir(conversationstest::kUser, conversationstest::kCorp);
    }
    // The session id serves twice, as the folder and as the file's base name: "room1" gives
    // room1/room1.jpg under the cache folder.
    std::filesystem::path compositeFile(const std::string& sid) const
    {
        return imCache() / sid / (sid + ".jpg");
    }
    // Stores a composite of `colour` for `sid` as the row would.
    void storeComposite(const std::string& sid, const ui::Color& colour)
    {
        ASSERT_TRUE(JTSaveImage::saveImage(rowtest::solid(colour, 80), sid));
    }
    // Settles first so that a write still queued by the row is counted. A null result means no
    // record exists for the id, which tests use to prove that nothing was written.
    std::shared_ptr<JTSessionInfo> stored(const std::string& sid)
    {
        settle();
        return store_->sessionWithID(sid);
    }
};

// Three entries, placeholders included, make the circles; fewer show the first picture alone. One
// known member alone is padded to three and gets circles, while a known and an unknown member
// leave two entries and get a single picture.
TEST_F(RowCompositeTest, MembersDecideWhatTheCompositeShows)
{
    struct Case {
        const char* name;
        std::vector<std::string> members;
        std::vector<std::string> asked;  // contact ids asked for a picture; "P" a placeholder
        bool composite;  // three circles (80 pixels) rather than the first picture
        std::int64_t times;  // both avatar times afterwards
    };
    // 10003 has no avatar time; 10005 500, 10006 900, 10007 700; 10004 is not known.
    for (const auto& c : std::vector<Case> {
             { "TwoKnownGetOnePlaceholder", { "10005_1001", "10006_1001" },
                 { "P", "10005", "10006" }, true, 900 },
             { "OneKnownGetsTwoPlaceholders", { "10007_1001" }, { "P", "P", "10007" }, true, 700 },
             { "KnownAndUnknownShowOnePicture", { "10005_1001", "10004_1001" }, { "P", "10005" },
                 false, 500 },
             { "UnknownShowsOnePlaceholder", { "10004_1001" }, { "P", "P" }, false, 0 },
             { "TenWithTwoKnownShowOnePicture",
                 { "10004_1001", "10006_1001", "2_1001", "3_1001", "4_1001", "10003_1001", "5_1001",
                     "6_1001", "7_1001", "8_1001" },
                 { "10006", "10003" }, false, 900 },
             { "ThreeKnownOfMany",
                 { "10004_1001", "10003_1001", "10005_1001", "10007_1001", "10006_1001" },
                 { "10003", "10005", "10007" }, true, 700 },
         }) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so requests left from the previous case would otherwise
        // show up in this case's list.
        pending.clear();
        std::string sid = std::string("room-") + c.name + "@conference.orbalt.test";
        auto g = group(sid, c.members);
        // Both times start at 5, a value no case expects, so each case proves a real write.
        // "UnknownShowsOnePlaceholder" must bring them down to 0. Being equal, they don't hold
        // back the drawing, since no file is stored yet.
        g->sessionAvatarImageTimeStamp = 5;
        g->sessionAvatarLatestUpdateTime = 5;
        auto cell = row(g);
        EXPECT_EQ(cell->avatarImageView()->image()->name(), "head_default")
            << "nothing stored yet: the default head while the composite loads";
        settle();
        std::vector<std::string> asked;
        for (const auto& p : pending)
            asked.push_back(p.contact ? p.contact->contacterID : "P");
        EXPECT_EQ(asked, c.asked);
        answerAll(red);
        auto shown = cell->avatarImageView()->image();
        ASSERT_TRUE(shown);
        if (c.composite) {
            EXPECT_EQ(shown->pixelWidth(), 80);
        } else {
            // Compares with the very image that was supplied, so a single picture must be passed
            // on as it is rather than drawn into a new one.
            EXPECT_EQ(shown, red);
        }
        // A lone picture is stored under the composite's path too, not just the three circles.
        EXPECT_TRUE(std::filesystem::exists(compositeFile(sid)));
        auto saved = stored(sid);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->sessionAvatarImageTimeStamp, c.times);
        EXPECT_EQ(saved->sessionAvatarLatestUpdateTime, c.times);
        // The session object held by the row must be updated along with the stored record;
        // otherwise the two would disagree the next time this object is bound.
        EXPECT_EQ(g->sessionAvatarImageTimeStamp, c.times);
    }
}

// Four members need no padding and none is known, so the entry list is empty and there is nothing
// to request. The times 1 and 2 ask for a redraw, which shows that the empty list, not the time
// check, is what stops it.
TEST_F(RowCompositeTest, NobodyKnownKeepsTheAvatarAndRecordsNothing)
{
    std::string sid = "room-strangers@conference.orbalt.test";
    storeComposite(sid, ui::Color::rgb(0, 200, 0));
    auto g = group(sid, { "1_1001", "2_1001", "3_1001", "4_1001" });
    g->sessionAvatarImageTimeStamp = 1;
    g->sessionAvatarLatestUpdateTime = 2;
    auto cell = row(g);
    settle();
    EXPECT_TRUE(pending.empty());
    auto shown = cell->avatarImageView()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 80) << "the stored picture stays";
    EXPECT_FALSE(stored(sid));
    EXPECT_EQ(g->sessionAvatarImageTimeStamp, 1);
    EXPECT_EQ(g->sessionAvatarLatestUpdateTime, 2);
}

// A whole file is kept unless the latest member time is strictly larger than the image's time: 900
// against 900 and 900 against 800 keep it, 100 against 300 redraws. After a redraw both times
// become 900, the largest avatar time of the three contacts, and not the 300 that triggered it.
TEST_F(RowCompositeTest, StoredCompositeRedrawnOnlyWhenAMemberIsNewer)
{
    struct Case {
        const char* name;
        std::int64_t imageTime, latestTime;
        bool redraw;
    };
    for (const auto& c : std::vector<Case> {
             { "EqualTimesKeepTheFile", 900, 900, false },
             { "OlderLatestKeepsTheFile", 900, 800, false },
             { "LargerLatestRedraws", 100, 300, true },
         }) {
        SCOPED_TRACE(c.name);
        for (bool reused : { false, true }) {
            SCOPED_TRACE(reused ? "reused" : "new");
            pending.clear();
            // Each pass has its own id, so a file or record from the "new" pass cannot be found by
            // the "reused" one.
            std::string sid = std::string("room-") + c.name + (reused ? "-r" : "-n");
            storeComposite(sid, ui::Color::rgb(0, 200, 0));
            auto g = group(sid, { "10005_1001", "10006_1001", "10007_1001" });
            g->sessionAvatarImageTimeStamp = c.imageTime;
            g->sessionAvatarLatestUpdateTime = c.latestTime;
            auto cell = row(reused ? single("10005_1001", "赵六") : g);
            // The first conversation's picture is answered before the row is reused, so the count
            // of requests below covers the group alone.
            if (reused) {
                settle();
                answerAll(blue);
                reuse(*cell, g);
            }
            auto shown = cell->avatarImageView()->image();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->pixelWidth(), 80);
            auto green = shown->pixelColor(40, 40);
            // Looked at before settle(), so the stored picture must come up during binding. The
            // tolerance leaves room for the colour shift of lossy JPEG storage.
            EXPECT_NEAR(green.green, 200.0 / 255, 0.05) << "the stored file is shown at once";
            settle();
            EXPECT_EQ(pending.size(), c.redraw ? 3u : 0u);
            answerAll(red);
            auto saved = stored(sid);
            if (!c.redraw) {
                EXPECT_FALSE(saved) << "nothing to record";
                continue;
            }
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->sessionAvatarImageTimeStamp, 900);
            EXPECT_EQ(saved->sessionAvatarLatestUpdateTime, 900);
            auto file = ui::Image::contentsOfFile(compositeFile(sid));
            ASSERT_TRUE(file);
            // Reads the file back instead of the shown image. The old file has a green of about
            // 0.78 (200 / 255), so a value below 0.5 means it was replaced.
            EXPECT_LT(file->pixelColor(40, 14).green, 0.5) << "the file holds the new composite";
        }
    }
}

// Both times are 900, which would keep a good file, so any request here comes from the state of
// the file alone.
TEST_F(RowCompositeTest, DamagedFileIsRedrawn)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
    };
    for (const auto& c :
        std::vector<Case> {
            { "CutShort",
                [](const std::filesystem::path& f) {
                    std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
                } },
            { "EndMarkerMissing",
                [](const std::filesystem::path& f) {
                    // A JPEG ends with the two-byte marker FF D9, so this cuts exactly the marker
                    // and leaves the picture data before it.
                    std::filesystem::resize_file(f, std::filesystem::file_size(f) - 2);
                } },
            { "LastRowsMissing",
                [](const std::filesystem::path& f) {
                    std::filesystem::resize_file(f, std::filesystem::file_size(f) - 40);
                } },
            { "Empty", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); } },
            { "NotAPicture",
                [](const std::filesystem::path& f) {
                    // The text ends with the bytes of a JPEG end marker, so looking at the file's
                    // last two bytes is not enough to accept it.
                    std::ofstream(f, std::ios::trunc) << "not a picture\xff\xd9";
                } },
            { "AFolderInItsPlace",
                [](const std::filesystem::path& f) {
                    std::filesystem::remove(f);
                    std::filesystem::create_directory(f);
                } },
        }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        std::string sid = std::string("room-") + c.name;
        storeComposite(sid, ui::Color::rgb(0, 200, 0));
        c.damage(compositeFile(sid));
        auto g = group(sid, { "10005_1001", "10006_1001", "10007_1001" });
        g->sessionAvatarImageTimeStamp = 900;
        g->sessionAvatarLatestUpdateTime = 900;
        auto cell = row(g);
        EXPECT_EQ(cell->avatarImageView()->image()->name(), "head_default");
        settle();
        EXPECT_EQ(pending.size(), 3u) << "equal times, but the file is not whole";
        answerAll(red);
        EXPECT_EQ(cell->avatarImageView()->image()->pixelWidth(), 80);
        // With a folder at the path there is no file to read back, so that case checks just the
        // shown picture.
        if (std::string(c.name) != "AFolderInItsPlace") {
            EXPECT_TRUE(ui::Image::contentsOfFile(compositeFile(sid)));
        }
    }
}

// Drawing continues for the group that started it even after its row has moved on. The result must
// go to that group's file and times, and must not touch the row or the conversation now shown
// there.
TEST_F(RowCompositeTest, RowReusedWhileItsCompositeLoads)
{
    std::string first = "room-first@conference.orbalt.test";
    std::string second = "room-second@conference.orbalt.test";
    storeComposite(second, ui::Color::rgb(0, 200, 0));
    auto g1 = group(first, { "10005_1001", "10006_1001", "10007_1001" });
    auto g2 = group(second, { "10005_1001", "10006_1001", "10007_1001" });
    g2->sessionAvatarImageTimeStamp = 900;
    g2->sessionAvatarLatestUpdateTime = 900;

    struct Case {
        const char* name;
        bool answerBeforeLookup;  // reuse before the contacts were read, or while pictures load
    };
    for (auto c : { Case { "WhileContactsAreRead", true }, Case { "WhilePicturesLoad", false } }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        // Removing the first group's folder and zeroing its times makes it draw again in the
        // second case; the file left by the first case would otherwise be kept.
        std::filesystem::remove_all(imCache() / first);
        g1->sessionAvatarImageTimeStamp = g1->sessionAvatarLatestUpdateTime = 0;
        auto cell = row(g1);
        if (!c.answerBeforeLookup)
            settle();
        reuse(*cell, g2);
        settle();
        // The second group has a whole file and equal times, so it adds no requests and the three
        // belong to the first.
        ASSERT_EQ(pending.size(), 3u) << "only the first group draws";
        answerAll(red);
        // The row shows the second group's stored picture, not the first's composite.
        EXPECT_EQ(cell->sessionInfo(), g2);
        EXPECT_NEAR(cell->avatarImageView()->image()->pixelColor(40, 40).green, 200.0 / 255, 0.05);
        EXPECT_EQ(cell->nameLabel()->text(), "项目组");
        // The first group's file lands under its own id, and its times go to it alone.
        EXPECT_TRUE(ui::Image::contentsOfFile(compositeFile(first)));
        auto fileOfSecond = ui::Image::contentsOfFile(compositeFile(second));
        ASSERT_TRUE(fileOfSecond);
        EXPECT_NEAR(fileOfSecond->pixelColor(40, 40).green, 200.0 / 255, 0.05);
        EXPECT_EQ(g1->sessionAvatarImageTimeStamp, 900);
        EXPECT_EQ(stored(first)->sessionAvatarLatestUpdateTime, 900);
        EXPECT_FALSE(stored(second)) << "the shown conversation was not written";
    }
}

// A group with no members makes the row ask for the room, and the answer supplies both name and
// members. An answer for a row that has moved on still updates the group's session, file and
// times, but not the row's label or picture.
TEST_F(RowCompositeTest, GroupFetchedForARowWithoutMembers)
{
    struct Case {
        const char* name;
        bool reuseBeforeAnswer;
        bool fail;
    };
    for (auto c : { Case { "NameAndCompositeArrive", false, false },
             Case { "ReusedRowKeepsItsOwnName", true, false },
             Case { "FailureKeepsTheDefaultHead", false, true } }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        rooms->calls.clear();
        std::string sid = std::string("room-fetch-") + c.name + "@conference.orbalt.test";
        auto g = group(sid, {}, "");
        g->sessionAvatarImageTimeStamp = 7;
        g->sessionAvatarLatestUpdateTime = 7;  // the fetch draws without the time check
        auto cell = row(g);
        EXPECT_EQ(cell->avatarImageView()->image()->name(), "head_default");
        // The room is requested during binding, before settle(), and just once. Clearing the calls
        // at the top of the loop makes index 0 this case's own request.
        ASSERT_EQ(rooms->calls.size(), 1u);
        EXPECT_EQ(rooms->calls[0].jid, sid);
        auto other = single("10005_1001", "赵六");
        if (c.reuseBeforeAnswer)
            reuse(*cell, other);
        if (c.fail) {
            rooms->calls[0].failure(NRIMError(19));
            settle();
            EXPECT_EQ(cell->avatarImageView()->image()->name(), "head_default");
            EXPECT_TRUE(pending.empty());
            EXPECT_FALSE(stored(sid));
            continue;
        }
        auto room = std::make_shared<RoomInfoModel>();
        room->roomJid = sid;
        room->roomName = "新群名";
        room->roomOwner = std::make_shared<RoomMemberModel>("10005_1001", "赵六");
        room->roomMemberList = { std::make_shared<RoomMemberModel>("10006_1001", "孙七"),
            std::make_shared<RoomMemberModel>("10007_1001", "周八") };
        rooms->calls[0].success(room);
        settle();
        EXPECT_EQ(cell->nameLabel()->text(), c.reuseBeforeAnswer ? "赵六" : "新群名");
        EXPECT_EQ(g->sessionName, "新群名");
        std::size_t groupRequests = 0;
        // 10005 is left out because it is both the room's owner and the contact of the reused row,
        // so a request for it would not tell which of the two asked. The members 10006 and 10007
        // remain, hence 2.
        for (const auto& p : pending)
            groupRequests += p.contact && p.contact->contacterID != "10005";
        EXPECT_EQ(groupRequests, 2u) << "the fetched members are drawn";
        answerAll(red);
        EXPECT_TRUE(std::filesystem::exists(compositeFile(sid)));
        auto saved = stored(sid);
        ASSERT_TRUE(saved);
        // 900 is the time of 10006, the largest among the fetched people.
        EXPECT_EQ(saved->sessionAvatarImageTimeStamp, 900);
        if (c.reuseBeforeAnswer) {
            EXPECT_EQ(cell->avatarImageView()->image(), red) << "the other contact's picture";
        } else {
            EXPECT_EQ(cell->avatarImageView()->image()->pixelWidth(), 80);
        }
    }
}

// An id becomes part of a path, so one that is not a plain folder name gets no path at all, and
// loading and saving refuse it as well. The row still draws its composite in memory, but with no
// file saved it records no times.
TEST_F(RowCompositeTest, PeerChosenSessionIDsNeverLeaveTheCacheFolder)
{
    struct Case {
        const char* name;
        std::string sid;
    };
    // Joining with an absolute right-hand side discards the left in std::filesystem, so an id such
    // as the last one would replace the cache folder rather than extend it. The "Nul" case passes
    // its length of 6 because a plain literal would end at the zero byte and become the ordinary
    // id "room".
    for (const auto& c : std::vector<Case> {
             { "ParentFolder", "../escaped" },
             { "DotDot", ".." },
             { "Dot", "." },
             { "Slash", "a/b" },
             { "Backslash", "a\\..\\b" },
             { "LeadingDot", ".hidden" },
             { "Nul", std::string("room\0x", 6) },
             { "Absolute", "/tmp/row-escape" },
         }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        EXPECT_FALSE(sessionrow::compositeFilePath(c.sid));
        EXPECT_FALSE(sessionrow::storedComposite(c.sid));
        EXPECT_FALSE(sessionrow::saveComposite(rowtest::solid(ui::Color::white(), 80), c.sid));
        auto g = group(c.sid, { "10005_1001", "10006_1001", "10007_1001" });
        auto cell = row(g);
        settle();
        answerAll(red);
        EXPECT_EQ(cell->avatarImageView()->image()->pixelWidth(), 80) << "shown, not stored";
        // Recording a time without a file would claim a picture that isn't there, so the times
        // stay at 0 after a refused save.
        EXPECT_EQ(g->sessionAvatarImageTimeStamp, 0);
        EXPECT_FALSE(stored(c.sid));
    }
    // Nothing was written beside or above IM_Cache.
    std::size_t files = 0;
    // Starts two levels above the cache folder, so a ".." in an id would be noticed. Only .jpg
    // files count, as other files may exist there.
    for (const auto& entry :
        std::filesystem::recursive_directory_iterator(imCache().parent_path().parent_path()))
        files += entry.is_regular_file() && entry.path().extension() == ".jpg";
    EXPECT_EQ(files, 0u);
    EXPECT_FALSE(std::filesystem::exists("/tmp/row-escape/row-escape.jpg"));

    // Ordinary room addresses with "@" and "." are fine.
    auto path = sessionrow::compositeFilePath("room1@conference.orbalt.test");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, compositeFile("room1@conference.orbalt.test"));
}

}  // namespace
