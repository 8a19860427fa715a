/*
 * Checks which URLs and files may leave the app, and that those allowed reach a desktop handler
 * unchanged. The parameterized tests use a recording opener and compare its lists of opened and
 * refused URLs. The desktop tests build a private XDG desktop whose handler is a shell script; the
 * script appends its arguments to a file, and stubArguments() waits for that file and reads it
 * back. That desktop is made once and shared by the tests of the fixture, so each starts by
 * removing the argument file. The last two tests check how environment variables choose the launch
 * mode.
 */
#include "platform/device/UrlOpener.h"

#include "platform/device/FileOpener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

// One URL and whether it may be opened; the same verdict is expected from canOpenURL() and
// openURL().
struct UrlCase {
    const char* name;
    std::string url;
    bool opens;
};

// Lets GoogleTest print the case's name instead of the bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.name;
}

class UrlOpenerTest : public ::testing::TestWithParam<UrlCase> { };

TEST_P(UrlOpenerTest, OpensOnlyWellFormedURLsOfKnownSchemes)
{
    const UrlCase& c = GetParam();
    UrlOpener opener;
    EXPECT_EQ(opener.canOpenURL(c.url), c.opens);
    EXPECT_TRUE(opener.openedURLs().empty()) << "canOpenURL records nothing";

    EXPECT_EQ(opener.openURL(c.url), c.opens);
    EXPECT_EQ(opener.openedURLs(),
        c.opens ? std::vector<std::string> { c.url } : std::vector<std::string> {});
    EXPECT_EQ(opener.refusedURLs(),
        c.opens ? std::vector<std::string> {} : std::vector<std::string> { c.url });
}

// The accepted forms: http and https with a host, tel and sms with digits and a few dialling
// signs, and mailto with one recipient and only subject and body fields. Scheme and field names
// are matched without regard to case. An encoded blank may stand in a number, and an encoded line
// break in a mail body.
INSTANTIATE_TEST_SUITE_P(Accepted, UrlOpenerTest,
    ::testing::Values(UrlCase { "Http", "http://example.com", true },
        UrlCase { "HttpsWithPathAndQuery", "https://example.com:8443/a/b?c=d#e", true },
        UrlCase { "SchemeWithoutCase", "HTTPS://example.com/", true },
        UrlCase { "Tel", "tel:13800138000", true },
        UrlCase { "TelWithSlashes", "tel://13800138000", true },
        UrlCase { "TelWithEveryAllowedSign", "tel:+86 138-0013-8000,1*2#", true },
        UrlCase { "TelWithEncodedBlanks", "tel:138%200013%208000", true },
        UrlCase { "Sms", "sms://10086", true }, UrlCase { "Mailto", "mailto:a@b.cn", true },
        UrlCase { "MailtoWithSubjectAndBody",
            "mailto:zhang.san@mail.example.com?subject=%E4%BD%A0%E5%A5%BD&body=line%0D%0Atwo",
            true },
        UrlCase { "MailtoFieldNamesWithoutCase", "mailto:a@b.cn?Subject=x&BODY=y", true }),
    [](const auto& info) { return std::string(info.param.name); });

