/*
 * Checks how a chat bubble for a cloud file reads its message body, picks an icon, decides how the
 * file opens and reacts to a tap. The fixture swaps in FakeScreens through setCloudFileScreens, so
 * opening a file leaves a line of text instead of a real screen. The decision tests call
 * decideCloudFileOpening directly against a cache folder on disk, laid out as file id, then
 * version, then name. The tap tests go through the whole cell, with a window and a navigation
 * stack around it, and compare both the recorded calls and the stack's depth.
 */
#include "app/UI/chat/JTChatMessageFileCell.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/JTCloudFileCache.h"
#include "app/storage/UserFolders.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

// The cloud-disk screens as plain controllers that record what they were asked for.
class FakeScreens : public JTCloudFileScreens {
public:
    // One entry per request, in call order, as kind, detail and domain joined by colons. Comparing
    // the whole vector therefore also proves that no second screen was asked for.
    std::vector<std::string> calls;
    std::shared_ptr<ui::ViewController> pictureViewer(const std::string& localPath,
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        // Only whether a local path was given is recorded, not the path itself, so expectations do
        // not depend on where the test's folders lie.
        calls.push_back(
            std::string("picture:") + (localPath.empty() ? "online" : "local") + ":" + domainID);
        return std::make_shared<ui::ViewController>();
    }
    std::shared_ptr<ui::ViewController> localPreview(
        const std::string&, const std::string& title, const std::string& domainID) override
    {
        calls.push_back("local:" + title + ":" + domainID);
        return std::make_shared<ui::ViewController>();
    }
    bool openLocalCopy(ui::ViewController&, const std::string&, const std::string& fileName,
        const std::string&, const std::string& domainID) override
    {
        // Unlike the other screens this one hands back no controller, only true for "opened". The
        // caller has nothing to push, which the kept-copy tap test relies on when it counts the
        // stack.
        calls.push_back("kept:" + fileName + ":" + domainID);
        return true;
    }
    std::shared_ptr<ui::ViewController> onlinePreview(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        calls.push_back("online:" + model->fileName + ":" + domainID);
        return std::make_shared<ui::ViewController>();
    }
    std::shared_ptr<ui::ViewController> download(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        calls.push_back("download:" + model->fileName + ":" + domainID);
        return std::make_shared<ui::ViewController>();
    }
};

// Builds the JSON body of a file message. The id is fixed at "f1" and the version at "1", the same
// folder cacheFile writes to by default, so a body and a cached copy match without further set-up.
// The name goes in unescaped, so it must hold no quote or backslash. The size string stays "1.2MB"
// whatever the byte count is.
std::string body(const std::string& name, long bytes, bool dir = false, bool thumb = false)
{
    return "{\"id\":\"f1\",\"version\":\"1\",\"name\":\"" + name
        + "\",\"size_string\":\"1.2MB\",\"bytes\":" + std::to_string(bytes) + ",\"is_dir\":"
        + (dir ? "true" : "false") + ",\"thumb_exist\":" + (thumb ? "true" : "false") + "}";
}

class JTChatMessageFileCellTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        screens = std::make_shared<FakeScreens>();
        setCloudFileScreens(screens);
        cache = *NSUtil::cloudDiscCacheDir(kUser, kCorp);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // missing cache folder.
        ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(cache));
    }
    void TearDown() override
    {
        // The screens are installed outside the fixture and would outlast it, so they are taken
        // out before the base class tears down; otherwise a later test could still reach this
        // fake.
        setCloudFileScreens(nullptr);
        ChatTest::TearDown();
    }
    // Stores a copy where JTCloudFileCache keeps file "f1" at version 1.
    void cacheFile(const std::string& name, const std::string& version = "1")
    {
        // The copy is a single byte while the bodies mostly claim 10. The decision still counts it
        // as a local copy, so what matters in these tests is the path, not the stored size. A
        // failed ASSERT in this helper only leaves the helper, and the calling test runs on.
        auto folder = std::filesystem::path(cache) / "f1" / version;
        ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder));
        ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
            folder / name, std::string("x")));
    }
    std::shared_ptr<FakeScreens> screens;
    std::string cache;
};

