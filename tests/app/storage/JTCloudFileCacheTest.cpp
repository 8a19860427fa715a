/*
 * Checks how a cloud file's id, version and name become a local path, and when a file on disk
 * counts as its copy. The name table tests the naming step alone, the path test puts that name
 * below root folder, id and version, and the disk fixture looks up real files laid out in the same
 * way. An unfit name is repaired or replaced by the next candidate, while an unfit id or version
 * is refused outright.
 */
#include "app/storage/JTCloudFileCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct NameCase {
    const char* label;
    std::string fileName;
    std::string suggested;
    std::string fileID;
    std::optional<std::string> name;
};

// The copy keeps the extension the screens chose its viewer by, whatever else the cloud name
// holds; only a name of which nothing is left falls back to the server's or the id.
TEST(JTCloudFileCacheTest, NameIsTheSafeLastComponentElseTheSuggestedElseTheID)
{
    const std::string longName = std::string(3000, 'a') + ".pdf";
    // Candidates are tried in the order cloud name, suggested name, id. The first two are reduced
    // to their last part, so "docs/" leaves nothing and the next one is tried, and "../../evil.sh"
    // becomes "evil.sh". The id is not reduced, so "../x" gives no name. The long name is cut to
    // 242 + 4 = 246 bytes, which with the nine of ".download" makes 255.
    const NameCase cases[] = {
        { "Plain", "report.pdf", "", "3011", "report.pdf" },
        { "PathKeepsItsLastPart", "docs/2016/plan.docx", "", "7", "plan.docx" },
        { "Chinese", "季度数据.zip", "", "7", "季度数据.zip" },
        { "RightToLeftIsStillAName", "\u202Efdp.exe", "", "7", "\u202Efdp.exe" },
        { "DotDotUsesTheSuggested", "../..", "s.pdf", "7", "s.pdf" },
        { "WalkOutUsesItsLastPart", "../../x", "", "7", "x" },
        { "EmptyUsesTheSuggested", "", "报告.pdf", "7", "报告.pdf" },
        { "TrailingSlash", "docs/", "", "7", "7" },
        { "Dot", ".", "", "7", "7" },
        { "ControlCharacterKeepsTheName", "a\nb.txt", "tool.exe", "7", "a_b.txt" },
        { "ControlBeforeTheExtension", "x\x01.doc", "tool.exe", "7", "x_.doc" },
        { "C1Control", "a\u0085b.txt", "", "7", "a_b.txt" },
        { "Delete", "a\x7f.txt", "", "7", "a_.txt" },
        { "Backslash", "a\\b.txt", "", "7", "a_b.txt" },
        { "TooLongIsCutBeforeItsExtension", longName, "tool.exe", "7",
            std::string(242, 'a') + ".pdf" },
        { "ANameThatIsAnExtension", "doc", "tool.exe", "7", "doc.doc" },
        { "SuggestedWithPathKeepsItsLastPart", "..", "../../evil.sh", "7", "evil.sh" },
        { "SuggestedUnsafeToo", "..", "..", "7", "7" },
        { "NothingUsable", "..", "", "../x", std::nullopt },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(JTCloudFileCache::localName(c.fileName, c.suggested, c.fileID), c.name);
    }
}

TEST(JTCloudFileCacheTest, PathsStayUnderTheFolderOrAreRefused)
{
    JTCloudFileCache cache("/home/u/Documents/cloudDiscCache/100/7");
    EXPECT_EQ(cache.pathFor("3011", "2", "docs/report.pdf"),
        "/home/u/Documents/cloudDiscCache/100/7/3011/2/report.pdf");
    EXPECT_EQ(cache.pathFor("3011", "2", "..", "报告.pdf"),
        "/home/u/Documents/cloudDiscCache/100/7/3011/2/报告.pdf");
    // Id and version must be fit as they stand: "a/b" is not shortened to "b", and the trailing
    // space in "1 " is enough for a refusal. All three calls have to agree on this.
    for (auto [id, version] :
        { std::pair { "..", "1" }, std::pair { "3011", ".." }, std::pair { "a/b", "1" },
            std::pair { "", "1" }, std::pair { "3011", "" }, std::pair { "3011", "1 " } }) {
        SCOPED_TRACE(std::string(id) + "|" + version);
        EXPECT_FALSE(cache.pathFor(id, version, "report.pdf"));
        EXPECT_FALSE(cache.versionFolder(id, version));
        EXPECT_FALSE(cache.existingCopy(id, version, "report.pdf"));
    }
    // Without a root folder there is no path at all, rather than one relative to the working
    // directory.
    EXPECT_FALSE(JTCloudFileCache("").pathFor("3011", "1", "report.pdf"));
}

class JTCloudFileCacheDiskTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path()
            / ("orbalt-cloudcache-"
                + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off skips TearDown, so leftovers under the same name are removed
        // before the folder is made.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void put(const std::filesystem::path& relative)
    {
        std::filesystem::create_directories((folder_ / relative).parent_path());
        std::ofstream(folder_ / relative) << "bytes";
    }
    std::filesystem::path folder_;
};

TEST_F(JTCloudFileCacheDiskTest, ExistingCopyIsFoundByNameOrAsTheVersionsOnlyFile)
{
    JTCloudFileCache cache(folder_.string());
    EXPECT_FALSE(cache.existingCopy("3011", "1", "report.pdf"));
    put("report.pdf");  // the old flat place is not this file's
    put("3011/2/report.pdf");  // nor is another version
    EXPECT_FALSE(cache.existingCopy("3011", "1", "report.pdf"));
    put("3011/1/report.pdf.download");  // a partial download is no copy
    EXPECT_FALSE(cache.existingCopy("3011", "1", "report.pdf"));
    // The name ".." cannot be stored, so the lookup turns to whatever the version's folder holds,
    // and the partial download there does not count.
    EXPECT_FALSE(cache.existingCopy("3011", "1", ".."));
    put("3011/1/report.pdf");
    // The cloud name is reduced to its last part before the lookup, so a/report.pdf finds
    // report.pdf.
    EXPECT_EQ(
        cache.existingCopy("3011", "1", "a/report.pdf"), (folder_ / "3011/1/report.pdf").string());

    // A cloud name that cannot be stored finds what the download kept under another name.
    put("3012/1/suggested.bin.download");
    EXPECT_FALSE(cache.existingCopy("3012", "1", ".."));
    put("3012/1/suggested.bin");
    EXPECT_EQ(cache.existingCopy("3012", "1", ".."), (folder_ / "3012/1/suggested.bin").string());
    // A folder under the cloud name is no copy.
    std::filesystem::create_directories(folder_ / "3013/1/report.pdf");
    EXPECT_FALSE(cache.existingCopy("3013", "1", "report.pdf"));
}

}  // namespace