// Each case breaks one rule of the accepted forms. Escapes are judged by what they decode to: %41
// is a letter and refused in a number, and %0D%0A in a subject would start a new mail header. In
// the last case "tel:100" is seven characters and the control byte the eighth, hence the length of
// 8.
INSTANTIATE_TEST_SUITE_P(Refused, UrlOpenerTest,
    ::testing::Values(UrlCase { "Empty", "", false }, UrlCase { "NoScheme", "example.com", false },
        UrlCase { "OtherScheme", "file:///etc/passwd", false },
        UrlCase { "ScriptScheme", "javascript:alert(1)", false },
        UrlCase { "AppScheme", "zuzuzeri://open", false },
        UrlCase { "HttpWithoutHost", "http://", false },
        UrlCase { "HttpWithoutSlashes", "http:example.com", false },
        UrlCase { "HttpWithBlank", "http://exa mple.com", false },
        UrlCase { "HttpWithLineBreak", "http://example.com/\r\nX: y", false },
        UrlCase { "TelEmpty", "tel:", false }, UrlCase { "TelWithoutDigits", "tel:+-*#", false },
        UrlCase { "TelWithLetters", "tel:1380013800a", false },
        UrlCase { "TelWithParameter", "tel:10086;phone-context=x", false },
        UrlCase { "TelWithEncodedLetter", "tel:10086%41", false },
        UrlCase { "TelWithBrokenEscape", "tel:10086%4", false },
        UrlCase { "SmsWithBody", "sms:10086?body=hi", false },
        UrlCase { "SmsWithEncodedLineBreak", "sms:10086%0A", false },
        UrlCase { "MailtoWithoutAt", "mailto:a.b.cn", false },
        UrlCase { "MailtoWithTwoAts", "mailto:a@b@c.cn", false },
        UrlCase { "MailtoWithoutLocalPart", "mailto:@b.cn", false },
        UrlCase { "MailtoWithoutDotInDomain", "mailto:a@localhost", false },
        UrlCase { "MailtoDomainEndsInDot", "mailto:a@b.", false },
        UrlCase { "MailtoTwoRecipients", "mailto:a@b.cn,c@d.cn", false },
        UrlCase { "MailtoEncodedControlInAddress", "mailto:a%0A@b.cn", false },
        UrlCase { "MailtoBlankInAddress", "mailto:a b@c.cn", false },
        UrlCase { "MailtoCc", "mailto:a@b.cn?cc=c@d.cn", false },
        UrlCase { "MailtoBcc", "mailto:a@b.cn?subject=x&bcc=c@d.cn", false },
        UrlCase { "MailtoMadeUpHeader", "mailto:a@b.cn?X-Mailer=evil", false },
        UrlCase {
            "MailtoHeaderInjectedInSubject", "mailto:a@b.cn?subject=hi%0D%0ABcc:%20c@d.cn", false },
        UrlCase { "MailtoNulInBody", "mailto:a@b.cn?body=a%00b", false },
        UrlCase { "MailtoBrokenEscape", "mailto:a@b.cn?subject=%zz", false },
        UrlCase { "RawControlCharacter", std::string("tel:100\x07", 8), false }),
    [](const auto& info) { return std::string(info.param.name); });

// Types whose files the stub takes (no application of this desktop takes RAR archives).
constexpr const char* kStubFileTypes[] = {
    "application/zip",
    "application/msword",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.ms-excel",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "text/plain",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-java-archive",
    "application/x-ole-storage",
    "application/x-executable",
    "application/octet-stream",
};

