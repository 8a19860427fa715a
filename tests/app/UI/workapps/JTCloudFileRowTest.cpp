/*
 * Checks the functions that turn a cloud file record into the texts and icon of its row and decide
 * what a tap on that row opens. Tables of cases call them directly, without a server or a screen.
 * The functions form a short chain: the kind of a record gives the row type, and that type,
 * together with whether a local copy exists, picks the opening. The time zone is the one piece of
 * shared state, set and put back by the time test.
 */
#include "app/UI/workapps/JTCloudFileRow.h"

#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Size and creator are the same in each record, so differences between rows come from the name and
// the folder flag.
JTCloudFileModel rowFile(const std::string& name, bool dir = false)
{
    JTCloudFileModel m;
    m.fileName = name;
    m.is_Dir = dir;
    m.fileSize = "1.2MB";
    m.creator_name = "李娜";
    return m;
}

struct RowCase {
    const char* name;
    const char* nameText;
    const char* icon;
    JTCloudFileRowType type;
};

// The folders are dropped and the rest is split at its dots: the first piece is the name shown,
// the second the type. So "docs/2016/plan.docx" gives "plan" and "docx", while ".hidden" gives an
// empty name and the unknown type "hidden". Case counts.
TEST(JTCloudFileRowTest, IconAndTypeFollowTheSecondPieceExactly)
{
    using T = JTCloudFileRowType;
    const RowCase cases[] = {
        { "report.pdf", "report", "pdf_icon", T::Viewable },
        { "report.PDF", "report", "noknown_icon", T::Other },
        { "a.b.docx", "a", "noknown_icon", T::Other },  // the type piece is "b"
        { "plan.docx", "plan", "word_icon", T::Viewable },
        { "deck.ppt", "deck", "ppt_icon", T::Viewable },
        { "sheet.xlsx", "sheet", "excel_icon", T::Viewable },
        { "disk.iso", "disk", "file_zip", T::Other },
        { "song.mp3", "song", "music_icon", T::Viewable },
        { "main.cpp", "main", "code_icon", T::Viewable },
        { "mail.pstx", "mail", "outlook_icon", T::Viewable },
        { "anim.gif", "anim", "jpg", T::Picture },
        { "scan.bmp", "scan", "jpg", T::Picture },
        { "clip.mov", "clip", "vedio", T::Viewable },
        { "x.apk", "x", "android", T::Other },
        { "README", "README", "noknown_icon", T::Other },
        { "", "", "noknown_icon", T::Other },
        { "docs/2016/plan.docx", "plan", "word_icon", T::Viewable },
        { ".hidden", "", "noknown_icon", T::Other },
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        JTCloudFileModel m = rowFile(c.name);
        EXPECT_EQ(cloudrow::nameText(c.name), c.nameText);
        JTCloudFileRowKind kind = cloudrow::kind(m);
        EXPECT_EQ(kind.icon, c.icon);
        EXPECT_EQ(kind.type, c.type);
    }
}

TEST(JTCloudFileRowTest, FolderIsAFolderWhateverItsName)
{
    // By its name the second piece would be "Q3", an unknown type. The folder flag wins for icon
    // and type, though the name is still cut at the dot.
    JTCloudFileModel folder = rowFile("2015.Q3", true);
    EXPECT_EQ(cloudrow::nameText(folder.fileName), "2015");
    EXPECT_EQ(cloudrow::kind(folder).icon, "file");
    EXPECT_EQ(cloudrow::kind(folder).type, JTCloudFileRowType::Folder);
    // The record has a size, but a folder's line leaves it out.
    EXPECT_EQ(cloudrow::sizeLine(folder), "来自李娜");
    EXPECT_EQ(cloudrow::sizeLine(rowFile("a.pdf")), "1.2MB 来自李娜");
}

TEST(JTCloudFileRowTest, TimeDropsSecondsAndMillisecondsInTheDevicesZone)
{
    // The zone belongs to the whole process, so it is remembered here and restored at the end for
    // the tests that follow.
    const std::string zone = foundation::TimeZone::current();
    ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
    // 2026-01-01 08:00:59.999 in Shanghai.
    EXPECT_EQ(cloudrow::timeLine("1767225659999"), "2026-01-01 08:00");
    EXPECT_EQ(cloudrow::timeLine("0"), "1970-01-01 08:00");
    // The text must be a number to its end: the leading 12 is not taken as a time.
    EXPECT_EQ(cloudrow::timeLine("12ab"), "");
    EXPECT_EQ(cloudrow::timeLine(""), "");
    ASSERT_TRUE(foundation::TimeZone::setCurrent(zone));
}

}  // namespace

namespace {

// A local copy makes no difference to a folder. For a type that cannot be viewed it turns the
// download into a "cannot view" answer, since there is nothing left to fetch.
TEST(JTCloudFileRowTest, TapOpensByRowTypeAndLocalCopy)
{
    using T = JTCloudFileRowType;
    using O = JTCloudFileRowOpening;
    struct Case {
        T type;
        bool local;
        O opening;
    };
    for (const Case& c : { Case { T::Folder, false, O::Folder },
             Case { T::Folder, true, O::Folder }, Case { T::Picture, true, O::LocalPicture },
             Case { T::Picture, false, O::OnlinePicture },
             Case { T::Viewable, true, O::LocalPreview },
             Case { T::Viewable, false, O::OnlinePreview }, Case { T::Other, true, O::CannotView },
             Case { T::Other, false, O::Download } }) {
        // Puts both inputs into one number: type 2 with a local copy traces as 21.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.local);
        EXPECT_EQ(cloudrow::opening(c.type, c.local), c.opening);
    }
}

}  // namespace

namespace {

// Slashes stay, and other special bytes are escaped one by one, so 报 becomes three escapes. An
// unescaped "#" or "?" would end the path and start a fragment or query.
TEST(JTCloudFileRowTest, FileURLEscapesEverythingButPlainPathBytes)
{
    EXPECT_EQ(cloudrow::fileURL("/a/b c/报告#1.pdf"), "file:///a/b%20c/%E6%8A%A5%E5%91%8A%231.pdf");
    EXPECT_EQ(cloudrow::fileURL("/x/a?b"), "file:///x/a%3Fb");
}

}  // namespace
