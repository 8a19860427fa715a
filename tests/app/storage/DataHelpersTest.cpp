// File types, inflating, JSON text, conversation ids, call stacks, network state and folders.
#include "app/storage/DataHelpers.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/NetworkState.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <string>

namespace {

using foundation::Data;
using foundation::Value;

TEST(DataHelpersTest, FileTypeCodesByExactCaseOfTheExtension)
{
    struct Case {
        const char* name;
        std::uint32_t code;
    };
    // The lookup knows particular spellings, not any mix of case: XLS gives 3 but Xls gives 0. A
    // name without a dot is itself taken as the extension, so "pdf" gives 1 and "noextension" 0;
    // with several dots the last part counts, so "a.tar.zip" gives 6. Zero stands for whatever is
    // not known, jpeg included.
    for (const Case& c : std::vector<Case> { { "a.pdf", 1 }, { "a.txt", 2 }, { "a.XLS", 3 },
             { "a.Xls", 0 }, { "a.xlsx", 3 }, { "b.ppt", 4 }, { "b.PPTX", 4 }, { "c.doc", 5 },
             { "c.docx", 5 }, { "d.zip", 6 }, { "d.rar", 7 }, { "e.png", 8 }, { "e.jpg", 9 },
             { "e.jpeg", 0 }, { "f.mp3", 10 }, { "f.mp4", 11 }, { "f.3gp", 12 }, { "f.mov", 13 },
             { "f.wma", 14 }, { "v.wav", 15 }, { "v.amr", 16 }, { "v.AMR", 16 }, { "g.rm", 17 },
             { "g.rmvb", 18 }, { "g.avi", 19 }, { "g.mpg", 20 }, { "g.mpeg", 21 },
             { "noextension", 0 }, { "pdf", 1 }, { "a.tar.zip", 6 }, { "", 0 }, { "a.", 0 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSUtil::getFileTypeWithFileName(c.name), c.code);
    }
}

// Packs the text for the inflate tests. By zlib's convention windowBits also picks the wrapper: 15
// writes a zlib header and trailer, 15 + 16 gzip ones.
Data deflateWith(const std::string& text, int windowBits)
{
    z_stream s {};
    EXPECT_EQ(
        deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    // A single call with Z_FINISH reaches Z_STREAM_END only if the whole result fits, so the
    // buffer starts at zlib's upper bound plus some spare and is cut to total_out afterwards.
    Data out(deflateBound(&s, text.size()) + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(DataHelpersTest, InflatesGzipAndZlibAndRefusesDamage)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "{\"name\":\"李雷\",\"i\":" + std::to_string(i) + "}";
    Data expected(text.begin(), text.end());
    for (int windowBits : { 15, 15 + 16 }) {  // zlib, gzip
        SCOPED_TRACE(windowBits);
        Data packed = deflateWith(text, windowBits);
        EXPECT_EQ(NSUtil::uncompressZippedData(packed), expected);

        // Half a stream lacks its end and its checksum, so the answer must be empty rather than
        // the part that could be inflated.
        Data cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
        EXPECT_FALSE(NSUtil::uncompressZippedData(cut).has_value());
        Data damaged = packed;
        // Inverting two bytes in the middle leaves the header whole, so the damage can show only
        // while inflating or at the checksum.
        damaged[packed.size() / 2] ^= 0xff;
        damaged[packed.size() / 2 + 1] ^= 0xff;
        EXPECT_FALSE(NSUtil::uncompressZippedData(damaged).has_value());
    }
    // Empty input is no error and gives empty data, while bytes without a valid header give no
    // value at all.
    EXPECT_EQ(NSUtil::uncompressZippedData(Data {}), Data {});
    EXPECT_FALSE(NSUtil::uncompressZippedData(Data { 'n', 'o', 't', ' ', 'z' }).has_value());
}

TEST(DataHelpersTest, InflatingStopsAtTheCap)
{
    // A small stream that expands a thousandfold: past the cap the answer is empty.
    std::string zeros(1 << 20, '\0');
    Data bomb = deflateWith(zeros, 15 + 16);
    ASSERT_LT(bomb.size(), 4096u);
    // The cap is inclusive: 1,048,576 zero bytes fail with a cap of 1,048,575 and pass with a cap
    // of exactly their size.
    EXPECT_FALSE(NSUtil::uncompressZippedData(bomb, (1 << 20) - 1).has_value());
    auto exact = NSUtil::uncompressZippedData(bomb, 1 << 20);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), 1u << 20);
}

TEST(DataHelpersTest, JsonTextIsCompact)
{
    foundation::Dictionary d { { "a", 1 }, { "b", foundation::Array { "x", Value::null() } } };
    EXPECT_EQ(NSUtil::jsonStrConvertFromObject(Value(d)), R"({"a":1,"b":["x",null]})");
    // Raw bytes have no JSON form, so the conversion gives no text instead of a substitute.
    EXPECT_FALSE(NSUtil::jsonStrConvertFromObject(Value(Data { 1 })).has_value());
}

// The shape of MessageModel's fields that decide the conversation.
struct Message {
    std::int64_t chatType;
    std::int64_t fileType;
    std::string from;
    std::string to;
};
static_assert(JTMessageFields<Message>);
static_assert(!JTMessageFields<std::string>);

TEST(DataHelpersTest, SessionIdOfAMessage)
{
    struct Case {
        const char* name;
        Message message;
        std::optional<std::string> session;
    };
    const std::string me = "100_7";
    for (const Case& c :
        std::vector<Case> { { "SentOneToOne", Message { 0, 0, me, "200_7" }, "200_7" },
            { "ReceivedOneToOne", Message { 0, 0, "200_7", me }, "200_7" },
            { "ReceivedWithoutSender", Message { 0, 0, "", me }, me },
            { "Notice", Message { 3, 0, "sys", me }, "sys" },
            { "GroupSent", Message { 1, 0, me, "room1" }, "room1" },
            { "GroupToMe", Message { 1, 0, "room1", me }, "room1" },
            { "GroupFileType7", Message { 1, 7, "room2", "other" }, "room2" },
            { "OtherChatType", Message { 2, 0, "a", "b" }, std::nullopt } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSUtil::getSessionIDFromMessageModel(c.message, me), c.session);
    }

    struct Provider : JTCurrentUserProvider {
        std::string userID() const override { return "100"; }
        std::string corpID() const override { return "7"; }
    };
    JTCurrentUserProvider::install(std::make_shared<Provider>());
    // Without the second argument the own id has to come from the installed provider, whose parts
    // 100 and 7 correspond to 100_7.
    EXPECT_EQ(NSUtil::getSessionIDFromMessageModel(Message { 0, 0, "200_7", me }), "200_7");
    testsupport::TempHome home;
    EXPECT_EQ(
        NSUtil::dbPath(), (foundation::AppHome::caches() / "orbalt/100/7/UserCache.db").string());
    // The provider is shared by the process, so it is taken out again. With no user there is no
    // database path, and the answer is an empty optional rather than a path with blank parts.
    JTCurrentUserProvider::install(nullptr);
    EXPECT_FALSE(NSUtil::dbPath().has_value());
}

// Kept out of line so that it has a stack frame of its own; the comparisons of the first frames
// below depend on it.
__attribute__((noinline)) std::vector<std::string> stackFromHere(std::size_t n)
{
    return NSUtil::callStackWithCount(n);
}

TEST(DataHelpersTest, CallStackStartsAtTheCaller)
{
    // Symbols need not be readable here; return addresses compare frame by frame.
    auto four = stackFromHere(4);
    auto all = stackFromHere(0);
    ASSERT_EQ(four.size(), 4u);
    ASSERT_GT(all.size(), 4u);
    EXPECT_EQ(four[0], all[0]);  // both start in stackFromHere, at the same call
    // Called from two places of this test: the frames part within the four.
    EXPECT_NE(four, std::vector<std::string>(all.begin(), all.begin() + 4));
    // Exactly as many frames as asked for: all of them, the helper's own frame included.
    auto whole = stackFromHere(all.size() + 1);
    // A count of zero gives the stack from the caller outwards. Asking for one frame more than
    // that starts the list one frame earlier, in the helper itself, so index 1 here matches index
    // 0 there.
    ASSERT_EQ(whole.size(), all.size() + 1);
    EXPECT_EQ(whole[1], all[0]);
}

TEST(DataHelpersTest, NetworkStateFollowsReachability)
{
    struct Case {
        foundation::NetworkStatus status;
        bool exists;
        std::int32_t type;
    };
    for (const Case& c : std::vector<Case> {
             { foundation::NetworkStatus::NotReachable, false, NSUtil::kNetworkTypeNone },
             { foundation::NetworkStatus::ReachableViaWWAN, true, NSUtil::kNetworkTypeMobile },
             { foundation::NetworkStatus::ReachableViaWiFi, true, NSUtil::kNetworkTypeWiFi } }) {
        SCOPED_TRACE(static_cast<int>(c.status));
        foundation::Reachability::setStatusOverride(c.status);
        EXPECT_EQ(NSUtil::networkExist(), c.exists);
        EXPECT_EQ(NSUtil::hasNetwork(), c.exists);
        EXPECT_EQ(NSUtil::networkType(), c.type);
    }
    // The override outlives the test unless it is cleared, and later tests would run with the last
    // status of the table.
    foundation::Reachability::setStatusOverride(std::nullopt);
}

TEST(UserFoldersTest, FolderLayout)
{
    testsupport::TempHome home;
    std::string docs = foundation::AppHome::documents().string();
    EXPECT_EQ(NSUtil::cacheDir4User("100", "7"),
        (foundation::AppHome::caches() / "orbalt/100/7").string());
    EXPECT_EQ(NSUtil::userDocumentsDir("100", "7"), docs + "/usersCache/100/7");
    EXPECT_EQ(NSUtil::imCacheDir("100", "7"), docs + "/usersCache/100/7/IM_Cache");
    EXPECT_EQ(NSUtil::contactsCacheDir("100", "7"), docs + "/usersCache/100/7/ContactsCache");
    EXPECT_EQ(NSUtil::mailCacheDir("100", "7"), docs + "/usersCache/100/7/MailCore2Cache");
    EXPECT_EQ(NSUtil::cloudDiscCacheDir("100", "7"), docs + "/cloudDiscCache/100/7");
    EXPECT_EQ(NSUtil::messageFileRelativePath("100", "7", "s1", "a.jpg"),
        "/usersCache/100/7/IM_Cache/s1/a.jpg");
    EXPECT_EQ(NSUtil::messageFileFullPath("100", "7", "s1", "a.jpg"),
        docs + "/usersCache/100/7/IM_Cache/s1/a.jpg");
    // Asking for a path creates nothing. The folder appears only with createFolderIfMissing, which
    // also has to make the parents, here usersCache/100/7 above IM_Cache.
    EXPECT_FALSE(std::filesystem::exists(*NSUtil::cacheDir4User("100", "7")));
    NSUtil::createFolderIfMissing(*NSUtil::imCacheDir("100", "7"));
    EXPECT_TRUE(std::filesystem::is_directory(*NSUtil::imCacheDir("100", "7")));
    NSUtil::createFolderIfMissing(*NSUtil::imCacheDir("100", "7"));  // existing: no harm

    // The name is cut at the @, so server and resource both go; without one it comes back
    // unchanged.
    EXPECT_EQ(NSUtil::deleteOpenFireName("100_7@im.example/res"), "100_7");
    EXPECT_EQ(NSUtil::deleteOpenFireName("plain"), "plain");
}

// A stored name ends in the extension the screen chose the file's viewer by, so the desktop
// reads the same type from it.
TEST(UserFoldersTest, StoredNamesAreSafeAndKeepTheViewersExtension)
{
    struct Case {
        const char* label;
        std::string prefix;
        std::string name;
        std::size_t maxBytes;
        // No value when nothing usable is left, as for "", "." and ".." without a prefix. With the
        // prefix "1-" the name ".." becomes "1-..", an ordinary component.
        std::optional<std::string> stored;
    };
    const std::string longStem(300, 'a');
    std::string chinese;
    for (int i = 0; i < 40; ++i)
        chinese += "文";
    // The byte limit covers prefix, stem and extension together, and the stem gives way: 255 - 4
    // for .doc leaves 251 letters, and 100 - 2 for "4-" - 5 for .xlsx leaves 93. A bare "zip"
    // would lose its meaning as an extension behind a prefix, so it is repeated: "9-zip.zip".
    const Case cases[] = {
        { "Plain", "", "report.docx", 255, "report.docx" },
        { "Prefixed", "2-", "报告.docx", 100, "2-报告.docx" },
        { "ANameThatIsAnExtensionKeepsIt", "9-", "zip", 100, "9-zip.zip" },
        { "UpperCaseExtensionToo", "2-", "DOC", 100, "2-DOC.DOC" },
        { "ANameThatIsNoExtensionGetsNone", "3-", "README", 100, "3-README" },
        { "ControlCharacter", "", "x\x01.doc", 255, "x_.doc" },
        { "LineBreak", "", "a\nb.txt", 255, "a_b.txt" },
        { "C1Control", "", "a\u0085b.txt", 255, "a_b.txt" },
        { "Delete", "", "a\x7f.txt", 255, "a_.txt" },
        { "Separators", "", "a/b\\c.pdf", 255, "a_b_c.pdf" },
        { "Nul", "", std::string("a\0b.doc", 7), 255, "a_b.doc" },
        { "LongNameIsCutBeforeItsExtension", "", longStem + ".doc", 255,
            std::string(251, 'a') + ".doc" },
        { "LongNameWithAPrefix", "4-", longStem + ".xlsx", 100,
            "4-" + std::string(93, 'a') + ".xlsx" },
        { "CutOnACharacter", "", chinese + ".doc", 100,
            [&] {
                // Each of these characters takes three bytes in UTF-8: 100 - 4 for .doc leaves 96
                // bytes, which is 32 characters. The limit counts bytes, but the cut must not
                // split a character.
                std::string s;
                for (int i = 0; i < 32; ++i)
                    s += "文";
                return s + ".doc";
            }() },
        { "LongExtensionIsPartOfTheName", "", "a." + longStem, 100, "a." + std::string(98, 'a') },
        { "TrailingDotStays", "", "report.", 255, "report." },
        { "WalkingOutStaysOneComponent", "", "../../x", 255, ".._.._x" },
        { "Empty", "", "", 255, std::nullopt },
        { "Dot", "", ".", 255, std::nullopt },
        { "DotDot", "", "..", 255, std::nullopt },
        { "DotDotWithAPrefix", "1-", "..", 100, "1-.." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto stored = NSUtil::storedFileName(c.prefix, c.name, c.maxBytes);
        EXPECT_EQ(stored, c.stored);
        if (stored) {
            // Held against every stored name beside the exact text, so a row added with a wrong
            // expectation still has to respect the limit and be a single path component.
            EXPECT_LE(stored->size(), c.maxBytes);
            EXPECT_TRUE(NSUtil::isSafePathComponent(*stored));
        }
    }
}

}  // namespace