// The desktop handler: a stub handler registered for web and mail URLs in a desktop of its own
// (temporary XDG folders, set before GLib first reads them) writes the arguments it was started
// with, one per line after their count.
class UrlOpenerDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GLib reads the folders once per process: a repeated run keeps the first desktop.
        if (root_)
            return;
        // A writable array, because mkdtemp() puts the folder's real name in place of the X's.
        char pattern[] = "/tmp/orbalt-urlopener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set only once the folder exists. It also marks the desktop as made, for the check at the
        // top and for DesktopCleanup.
        root_ = new std::filesystem::path(pattern);
        const auto& root = *root_;
        std::filesystem::create_directories(root / "data/applications");
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "system");
        // The script appends, so several launches add up in one file. For one URL it writes "1"
        // and then the URL, each on its own line.
        std::ofstream(root / "stub.sh") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do "
                                           "printf '%s\\n' \"$a\"; done; } >> "
                                        << (root / "args").string() << "\n";
        // The desktop starts the script directly through the Exec line, so it needs the execute
        // bit.
        chmod((root / "stub.sh").c_str(), 0755);
        // The %u in Exec stands for a single URL, which is why the tests expect a count of 1.
        // There is no tel or sms handler here, and a test below relies on that.
        std::ofstream(root / "data/applications/orbalt-stub.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stub\nExec=" << (root / "stub.sh").string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
               "x-scheme-handler/mailto;\nNoDisplay=true\n";
        // Files go to a stub of their own, started with the path: the kinds the app sends to
        // the desktop, and the programs, scripts and entries it must never send, each the
        // default for its type.
        std::string fileTypes;
        std::string defaults = "[Default Applications]\nx-scheme-handler/http=orbalt-stub.desktop\n"
                               "x-scheme-handler/https=orbalt-stub.desktop\n"
                               "x-scheme-handler/mailto=orbalt-stub.desktop\n";
        // Fills two lists in step: the types the file stub declares, separated by semicolons, and
        // a line for each type that makes the stub its default.
        for (const char* type : kStubFileTypes) {
            fileTypes += std::string(type) + ";";
            defaults += std::string(type) + "=orbalt-stub-files.desktop\n";
        }
        // Here %f hands over one local path, where the entry above takes a URL. Both entries run
        // the same script and so write to the same argument file.
        std::ofstream(root / "data/applications/orbalt-stub-files.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stub\nExec=" << (root / "stub.sh").string()
            << " %f\nMimeType=" << fileTypes << "\nNoDisplay=true\n";
        std::ofstream(root / "config/mimeapps.list") << defaults;
        // The machine's type database, so files are known by their names and bytes; none of
        // its applications.
        std::filesystem::create_directory_symlink("/usr/share/mime", root / "system/mime");
        // These point GLib at the temporary desktop for user data and settings. They stay set for
        // the rest of the process, and the programs it starts inherit them.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // No system-wide handlers: the machine's own browser must not be started.
        setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "system").c_str(), 1);
    }
    // The desktop goes when the process ends (DesktopCleanup).
    static void TearDownTestSuite() { }
    // The script appends, so lines left by an earlier test would be counted as launches of this
    // one.
    void SetUp() override { std::filesystem::remove(*root_ / "args"); }

    // What the stub got, once it has written `launches` argument lists (it runs in a process of
    // its own, so this waits for it in real time).
    static std::vector<std::string> stubArguments(int launches)
    {
        std::vector<std::string> lines;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The file is read afresh each time round, since the stub may have written more since
            // the last look.
            lines.clear();
            std::ifstream in(*root_ / "args");
            int done = 0;
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            // Each launch writes its count line, then that many lines.
            for (std::size_t i = 0; i < lines.size(); ++done) {
                std::size_t n = std::strtoul(lines[i].c_str(), nullptr, 10);
                // The launch is not complete yet, so it does not count: with only "1" written, 0 +
                // 1 + 1 is more than one line, and done stays 0. Once the URL follows there are
                // two lines, i moves to 2 and done becomes 1.
                if (i + 1 + n > lines.size())
                    break;
                i += 1 + n;
            }
            // After ten seconds this returns whatever is there, so that a stub that was not
            // started fails the caller's comparison instead of hanging the test.
            if (done >= launches || std::chrono::steady_clock::now() > deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

public:
    [[nodiscard]] static const std::filesystem::path* root() { return root_; }

protected:
    // Null until SetUpTestSuite() has made the desktop.
    static std::filesystem::path* root_;
};

std::filesystem::path* UrlOpenerDesktopTest::root_ = nullptr;

class DesktopCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        // There is no desktop to remove if no test of that fixture ran, for example under a test
        // filter.
        if (!UrlOpenerDesktopTest::root())
            return;
        std::filesystem::remove_all(*UrlOpenerDesktopTest::root());
    }
};
// The constant is there only so that the registration runs during static initialization, before
// the tests start. GoogleTest takes ownership of the object and deletes it.
const auto* const gDesktopCleanup = ::testing::AddGlobalTestEnvironment(new DesktopCleanup);

TEST_F(UrlOpenerDesktopTest, AnAllowedUrlReachesTheHandlerAsOneArgument)
{
    // Shell metacharacters stay in the one argument: nothing runs them.
    const std::string urls[] = {
        "https://example.com/a?q=$(touch%20pwned)&x=`id`;y|z>out",
        "mailto:a@b.cn?subject=%E4%BD%A0%E5%A5%BD&body=it's%20\"quoted\"",
    };
    UrlOpener opener(UrlLaunch::Desktop);
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        // Without this, stubArguments(1) could return at once with the lines of the URL before.
        std::filesystem::remove(*root_ / "args");
        ASSERT_TRUE(opener.openURL(url));
        // The count of 1 shows that the URL was not split, and the second line that no character
        // was changed or expanded on the way.
        EXPECT_EQ(stubArguments(1), (std::vector<std::string> { "1", url }));
    }
    EXPECT_EQ(opener.openedURLs(), (std::vector<std::string>(std::begin(urls), std::end(urls))));
    // The command inside the first URL, had it been decoded and run, would have left this file in
    // the working directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST_F(UrlOpenerDesktopTest, TelAndSmsHaveNoDesktopHandlerAndSayNo)
{
    UrlOpener opener(UrlLaunch::Desktop);
    // canOpenURL() judges only the form of the URL. Whether something on the desktop takes it
    // shows up in openURL().
    EXPECT_TRUE(opener.canOpenURL("tel:10086"));
    EXPECT_FALSE(opener.openURL("tel:10086"));
    EXPECT_FALSE(opener.openURL("sms:10086"));
    EXPECT_TRUE(opener.openedURLs().empty());
    EXPECT_TRUE(opener.refusedURLs().empty()) << "allowed, only not handled";
    // A refused URL never reaches the desktop.
    EXPECT_FALSE(opener.openURL("file:///etc/passwd"));
    EXPECT_EQ(opener.refusedURLs(), std::vector<std::string> { "file:///etc/passwd" });
    EXPECT_FALSE(std::filesystem::exists(*root_ / "args"));
}

