/*
 * Checks the two emoticon tables: a dictionary from key to picture name, and an array giving the
 * order. One test reads the shipped files and checks them against each other and against the
 * images. The others point Resources at a folder of their own and write small plists there. Loaded
 * tables are kept for the process, so reset must run whenever a test needs the files read afresh.
 */
#include "app/Categories/NSUtilEmotion.h"

#include "platform/foundation/Resources.h"
#include "platform/foundation/TextUnits.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The pads lay out this many emoticons: six full pages of twenty and a last page of six.
constexpr std::size_t kEmoticonCount = 126;

class NSUtilEmotionTest : public ::testing::Test {
protected:
    void SetUp() override { NSUtilEmotionTestApi::reset(); }
    void TearDown() override
    {
        // Without this, tables read from the test's own folder would be kept for whatever runs
        // next.
        NSUtilEmotionTestApi::reset();
        foundation::Resources::setDirectory({});
        // The path is empty when the test never called useOwnResources, and there is then nothing
        // to delete.
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    // A resources folder of the test's own.
    std::filesystem::path useOwnResources()
    {
        // The process id and the test name keep runs at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path()
            / ("emotion-test-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        foundation::Resources::setDirectory(dir_);
        return dir_;
    }
    void write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a loader opens it.
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << text;
    }

    // Empty until useOwnResources sets it; write must come after that call.
    std::filesystem::path dir_;
};

// "[" + one to four characters of U+4E00..U+9FA5 + "]", the form the chat input recognises.
bool isEmoticonKey(const std::string& key)
{
    // Characters in the accepted range take one UTF-16 unit each, so units can be counted as
    // characters. "[微笑]" has 4 units, within 3 to 6 with the brackets, and the loop checks units 1
    // and 2.
    std::u16string chars = foundation::utf8ToUtf16(key);
    if (chars.size() < 3 || chars.size() > 6 || chars.front() != u'[' || chars.back() != u']')
        return false;
    for (std::size_t i = 1; i + 1 < chars.size(); ++i) {
        if (chars[i] < 0x4E00 || chars[i] > 0x9FA5)
            return false;
    }
    return true;
}

TEST_F(NSUtilEmotionTest, ShippedTablesNameEveryKeyAndPicture)
{
    foundation::Value dic = NSUtil::loadEmotionDic();
    foundation::Value order = NSUtil::loadEmotionArray();
    ASSERT_TRUE(dic.isDictionary());
    ASSERT_TRUE(order.isArray());
    EXPECT_EQ(dic.count(), kEmoticonCount);
    ASSERT_EQ(order.count(), kEmoticonCount);
    EXPECT_EQ(order[0], foundation::Value("[微笑]"));

    // With equal counts, no repeated key and a picture for every key in the order, the dictionary
    // cannot hold a key that the order lacks.
    std::set<std::string> seenKeys, seenPictures;
    for (const foundation::Value& key : order.array()) {
        SCOPED_TRACE(key.string());
        EXPECT_TRUE(isEmoticonKey(key.string()));
        EXPECT_TRUE(seenKeys.insert(key.string()).second) << "repeated key";
        const foundation::Value& picture = dic[key.string()];
        ASSERT_TRUE(picture.isString()) << "key without a picture";
        EXPECT_TRUE(seenPictures.insert(picture.string()).second) << "shared picture";
        // The table holds the bare picture name; the file looked up is the name plus "@2x" as a
        // png in images.
        EXPECT_TRUE(
            foundation::Resources::pathForResource(picture.string() + "@2x", "png", "images"))
            << picture.string();
    }
}

TEST_F(NSUtilEmotionTest, KeptForTheProcessOnceRead)
{
    useOwnResources();
    write("app_emotion.plist", "<plist><dict><key>[笑]</key><string>a</string></dict></plist>");
    write("app_emotion_order.plist", "<plist><array><string>[笑]</string></array></plist>");
    // These first loads fill the kept tables and must come before the files change below.
    EXPECT_EQ(NSUtil::loadEmotionDic()["[笑]"], foundation::Value("a"));
    EXPECT_EQ(NSUtil::loadEmotionArray().count(), 1u);

    // Changed or removed files are not read again.
    write("app_emotion.plist", "<plist><dict><key>[笑]</key><string>b</string></dict></plist>");
    // One file is changed and the other removed, so both ways of going stale are covered.
    std::filesystem::remove(dir_ / "app_emotion_order.plist");
    EXPECT_EQ(NSUtil::loadEmotionDic()["[笑]"], foundation::Value("a"));
    EXPECT_EQ(NSUtil::loadEmotionArray().count(), 1u);
}

TEST_F(NSUtilEmotionTest, AnUnusableFileGivesNilAndIsTriedAgain)
{
    // The rows are no file, a plist that cannot be parsed, and a good plist whose top level is the
    // wrong kind. They must all look the same to the caller: absent.
    struct Case {
        const char* name;
        const char* dicText;  // nullptr: no file
        const char* arrayText;
    };
    const std::vector<Case> cases = {
        { "missing", nullptr, nullptr },
        { "malformed", "<plist><dict><key>x</key></dict></plist>", "<plist><array>" },
        { "wrong kinds", "<plist><array/></plist>", "<plist><dict/></plist>" },
    };
    useOwnResources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous turn ended with good tables loaded. Without the reset those would be
        // returned and the absent checks would fail.
        NSUtilEmotionTestApi::reset();
        // Removing a file that does not exist is no error, as on the first turn.
        std::filesystem::remove(dir_ / "app_emotion.plist");
        std::filesystem::remove(dir_ / "app_emotion_order.plist");
        if (c.dicText)
            write("app_emotion.plist", c.dicText);
        if (c.arrayText)
            write("app_emotion_order.plist", c.arrayText);
        EXPECT_TRUE(NSUtil::loadEmotionDic().isAbsent());
        EXPECT_TRUE(NSUtil::loadEmotionArray().isAbsent());

        // No reset here on purpose: a failed load must not be kept, so the next call has to find
        // the good files by itself.
        write("app_emotion.plist", "<plist><dict><key>[哭]</key><string>c</string></dict></plist>");
        write("app_emotion_order.plist", "<plist><array><string>[哭]</string></array></plist>");
        EXPECT_EQ(NSUtil::loadEmotionDic()["[哭]"], foundation::Value("c"));
        EXPECT_EQ(NSUtil::loadEmotionArray()[0], foundation::Value("[哭]"));
    }
}

}  // namespace