// Runs each name through both steps, name to type and type to icon. "PDF" and "pdf" style
// spellings are matched literally: "report.PDF" has an icon, "report.Pdf" gives an empty name.
// Only the part after the last dot counts, so "a.b.docx" is a "doc".
TEST_F(JTChatMessageFileCellTest, IconFollowsTheExactCaseExtension)
{
    for (auto [name, icon] :
        std::vector<std::pair<std::string, std::string>> { { "report.PDF", "pdf_icon" },
            { "report.Pdf", "" }, { "photo.png", "jpg" }, { "photo.jpeg", "" }, { "anim.gif", "" },
            { "archive.rar", "file_zip" }, { "archive.zip", "file_zip" }, { "clip.avi", "" },
            { "a.b.docx", "doc" }, { "notes.txt", "txt" }, { "sheet.xls", "excel_icon" },
            { "deck.pptx", "ppt_icon" }, { "song.mp3", "music_icon" }, { "film.mp4", "vedio" } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(JTChatMessageFileCell::iconNameForFileType(NSUtil::getFileTypeWithFileName(name)),
            icon);
    }
}

// Each row gives a file's traits and the opening they must lead to. Size is judged before kind: a
// folder of 0 bytes is EmptyFile, one of 10 bytes is Ignore. For "archive.rar" a local copy alone
// is not enough; it is Unsupported until the entry also has a thumbnail, and then the copy is
// previewed.
TEST_F(JTChatMessageFileCellTest, OpeningTableOverTheCloudCache)
{
    struct Case {
        const char* name;
        long bytes;
        // cached says whether the row wants a copy on disk before the decision is made; names that
        // give no usable file name are left without one even when it is true.
        bool dir, thumb, cached;
        JTCloudFileOpening opening;
    };
    for (const Case& c : std::vector<Case> {
             { "empty.pdf", 0, false, false, false, JTCloudFileOpening::EmptyFile },
             { "folder", 0, true, false, false, JTCloudFileOpening::EmptyFile },
             { "folder", 10, true, false, false, JTCloudFileOpening::Ignore },
             { "scan.PNG", 10, false, false, false, JTCloudFileOpening::PictureViewer },
             { "report.pdf", 10, false, false, true, JTCloudFileOpening::LocalPreview },
             { "report.pdf", 10, false, false, false, JTCloudFileOpening::Download },
             { "report.pdf", 10, false, true, false, JTCloudFileOpening::OnlinePreview },
             { "archive.rar", 10, false, false, true, JTCloudFileOpening::Unsupported },
             { "archive.rar", 10, false, true, true, JTCloudFileOpening::LocalPreview },
             { "docs/2016/plan.docx", 10, false, false, true, JTCloudFileOpening::LocalPreview },
             { "pdf", 10, false, false, true, JTCloudFileOpening::LocalPreview },
             // Names that would resolve to a folder never count as a local copy.
             { "..", 10, false, false, true, JTCloudFileOpening::Download },
             { "docs/", 10, false, true, true, JTCloudFileOpening::OnlinePreview },
         }) {
        SCOPED_TRACE(c.name);
        auto model = JTCloudFileModel::initWith(
            foundation::Json::parse(body(c.name, c.bytes, c.dir, c.thumb)));
        // The last path component: "plan.docx" for "docs/2016/plan.docx", but empty for "docs/"
        // because of the trailing slash.
        std::string last = std::filesystem::path(c.name).filename().string();
        // Where the download keeps it ("pdf" as pdf.pdf, by the extension it was chosen by).
        const std::string kept = JTCloudFileCache::localName(c.name, "", "f1").value_or(last);
        // An empty name or ".." joined to the version folder would point at a folder rather than a
        // file, so nothing can be written for those rows.
        if (c.cached && !last.empty() && last != "..") {
            cacheFile(kept);
        }
        auto d = decideCloudFileOpening(model.get(), cache);
        EXPECT_EQ(d.opening, c.opening);
        // All rows share the folder f1/1, so a copy must go before the next row. Without this, the
        // "report.pdf" row that expects Download would find the copy left by the row before it.
        if (c.cached && !last.empty() && last != "..") {
            ASSERT_TRUE(foundation::FileManager::defaultManager().removeItem(
                std::filesystem::path(cache) / "f1" / "1" / kept));
        }
    }
    EXPECT_EQ(decideCloudFileOpening(nullptr, cache).opening, JTCloudFileOpening::EmptyFile);
}

// Walks one file through near misses before the real hit, so that a lookup by name alone, or by id
// without version, would fail at the first decision.
TEST_F(JTChatMessageFileCellTest, LocalCopyIsTheOneOfTheFilesIdAndVersion)
{
    auto decide = [this](const std::string& json) {
        auto model = JTCloudFileModel::initWith(foundation::Json::parse(json));
        return decideCloudFileOpening(model.get(), cache);
    };
    const std::string report = body("report.pdf", 10);
    // A copy of the same name in the flat folder, or of another version, is not this file.
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(
        std::filesystem::path(cache) / "report.pdf", std::string("x")));
    cacheFile("report.pdf", "2");
    JTCloudFileDecision d = decide(report);
    EXPECT_EQ(d.opening, JTCloudFileOpening::Download);
    EXPECT_FALSE(d.localExists);
    // The path is filled in even though no file is there yet: it names the place where the copy
    // would be, and localExists alone tells whether it can be opened.
    EXPECT_EQ(d.localPath, (std::filesystem::path(cache) / "f1" / "1" / "report.pdf").string());

    cacheFile("report.pdf");
    d = decide(report);
    EXPECT_EQ(d.opening, JTCloudFileOpening::LocalPreview);
    EXPECT_EQ(d.localPath, (std::filesystem::path(cache) / "f1" / "1" / "report.pdf").string());

    // A name that cannot be stored finds the copy the download kept under the suggested name.
    cacheFile("suggested.pdf", "3");
    auto odd = JTCloudFileModel::initWith(foundation::Json::parse(body("docs/..", 10)));
    // Versions 1 and 2 already hold a "report.pdf" by now. Version 3 holds only "suggested.pdf",
    // so the copy found can be no other file.
    odd->version = "3";
    d = decideCloudFileOpening(odd.get(), cache);
    EXPECT_TRUE(d.localExists);
    EXPECT_EQ(d.localPath, (std::filesystem::path(cache) / "f1" / "3" / "suggested.pdf").string());

    // Ids that are not plain never name a folder: shown online, never kept.
    for (const char* id : { "..", "a/b", "", "f 1" }) {
        SCOPED_TRACE(id);
        auto model = JTCloudFileModel::initWith(foundation::Json::parse(report));
        // The rest of the entry still fits the copy cached at version 1 above, so the id is the
        // one thing that can rule out a local path. The body has no thumbnail, hence Download.
        model->fileID = id;
        d = decideCloudFileOpening(model.get(), cache);
        EXPECT_FALSE(d.localExists);
        EXPECT_TRUE(d.localPath.empty());
        EXPECT_EQ(d.opening, JTCloudFileOpening::Download);
    }
}