// Bytes as the programs that write them start their files.
const std::string kZipBytes("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
// The length is passed because the bytes contain zeros, at which a plain C string would end: eight
// bytes of signature and four zeros make 12.
const std::string kOleBytes("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\x00\x00\x00\x00", 12);
const std::string kWindowsProgram("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14);

// Files go through the same desktop (this fixture's), so their tests live here: GLib reads the
// XDG folders once per process.
TEST_F(UrlOpenerDesktopTest, FileOpenerHandsOnlyInnocentFilesUnderTheRootToTheDesktop)
{
    const auto cache = *root_ / "cache";
    // A repeated run keeps the same desktop, and create_symlink() below throws if the link is
    // already there.
    std::filesystem::remove_all(cache);
    const auto outside = *root_ / "outside";
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(cache / "mail");
    std::filesystem::create_directories(outside);
    std::ofstream(cache / "mail/report.docx", std::ios::binary) << kZipBytes;
    std::ofstream(cache / "mail/photos.zip", std::ios::binary) << kZipBytes;
    std::ofstream(cache / "mail/run.sh") << "#!/bin/sh\ntouch pwned\n";
    std::ofstream(cache / "mail/launcher.desktop")
        << "[Desktop Entry]\nType=Application\nExec=touch pwned\n";
    std::ofstream(cache / "mail/executable.zip", std::ios::binary) << kZipBytes;
    // The bytes are the same as in photos.zip, so the execute bit is the only thing that can get
    // this file refused.
    chmod((cache / "mail/executable.zip").c_str(), 0755);
    std::ofstream(outside / "secret.docx", std::ios::binary) << kZipBytes;
    // The link's own path lies under the root; only following it shows that the file does not.
    std::filesystem::create_symlink(outside / "secret.docx", cache / "mail/link.docx");

    struct Case {
        const char* name;
        std::filesystem::path path;
        DesktopKind kind;
        bool opens;
    };
    // The dot-dot case climbs from cache/mail to the desktop's folder and down into outside, so
    // the path begins with the root as text but names a file beyond it. A folder, the root itself
    // and a missing file are refused as well: only an existing regular file can be opened.
    const Case cases[] = {
        { "office document", cache / "mail/report.docx", DesktopKind::WordDocument, true },
        { "archive", cache / "mail/photos.zip", DesktopKind::ZipArchive, true },
        { "script", cache / "mail/run.sh", DesktopKind::WordDocument, false },
        { "desktop entry", cache / "mail/launcher.desktop", DesktopKind::ZipArchive, false },
        { "executable bit", cache / "mail/executable.zip", DesktopKind::ZipArchive, false },
        { "outside the root", outside / "secret.docx", DesktopKind::WordDocument, false },
        { "dot-dot out of the root", cache / "mail/../../outside/secret.docx",
            DesktopKind::WordDocument, false },
        { "link out of the root", cache / "mail/link.docx", DesktopKind::WordDocument, false },
        { "a folder", cache / "mail", DesktopKind::ZipArchive, false },
        { "the root itself", cache, DesktopKind::ZipArchive, false },
        { "missing", cache / "mail/gone.docx", DesktopKind::WordDocument, false },
    };
    // The same table runs in both modes, so the recording opener has to apply the same checks as
    // the one that starts a program.
    for (FileLaunch launch : { FileLaunch::Record, FileLaunch::Desktop }) {
        FileOpener opener(launch);
        std::vector<std::string> opened, refused;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (launch == FileLaunch::Desktop ? " desktop" : ""));
            std::filesystem::remove(*root_ / "args");
            EXPECT_EQ(opener.openFile(c.path, cache, c.kind), c.opens);
            (c.opens ? opened : refused).push_back(c.path.string());
            // Only this mode starts the stub; in the recording mode there is no argument file to
            // wait for.
            if (launch == FileLaunch::Desktop && c.opens) {
                EXPECT_EQ(stubArguments(1), (std::vector<std::string> { "1", c.path.string() }));
            }
        }
        // Both lists keep the order of the calls and the paths as they were passed, so the dot-dot
        // path is listed with its dots.
        EXPECT_EQ(opener.openedFiles(), opened);
        EXPECT_EQ(opener.refusedFiles(), refused);
    }
    // The script and the desktop entry would both have made a file of this name. The working
    // directory and the script's own folder are checked.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(cache / "mail/pwned"));
}

