/*
 * Checks the text rules of the messaging code: how a name, the app key and the domain join into an
 * address and come apart again, how dates print and parse, what JSON a history request writes, how
 * upload answers are read and how paths are sorted by suffix. The tests built on ImFixture rely on
 * its state, which shows in the expected texts as user alice_c1, key #k1, domain orbalt.test and a
 * clock that starts at 2026-01-01 00:00 UTC. The domain, user name, time zone and locale are
 * shared state that some tests change through static calls.
 */
#include "app/EIM_XMPP/ImAddress.h"

#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/Model/FileInfo.h"
#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "platform/foundation/Json.h"
#include "tests/app/EIM_XMPP/ImTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using imtest::ImFixture;

class ImAddressTest : public ImFixture { };

TEST_F(ImAddressTest, AddressForms)
{
    struct {
        std::string actual;
        const char* expected;
    } cases[] = {
        { ImAddress::userNameFor("1001", "c7"), "1001_c7" },
        { ImAddress::node("bob", "#k1"), "bob#k1" },
        { ImAddress::fullUserAddress("bob"), "bob#k1@orbalt.test/Smack" },
        { ImAddress::fullUserAddress("bob", "#k2"), "bob#k2@orbalt.test/Smack" },
        { ImAddress::bareUserAddress("bob"), "bob#k1@orbalt.test" },
        { ImAddress::groupAddress("g1"), "g1#k1@group.orbalt.test" },
        { ImAddress::groupService(), "group.orbalt.test" },
        { ImAddress::searchService(), "search.orbalt.test" },
        { ImAddress::pushSilenceService(), "silentpush1@pushsilence.orbalt.test" },
        { ImAddress::fullUserAddress(""), "(null)#k1@orbalt.test/Smack" },
        { ImAddress::userPartBeforeHash("bob#k1@orbalt.test/Smack"), "bob" },
        { ImAddress::userPartBeforeHash("bob@orbalt.test"), "bob@orbalt.test" },
        // The key-aware cut keeps a "#" that is part of the name.
        { ImAddress::userPartBeforeAppkey("a#b#k1@orbalt.test"), "a#b" },
        { ImAddress::userPartBeforeAppkey("a#b#k1@orbalt.test", "#k2"), "a#b#k1@orbalt.test" },
        { ImAddress::bare("bob#k1@orbalt.test/Smack/x"), "bob#k1@orbalt.test" },
        { ImAddress::lastPieceAfterHost("bob#k1@orbalt.test/Phone", "@orbalt.test"), "Phone" },
        { ImAddress::lastPieceAfterHost("bob#k1@other/Phone", "@orbalt.test"),
            "bob#k1@other/Phone" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST_F(ImAddressTest, DomainIsTheOneLearnedAtConnect)
{
    // Addresses take the domain held at the time of the call, so the new one shows in the next
    // group address with no other step.
    ImAddress::setDomain("im.example");
    EXPECT_EQ(ImAddress::domain(), "im.example");
    EXPECT_EQ(ImAddress::groupAddress("g1"), "g1#k1@group.im.example");
    ImAddress::setDomain("");
    EXPECT_EQ(ImAddress::groupService(), "group.(null)");
}

TEST_F(ImAddressTest, SplitHelpers)
{
    EXPECT_EQ(StringSplit::splitString("bob#k1@d", "#", 0), "bob");
    EXPECT_EQ(StringSplit::splitString("bob#k1@d", "#", 1), "k1@d");
    // An index past the last piece and a negative one both give an empty string, so a caller can't
    // tell them from a piece that is empty.
    EXPECT_EQ(StringSplit::splitString("bob", "#", 1), "");
    EXPECT_EQ(StringSplit::splitString("bob", "#", -1), "");
    // The height is the third piece between underscores, cut at "|" when there is one:
    // "img_640_480|rest" gives 480.
    EXPECT_EQ(StringSplit::splitStringGetImageHeight("img_640_480|rest"), "480");
    EXPECT_EQ(StringSplit::splitStringGetImageHeight("img_640_480"), "480");
    EXPECT_EQ(FilePath::deleteOpenFireName("bob#k1"), "bob#k1");
    EXPECT_EQ(FilePath::deleteOpenFireName("bob#k1@d"), "bob#k1");
    EXPECT_EQ(FilePath::getFromWithRoomMessageFrom("g@d/bob B"), "bob B");
    // No "/" means no member part, and that is reported as nullopt instead of an empty name.
    EXPECT_EQ(FilePath::getFromWithRoomMessageFrom("g@d"), std::nullopt);
}

TEST_F(ImAddressTest, DateTextsUseCalendarYear)
{
    // The premise: on this day the week-based year is already the next one.
    foundation::Date newYearsEve { 1798675200.0 };
    // Stops the test if the two years agree, because the next check could then not tell a calendar
    // year from a week-based one.
    ASSERT_EQ(foundation::formatDate(newYearsEve, "YYYY"), "2027");
    // 1798675200 is midnight UTC on that day; the fixture's zone is eight hours ahead, hence
    // 08:00.
    EXPECT_EQ(DateText::stringWithFormatter(newYearsEve), "2026-12-31 08:00:00");
    EXPECT_EQ(DateText::nowDateStringWithFormatter(), "2026-01-01 08:00:00");
    // Thirteen digits are milliseconds: the 999 at the end falls away and leaves 1798675200
    // seconds.
    EXPECT_EQ(
        DateText::nowDateStringWithFormatter(std::nullopt, "1798675200999"), "2026-12-31 08:00:00");
    // Five digits are too short for a time and the clock's present is used; read as seconds, 17986
    // would print 1970.
    EXPECT_EQ(DateText::nowDateStringWithFormatter("yyyy", "17986"), "2026");
    EXPECT_EQ(FilePath::secondWithTimeAndFormat("2026-12-31 08:00:00"), "1798675200");
    EXPECT_EQ(FilePath::secondWithTimeAndFormat("nonsense"), std::nullopt);
    // 1798711200 is 10:00 UTC, thus 18:00 in this zone. The default pattern here counts hours to
    // twelve, so the text says 06.
    EXPECT_EQ(FilePath::timeWithSecondAndFormat("1798711200000"), "2026-12-31 06:00:00");
    clock_->runFor(3600.5);
    // The clock stands at 1767229200.5, and the half second rounds up.
    EXPECT_EQ(DateText::nowSeconds(), 1767229201);
}

// Each text must equal what foundation::formatDate gives under the same settings. The last row
// repeats the first, so a formatter kept from an earlier row is also caught when the settings come
// back.
TEST_F(ImAddressTest, CachedFormatterFollowsZoneLocaleAndPattern)
{
    // Two dates share a second and differ in the fraction, which the "SSS" pattern must show; the
    // last lies 400 days before 1970, so its seconds are negative.
    const foundation::Date dates[]
        = { { 0.0 }, { 1798675200.0 }, { 1767229200.5 }, { 1767229200.25 }, { -86400.0 * 400 } };
    struct {
        const char* zone;
        const char* locale;
        const char* pattern;
    } settings[] = {
        { "Asia/Shanghai", "en_US", "yyyy-MM-dd HH:mm:ss" },
        { "America/New_York", "en_US", "yyyy-MM-dd HH:mm:ss" },
        { "UTC", "zh_CN", "yyyy-MM-dd HH:mm:ss" },
        { "UTC", "th_TH", "yyyy-MM-dd HH:mm:ss" },
        { "Asia/Tokyo", "en_US", "yyyy/M/d a h:mm" },
        { "Asia/Tokyo", "en_US", "HH:mm:ss.SSS" },
        { "Asia/Shanghai", "en_US", "yyyy-MM-dd HH:mm:ss" },
    };
    for (const auto& s : settings) {
        ASSERT_TRUE(foundation::TimeZone::setCurrent(s.zone));
        foundation::Locale::setCurrent(s.locale);
        for (foundation::Date d : dates) {
            SCOPED_TRACE(std::string(s.zone) + " " + s.locale + " " + s.pattern + " "
                + std::to_string(d.secondsSince1970));
            EXPECT_EQ(
                DateText::stringWithFormatter(d, s.pattern), foundation::formatDate(d, s.pattern));
        }
    }
}

TEST_F(ImAddressTest, HistoryRequestJson)
{
    // Empty begin and end texts are left out of the JSON, and the final true becomes direction 1.
    HistoryMessageRequestModel one("bob_c1", "", "", 100, true);
    auto json = one.getModelJson();
    ASSERT_TRUE(json);
    EXPECT_EQ(foundation::Json::write(*json).value_or(""),
        R"({"from":"alice_c1#k1","to":"bob_c1#k1","limit":100,"direction":1,)"
        R"("includebegin":1})");

    auto page = HistoryMessageRequestModel::initWithGourpName("g1", "B", "E", 20, false);
    // The factory takes no argument for this flag, so it is set on the finished model; left alone
    // it is written as 1.
    page.includebegin = false;
    EXPECT_TRUE(page.isRequestGroupMessages());
    json = page.getModelJson();
    ASSERT_TRUE(json);
    EXPECT_EQ(foundation::Json::write(*json).value_or(""),
        R"({"from":"alice_c1#k1","group":"g1#k1","begin":"B","end":"E","limit":20,)"
        R"("direction":0,"includebegin":0})");
}

// The key is added to names when the JSON is built, so an empty peer would become "#k1" and look
// filled. The checks must therefore see the name before the key.
TEST_F(ImAddressTest, HistoryRequestErrorsLookAtTheBareNames)
{
    struct {
        const char* name;
        HistoryMessageRequestModel request;
        std::int32_t code;
    } cases[] = {
        { "LimitZero", HistoryMessageRequestModel("bob_c1", "", "", 0, true), 12 },
        { "EmptyPeer", HistoryMessageRequestModel("", "", "", 10, true), 10 },
        { "EmptyGroup", HistoryMessageRequestModel::initWithGourpName("", "", "", 10, true), 9 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.request.getModelJson());
        EXPECT_EQ(c.request.getJsonErrorCode(), c.code);
        EXPECT_EQ(c.request.getJsonNRIMError().code(), c.code);
    }
    // The name lives in a shared instance and supplies "from", so it is cleared after the rows
    // above have run.
    NRIMPersonal::shareInstance()->userName.clear();
    HistoryMessageRequestModel noSelf("bob_c1", "", "", 10, true);
    EXPECT_FALSE(noSelf.getModelJson());
    EXPECT_EQ(noSelf.getJsonNRIMError().detailDescription(), "获取本地自己的用户名失败");
}

TEST_F(ImAddressTest, UploadAnswers)
{
    // The size exceeds 32 bits and the duration is a floating-point number; both must come out as
    // plain whole digits, "1234567890123" and "3". The second size, 4.0e12, must not keep its
    // exponent.
    auto answer = foundation::Json::parse(
        R"({"original_link":"o","middle_link":"m","small_link":"s","measure":"640*480",)"
        R"("fileName":"f.png","size":1234567890123,"duration":3.0})");
    auto image = ImageModel::pareImgeByDic(answer);
    EXPECT_EQ(image->original_link + image->middle_link + image->small_link, "oms");
    EXPECT_EQ(image->imgeName, "f.png");
    EXPECT_EQ(image->measure, "640*480");
    auto video = ChatVideoModel::pareVideoByDic(answer);
    EXPECT_EQ(video->videoLenth, "1234567890123");
    EXPECT_EQ(video->videoPlyaTime, "3");
    EXPECT_EQ(video->videoImageLink, "m");
    auto file = FileModel::filePareByDic(foundation::Json::parse(R"({"size":4.0e12})"));
    EXPECT_EQ(file->size, "4000000000000");
    auto voice = VoiceModel::pareByDic(foundation::Json::parse(R"({"original_link":"v"})"));
    // A missing field gives an empty string, not "0".
    EXPECT_EQ(voice->duration, "");
    EXPECT_EQ(voice->link, "v");
}

// The suffix is compared without regard to case. The GIF check also accepts JPEG, while the image
// check refuses GIF, so the two are not nested.
TEST(FileInfoTest, KindsBySuffix)
{
    struct {
        const char* path;
        bool (*check)(std::string_view);
        bool match;
    } cases[] = {
        { "/a/b.GIF", FileInfo::isMatchTypeOfGifImageFile, true },
        { "/a/b.JPEG", FileInfo::isMatchTypeOfGifImageFile, true },
        { "/a/b.webp", FileInfo::isMatchTypeOfGifImageFile, false },
        { "/a/b.gif", FileInfo::isMatchTypeOfImageFile, false },
        { "/a/b.png", FileInfo::isMatchTypeOfImageFile, true },
        { "/a/b.amr", FileInfo::isMatchTypeOfVoiceFile, true },
        { "/a/b.3gp", FileInfo::isMatchTypeOfVideoFile, true },
        { "/a/b.docx", FileInfo::isMatchTypeOfAllFile, true },
        { "/a/b.vcf", FileInfo::isMatchTypeOfAllFile, true },
        { "/a/b.zip", FileInfo::isMatchTypeOfAllFile, false },
        { "/a/b.pdf", FileInfo::isMatchTypeOfAllFile, false },
        { "/a.d/noext", FileInfo::isMatchTypeOfAllFile, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.check(c.path), c.match);
    }
    // The dot belongs to the folder, so the suffix is empty and matches the empty entry in the
    // list.
    EXPECT_TRUE(FileInfo::isMatchTypeOfFile("/a.d/noext", { "" }));
}

// A missing file and a folder both answer -1, which keeps them apart from an empty file's 0.
TEST(FileInfoTest, SizeOfMissingAndEmptyFiles)
{
    auto dir = std::filesystem::temp_directory_path() / ("imdata-" + RandomId());
    std::filesystem::create_directories(dir);
    auto empty = dir / "empty.txt";
    std::ofstream(empty).close();
    auto some = dir / "some.bin";
    // The unnamed stream closes at the end of this statement, so the five bytes are on disk before
    // the size is asked for.
    std::ofstream(some) << "12345";
    EXPECT_EQ(FileInfo::fileSizeAtPath((dir / "missing").string()), -1);
    EXPECT_EQ(FileInfo::fileSizeAtPath(empty.string()), 0);
    EXPECT_EQ(FileInfo::fileSizeAtPath(some.string()), 5);
    EXPECT_EQ(FileInfo::fileSizeAtPath(dir.string()), -1);
    std::filesystem::remove_all(dir);
}

}  // namespace