// The entry has a thumbnail and no cached copy, which the opening table maps to the online
// preview.
TEST_F(JTChatMessageFileCellTest, TapPushesTheChosenScreenOnTheHoldersStack)
{
    auto holder = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(holder);
    window->setRootViewController(nav);
    auto m = text(body("report.pdf", 10, false, true), true);
    m->attribute = "cloud_file";
    auto cell = JTChatMessageFileCell::create(JTChatMessageFileCell::kIdentifier, m, session("s1"),
        false, std::weak_ptr<JTChatMessageFileCellDelegate>());
    // The cell is given no delegate and no navigation controller. It has to reach the stack
    // through the view it sits in, so it must be added to the holder's view before the tap.
    holder->view()->addSubview(cell);
    cell->messagePress();
    EXPECT_EQ(screens->calls, (std::vector<std::string> { "online:report.pdf:1001" }));
    // The holder itself plus the one pushed screen.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// The non-ASCII name has to survive JSON parsing, the cache lookup and the call to the screens
// unchanged, or the copy would not be found and the recorded text would differ.
TEST_F(JTChatMessageFileCellTest, TapOnAKeptCopyOpensItWhereItsDownloadDid)
{
    auto holder = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(holder);
    window->setRootViewController(nav);
    cacheFile("录音.mp3");
    auto m = text(body("录音.mp3", 10), true);
    m->attribute = "cloud_file";
    auto cell = JTChatMessageFileCell::create(JTChatMessageFileCell::kIdentifier, m, session("s1"),
        false, std::weak_ptr<JTChatMessageFileCellDelegate>());
    holder->view()->addSubview(cell);
    cell->messagePress();
    EXPECT_EQ(screens->calls, (std::vector<std::string> { "kept:录音.mp3:1001" }));
    // The viewer chose where it shows; nothing is pushed for it here.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The four bodies are an empty one, valid JSON that is no object, text that is no JSON and an
// object cut off before its closing brace. Each must leave the cell without a model, and a tap on
// it must ask for no screen rather than use the null model.
TEST_F(JTChatMessageFileCellTest, BodiesThatAreNoEntryGiveAnEmptyBubble)
{
    for (const char* msg : { "", "[1,2]", "plain text", "{\"name\":\"a.pdf\"" }) {
        SCOPED_TRACE(msg);
        auto m = text(msg, true);
        auto cell = JTChatMessageFileCell::create(JTChatMessageFileCell::kIdentifier, m,
            session("s1"), false, std::weak_ptr<JTChatMessageFileCellDelegate>());
        EXPECT_EQ(cell->fileModel(), nullptr);
        EXPECT_TRUE(cell->subjectTextLabel()->isHidden());
        EXPECT_TRUE(cell->contentTextLabel()->isHidden());
        EXPECT_EQ(cell->contentImageView()->image(), nullptr);
        cell->messagePress();
        EXPECT_TRUE(screens->calls.empty());
    }
}

// Refills a failed own message's cell with a received one and compares it with a cell built fresh
// for that same message, so anything left over from the own side shows up as a difference.
TEST_F(JTChatMessageFileCellTest, RefillToAnIncomingEntryIsGreyWithoutSendMarks)
{
    auto own = text(body("mine.docx", 10), false);
    own->msgSendState = 2;
    auto cell = JTChatMessageFileCell::create(JTChatMessageFileCell::kIdentifier, own,
        session("s1"), false, std::weak_ptr<JTChatMessageFileCellDelegate>());
    // Confirms the retry mark was showing at first; otherwise finding it hidden after the refill
    // would prove nothing.
    EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
    auto in = text(body("theirs.pdf", 10), true);
    cell->reuseCell(in, session("s1"), false, std::weak_ptr<JTChatMessageFileCellDelegate>());
    auto fresh = JTChatMessageFileCell::create(JTChatMessageFileCell::kIdentifier, in,
        session("s1"), false, std::weak_ptr<JTChatMessageFileCellDelegate>());
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
    EXPECT_EQ(cell->subjectTextLabel()->textColor(), ui::Color::white(51.0 / 255));
    EXPECT_EQ(cell->subjectTextLabel()->frame(), fresh->subjectTextLabel()->frame());
    EXPECT_EQ(cell->backGroudView()->frame(), fresh->backGroudView()->frame());
    EXPECT_EQ(cell->backMaskImageView()->frame(), fresh->backMaskImageView()->frame());
    // A fixed rectangle as well, since the comparisons with the fresh cell would still pass if
    // both were laid out wrongly in the same way.
    EXPECT_EQ(cell->backGroudView()->frame(), (ui::Rect { 72, 18, 60, 60 }));
}

}  // namespace
}  // namespace chattest