// A file reaches the desktop only when its name and its bytes both say the kind its viewer was
// chosen for: a program under an archive's or a document's name, or one whose own name says
// what it is, reaches no handler, though the desktop has one for every type here.
TEST_F(UrlOpenerDesktopTest, FileOpenerSendsOnlyTheKindChosenByNameAndBytes)
{
    const auto cache = *root_ / "kinds";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    struct Case {
        const char* stored;  // the file's name in the cache
        const std::string* bytes;
        DesktopKind kind;  // what the viewer was chosen for
        bool opens;
    };
    // Either container is accepted under a document's name, as renamed.doc shows with its ZIP
    // bytes. The bytes alone are not enough: setup.msi starts like old.doc and app.jar like
    // photos.zip, yet their names get them refused. In the last group name and bytes may agree
    // with each other, but not with the chosen kind.
    const Case cases[] = {
        // What a colleague sends.
        { "report.docx", &kZipBytes, DesktopKind::WordDocument, true },
        { "old.doc", &kOleBytes, DesktopKind::WordDocument, true },
        { "renamed.doc", &kZipBytes, DesktopKind::WordDocument, true },
        { "sheet.xls", &kOleBytes, DesktopKind::ExcelWorkbook, true },
        { "slides.pptx", &kZipBytes, DesktopKind::PowerPointSlides, true },
        { "photos.zip", &kZipBytes, DesktopKind::ZipArchive, true },
        { "REPORT.DOCX", &kZipBytes, DesktopKind::WordDocument, true },
        // A program under an archive's or a document's name.
        { "9-zip", &kWindowsProgram, DesktopKind::ZipArchive, false },
        { "2-doc", &kWindowsProgram, DesktopKind::WordDocument, false },
        { "9-zip.zip", &kWindowsProgram, DesktopKind::ZipArchive, false },
        { "2-doc.doc", &kWindowsProgram, DesktopKind::WordDocument, false },
        { "program.docx", &kWindowsProgram, DesktopKind::WordDocument, false },
        // Programs under their own names, whatever the viewer was chosen for.
        { "tool.exe", &kWindowsProgram, DesktopKind::WordDocument, false },
        { "setup.msi", &kOleBytes, DesktopKind::WordDocument, false },
        { "app.jar", &kZipBytes, DesktopKind::ZipArchive, false },
        // Name and viewer disagree.
        { "other.docx", &kZipBytes, DesktopKind::ZipArchive, false },
        { "other.zip", &kZipBytes, DesktopKind::WordDocument, false },
        { "archive.docx", &kOleBytes, DesktopKind::ExcelWorkbook, false },
    };
    FileOpener opener(FileLaunch::Desktop);
    std::vector<std::string> opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before openFile() looks at them.
        std::ofstream(cache / c.stored, std::ios::binary) << *c.bytes;
        std::filesystem::remove(*root_ / "args");
        EXPECT_EQ(opener.openFile(cache / c.stored, cache, c.kind), c.opens);
        if (c.opens) {
            opened.push_back((cache / c.stored).string());
            EXPECT_EQ(
                stubArguments(1), (std::vector<std::string> { "1", (cache / c.stored).string() }));
        } else {
            // The file was removed just above, so finding it here would mean that the stub was
            // started for a refused file.
            EXPECT_FALSE(std::filesystem::exists(*root_ / "args"));
        }
    }
    EXPECT_EQ(opener.openedFiles(), opened);
    // Of the 18 cases 7 open, which leaves 11 refused.
    EXPECT_EQ(opener.refusedFiles().size(), std::size(cases) - opened.size());
}

TEST_F(UrlOpenerDesktopTest, FileOpenerSaysNoWithoutAnApplicationOrADesktop)
{
    const auto cache = *root_ / "cache2";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    // No application of this desktop takes RAR archives.
    std::ofstream(cache / "photos.rar", std::ios::binary) << std::string("Rar!\x1a\x07\x00", 7);
    std::ofstream(cache / "report.docx", std::ios::binary) << std::string("PK\x03\x04", 4);
    FileOpener desktop(FileLaunch::Desktop);
    // The archive passes the checks on name, bytes and kind, but its type is not among
    // kStubFileTypes, so the desktop has no application for it.
    EXPECT_FALSE(desktop.openFile(cache / "photos.rar", cache, DesktopKind::RarArchive));
    EXPECT_TRUE(desktop.openedFiles().empty());
    EXPECT_TRUE(desktop.refusedFiles().empty()) << "allowed, only not handled";

    FileOpener none(FileLaunch::Unavailable);
    // The document is of a kind the stub takes, so the answer comes from the launch mode and not
    // from the file.
    EXPECT_FALSE(none.openFile(cache / "report.docx", cache, DesktopKind::WordDocument));
    EXPECT_TRUE(none.openedFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(*root_ / "args"));
}

TEST(FileOpenerSettingTest, WithoutADisplayNothingOpensUnlessRecording)
{
    struct Case {
        const char* setting;  // nullptr: unset
        const char* display;
        FileLaunch expected;
    };
    // The recording setting wins with or without a display. Without either, files cannot be opened
    // at all, where the URL opener in the next test falls back to recording.
    const Case cases[] = {
        { nullptr, ":5", FileLaunch::Desktop },
        { "record", ":5", FileLaunch::Record },
        { "record", nullptr, FileLaunch::Record },
        { nullptr, nullptr, FileLaunch::Unavailable },
    };
    const char* savedSetting = std::getenv("ORBALT_URL_OPENER");
    // A copy, because setenv() may overwrite or move the text that getenv() pointed to. Afterwards
    // the pointer only tells whether the variable was set.
    const std::string setting = savedSetting ? savedSetting : "";
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string display = savedDisplay ? savedDisplay : "";
    const char* savedWayland = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland = savedWayland ? savedWayland : "";
    // A Wayland display of the machine running the test must not stand in for a missing DISPLAY in
    // the cases.
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.setting ? c.setting : "-") + " " + (c.display ? c.display : "-"));
        // A null entry has to unset the variable: setenv() takes no null value, and an empty value
        // is not the same as an unset one.
        c.setting ? setenv("ORBALT_URL_OPENER", c.setting, 1) : unsetenv("ORBALT_URL_OPENER");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        EXPECT_EQ(FileOpener::launchFromSettings(), c.expected);
    }
    // Puts back both states, set and unset. WAYLAND_DISPLAY needs no second branch, since it is
    // already unset here.
    savedSetting ? setenv("ORBALT_URL_OPENER", setting.c_str(), 1) : unsetenv("ORBALT_URL_OPENER");
    savedDisplay ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");
    if (savedWayland)
        setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

TEST(UrlOpenerSettingTest, TheSettingOrAMissingDisplayKeepsTheRecordingOpener)
{
    struct Case {
        const char* setting;  // nullptr: unset
        const char* display;
        UrlLaunch expected;
    };
    // With a display, leaving the setting out and setting it to "desktop" come to the same.
    // Without a display and a setting, URLs are recorded rather than sent to a handler.
    const Case cases[] = {
        { nullptr, ":5", UrlLaunch::Desktop },
        { "record", ":5", UrlLaunch::Record },
        { "desktop", ":5", UrlLaunch::Desktop },
        { nullptr, nullptr, UrlLaunch::Record },
    };
    const char* savedSetting = std::getenv("ORBALT_URL_OPENER");
    // Copied before the loop changes the environment, as in the test above, and put back after it.
    const std::string setting = savedSetting ? savedSetting : "";
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string display = savedDisplay ? savedDisplay : "";
    const char* savedWayland = std::getenv("WAYLAND_DISPLAY");
    const std::string wayland = savedWayland ? savedWayland : "";
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.setting ? c.setting : "-") + " " + (c.display ? c.display : "-"));
        c.setting ? setenv("ORBALT_URL_OPENER", c.setting, 1) : unsetenv("ORBALT_URL_OPENER");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        EXPECT_EQ(UrlOpener::launchFromSettings(), c.expected);
    }
    savedSetting ? setenv("ORBALT_URL_OPENER", setting.c_str(), 1) : unsetenv("ORBALT_URL_OPENER");
    savedDisplay ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY");
    if (savedWayland)
        setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

}  // namespace
}  // namespace device
