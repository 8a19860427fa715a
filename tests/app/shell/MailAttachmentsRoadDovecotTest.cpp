// Attachments of every kind opened from a mail's attachment rows, from launch against Dovecot
// and the SMTP stand-in on loopback: 张伟 logs in, taps 邮箱, adds carol's account, opens the
// inbox and the one message there, whose parts are a video, a sound, a PDF, a Word document
// and an archive made in the test. On each row the user taps the download button and then
// "打开": the video plays in the player with the colour bars drawn, to its end; the sound plays
// to its end on the clock; the PDF shows its pages in the PDF viewer; the Word document goes
// to the desktop from the mail cache; and with no desktop, the archive says it cannot be opened.
// A video whose bytes crash the RealMedia demuxer says it cannot play, and the app goes on: the
// next video plays.
#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/common/JTWebViewController.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/AudioEar.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestPdf.h"
#include "testservers/smtp/SmtpServer.h"

#include "platform/device/AudioPlayer.h"
#include "platform/device/FileOpener.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace shelltest {
namespace {

using testsupport::DovecotServer;

constexpr const char* kUser = "carol";
constexpr const char* kSubject = "项目资料";
constexpr const char* kVideo = "演示.mp4";
constexpr const char* kSound = "录音.wav";
constexpr const char* kReport = "季度报告.pdf";
constexpr const char* kDocument = "方案.docx";
constexpr const char* kArchive = "资料.zip";
constexpr int kReportPages = 3;

using Ear = testsupport::AudioEar;

std::string encodedWord(const std::string& text)
{
    return "=?UTF-8?B?" + foundation::Base64::encode(std::string_view(text)) + "?=";
}

// `bytes` in Base64 lines of 76 characters, as mail programs send them.
std::string base64Lines(const foundation::Data& bytes)
{
    const std::string all = foundation::Base64::encode(bytes);
    std::string out;
    for (std::size_t at = 0; at < all.size(); at += 76)
        out += all.substr(at, 76) + "\r\n";
    return out;
}

struct Attachment {
    std::string name;
    std::string mimeType;
    foundation::Data bytes;
    // The file name as RFC 2231 parameters (filename*=UTF-8''…) instead of encoded words.
    bool extendedName = false;
};

std::string percentEncoded(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')
            out += static_cast<char>(c);
        else
            out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

// A message from alice to carol with a short HTML body and `parts` attached.
std::string messageWith(const std::vector<Attachment>& parts)
{
    const std::string boundary = "=_orbalt_road_attachments";
    std::string out = "From: Alice <alice@orbalt.test>\r\nTo: carol@orbalt.test\r\nSubject: "
        + encodedWord(kSubject)
        + "\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <attachments@orbalt.test>\r\n"
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\""
        + boundary + "\"\r\n\r\n--" + boundary
        + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>资料见附件。</p>\r\n";
    for (const Attachment& a : parts) {
        out += "--" + boundary + "\r\n";
        if (a.extendedName) {
            out += "Content-Type: " + a.mimeType
                + "\r\nContent-Disposition: attachment;\r\n filename*=UTF-8''"
                + percentEncoded(a.name) + "\r\n";
        } else {
            out += "Content-Type: " + a.mimeType + "; name=\"" + encodedWord(a.name)
                + "\"\r\nContent-Disposition: attachment; filename=\"" + encodedWord(a.name)
                + "\"\r\n";
        }
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(a.bytes);
    }
    return out + "--" + boundary + "--\r\n";
}

class MailAttachmentsRoadDovecotTest : public MailDovecotRoadTest {
protected:
    void SetUp() override
    {
        MailDovecotRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(storeTheMessage());
    }
    void beforeMailServices() override
    {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        device::AudioPlayer::setSink(ear_);
        files_ = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
        device::FileOpener::setShared(files_);
    }
    void afterMailServices() override
    {
        device::FileOpener::setShared(nullptr);
        device::AudioPlayer::setSink({});
        media::MediaPlayer::setSyncToClock(true);
    }
    void TearDown() override { MailDovecotRoadTest::TearDown(); }

    // The message's attachments, made in `made`; empty when they could not be made.
    virtual std::vector<Attachment> attachments(const std::filesystem::path& made)
    {
        if (testsupport::makeMp4Video(made / "video.mp4", 20) != ""
            || testsupport::makeWavSound(made / "sound.wav", 1.0) != ""
            || !testpdf::writePdf(made / "report.pdf", kReportPages))
            return {};
        const std::string zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
        std::vector<Attachment> parts = {
            { kVideo, "video/mp4", readFile(made / "video.mp4") },
            { kSound, "audio/x-wav", readFile(made / "sound.wav") },
            { kReport, "application/pdf", readFile(made / "report.pdf"), true },
            { kDocument, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                foundation::Data(zip.begin(), zip.end()), true },
            { kArchive, "application/zip", foundation::Data(zip.begin(), zip.end()) },
        };
        for (const auto& [name, bytes] :
            { std::pair { kVideo, &parts[0].bytes }, std::pair { kReport, &parts[2].bytes } })
            EXPECT_GT(bytes->size(), 1000u) << name;
        return parts;
    }
    static foundation::Data readFile(const std::filesystem::path& path)
    {
        auto bytes = foundation::FileManager::defaultManager().contents(path);
        EXPECT_TRUE(bytes.ok()) << path;
        return bytes.ok() ? bytes.value() : foundation::Data {};
    }

    // carol's inbox holds only the message with the attachments, made here.
    void storeTheMessage()
    {
        const auto made = home_.path() / "made";
        std::filesystem::create_directories(made);
        const std::vector<Attachment> parts = attachments(made);
        ASSERT_FALSE(parts.empty());
        for (std::uint32_t uid : uids("INBOX"))
            ASSERT_TRUE(dovecot_->expunge(kUser, "INBOX", uid));
        auto uid = dovecot_->saveMessage(kUser, "INBOX", messageWith(parts));
        ASSERT_TRUE(uid);
        uid_ = *uid;
        bytes_.clear();
        for (const Attachment& a : parts)
            bytes_.emplace_back(a.name, a.bytes);
    }

    [[nodiscard]] std::vector<std::uint32_t> uids(const char* folder)
    {
        return dovecot_->uids(kUser, folder).value_or(std::vector<std::uint32_t> {});
    }

    // From launch: the login, 邮箱, carol's account added through the provider list, the inbox
    // and the message's row; the viewer once its body shows.
    std::shared_ptr<JTMessageVC> openTheMessage()
    {
        launchAndLogIn(app_);
        if (HasFatalFailure())
            return nullptr;
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        auto home = openMailTab(*tabs);
        EXPECT_TRUE(nav_);
        if (!home || !addMailbox(*home, kUser))
            return nullptr;
        EXPECT_TRUE(settle([&] {
            return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
                && ui::drive::findShownByText(*home->view(), "收件箱");
        }));
        EXPECT_EQ(home->currentUserName(), DovecotServer::address(kUser));
        auto inboxRow = ui::drive::findShownByText(*home->view(), "收件箱");
        if (!inboxRow || !ui::drive::tap(*inboxRow))
            return nullptr;
        pause();
        auto list = top<JTMailListVC>();
        if (!list)
            return nullptr;
        EXPECT_TRUE(settle([&] { return list->paging().size() == 1u && !list->isReloading(); }));
        pause();
        auto row = ui::drive::findShownByText(*list->view(), kSubject);
        EXPECT_TRUE(row);
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        pause();
        auto viewer = top<JTMessageVC>();
        EXPECT_TRUE(viewer);
        if (!viewer)
            return nullptr;
        EXPECT_TRUE(settle([&] { return viewer->isBodyShown(); }));
        EXPECT_EQ(
            viewer->attachmentTable()->numberOfRowsInSection(0), static_cast<long>(bytes_.size()));
        return viewer;
    }

    // The row of the attachment `name`, the body scrolled down to the list; null when none.
    std::shared_ptr<JTAttachmentCell> row(JTMessageVC& viewer, const std::string& name)
    {
        auto table = viewer.attachmentTable();
        for (long i = 0; i < table->numberOfRowsInSection(0); ++i) {
            auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
                table->cellForRowAtIndexPath({ 0, i }));
            if (!cell || cell->part().filename != name)
                continue;
            auto& body = *viewer.messageWebView();
            body.setContentOffset({ 0, body.footerView()->frame().origin.y });
            window->layoutIfNeeded();
            return cell;
        }
        return nullptr;
    }
    // The download button of the row, then "打开" once the engine has stored the file; the
    // stored file's path.
    std::optional<std::string> downloadAndOpen(JTMessageVC& viewer, const std::string& name)
    {
        auto cell = row(viewer, name);
        EXPECT_TRUE(cell) << name;
        if (!cell)
            return std::nullopt;
        EXPECT_TRUE(cell->openButton()->isHidden());
        if (!ui::drive::tap(*cell->downloadButton()))
            return std::nullopt;
        EXPECT_TRUE(settle([&] { return !cell->openButton()->isHidden(); })) << name;
        auto stored = JTMailCore2Manager::shareDefaultInstance()->getAttachment(
            DovecotServer::address(kUser), "INBOX", uid_, cell->part());
        EXPECT_TRUE(stored) << name;
        if (!stored)
            return std::nullopt;
        // The whole part, as sent.
        auto kept = foundation::FileManager::defaultManager().contents(*stored);
        EXPECT_TRUE(kept.ok());
        for (const auto& [sent, bytes] : bytes_) {
            if (sent == name) {
                EXPECT_TRUE(kept.ok() && kept.value() == bytes) << name;
            }
        }
        const std::string cache = JTMailCore2Manager::shareDefaultInstance()->mailCacheDir();
        EXPECT_EQ(stored->rfind(cache, 0), 0u) << *stored;
        if (!ui::drive::tap(*cell->openButton()))
            return std::nullopt;
        pause(0.5);
        return stored;
    }

    // No display: the body page is the web view's placeholder and the desktop is recorded.
    testsupport::ScopedNoDisplay noDisplay_;
    std::shared_ptr<Ear> ear_ = std::make_shared<Ear>();
    std::shared_ptr<device::FileOpener> files_;
    std::uint32_t uid_ = 0;
    std::vector<std::pair<std::string, foundation::Data>> bytes_;
};

TEST_F(MailAttachmentsRoadDovecotTest, TheVideoAndTheSoundPlayInThePlayer)
{
    auto viewer = openTheMessage();
    ASSERT_TRUE(viewer);

    // The video, decoded as fast as it goes: its frames drawn, then its end.
    media::MediaPlayer::setSyncToClock(false);
    auto video = downloadAndOpen(*viewer, kVideo);
    ASSERT_TRUE(video);
    auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playedPath(), *video);
    EXPECT_EQ(player->fileName(), kVideo);
    ASSERT_TRUE(settle([&] {
        return player->state() != JTMediaPlayerVC::State::Loading
            && player->state() != JTMediaPlayerVC::State::Playing;
    }));
    ASSERT_EQ(player->state(), JTMediaPlayerVC::State::Ended);
    ASSERT_TRUE(player->mediaPlayer());
    EXPECT_TRUE(player->mediaPlayer()->hasVideo());
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_FALSE(player->pictureView()->isHidden());
    EXPECT_EQ(player->timeLabel()->text(), "00:02 / 00:02");
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
    ASSERT_TRUE(player->pictureView()->image());
    EXPECT_EQ(player->pictureView()->image()->pixelWidth(), 320);
    // The 4:3 picture fills the view's width in its middle: each colour bar as drawn.
    auto shot = ui::Renderer::renderImage(*player->pictureView(), 1.0);
    ASSERT_TRUE(shot);
    const ui::Size size = player->pictureView()->bounds().size;
    const double above = (size.height - 240 * size.width / 320) / 2;
    for (int bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const ui::Color c = shot->pixelColor(static_cast<int>((bar + 0.5) * size.width / 7),
            static_cast<int>(above + 60 * size.width / 320));
        const auto& want = testsupport::kSmpteBars[bar];
        EXPECT_NEAR(c.red * 255, want.r, 24);
        EXPECT_NEAR(c.green * 255, want.g, 24);
        EXPECT_NEAR(c.blue * 255, want.b, 24);
    }
    ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
    pause();
    EXPECT_FALSE(viewer->presentedViewController());
    EXPECT_EQ(top<JTMessageVC>(), viewer);

    // The sound, through the audio device, on the clock: a second of it at 8 kHz.
    auto sound = downloadAndOpen(*viewer, kSound);
    ASSERT_TRUE(sound);
    player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playedPath(), *sound);
    EXPECT_EQ(player->fileName(), kSound);
    EXPECT_TRUE(player->audioPlayer());
    EXPECT_EQ(player->fileNameLabel()->text(), kSound);
    EXPECT_TRUE(player->pictureView()->isHidden());
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    clock->runFor(1.5);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Ended);
    EXPECT_EQ(ear_->heard, 8000u);
    EXPECT_EQ(ear_->rate, 8000);
    EXPECT_EQ(player->timeLabel()->text(), "00:01 / 00:01");
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
    ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
    pause();
    EXPECT_FALSE(viewer->presentedViewController());
    EXPECT_TRUE(files_->openedFiles().empty());
}

TEST_F(MailAttachmentsRoadDovecotTest, ThePdfOfficeDocumentsAndArchivesOpenWhereTheyCan)
{
    auto viewer = openTheMessage();
    ASSERT_TRUE(viewer);

    // The PDF in the PDF viewer: its three pages, the first one's red square drawn.
    auto report = downloadAndOpen(*viewer, kReport);
    ASSERT_TRUE(report);
    std::shared_ptr<JTPdfViewerVC> pdf;
    ASSERT_TRUE(settle([&] {
        pdf = top<JTPdfViewerVC>();
        return pdf && pdf->state() != JTPdfViewerVC::State::Loading && pdf->pdfView()->pageImage(0);
    }));
    EXPECT_EQ(pdf->state(), JTPdfViewerVC::State::Shown);
    EXPECT_EQ(pdf->path(), *report);
    EXPECT_EQ(pdf->title(), kReport);
    EXPECT_EQ(pdf->pdfView()->document()->pageCount(), kReportPages);
    EXPECT_EQ(pdf->pdfView()->pageLabel()->text(), "1 / 3");
    EXPECT_TRUE(ui::drive::isShown(*pdf->pdfView()->pageLabel()));
    auto page = pdf->pdfView()->pageImage(0);
    EXPECT_TRUE(
        ui::testing::colorNear(page->pixelColor(page->pixelWidth() / 4, page->pixelHeight() / 6),
            ui::Color::rgb(255, 0, 0)));
    EXPECT_TRUE(files_->openedFiles().empty());
    nav_->popViewController(false);
    pause();
    ASSERT_EQ(top<JTMessageVC>(), viewer);

    // The Word document goes to the desktop, exactly the stored file; the viewer stays.
    auto document = downloadAndOpen(*viewer, kDocument);
    ASSERT_TRUE(document);
    EXPECT_EQ(files_->openedFiles(), std::vector<std::string> { *document });
    EXPECT_TRUE(files_->refusedFiles().empty());
    EXPECT_EQ(top<JTMessageVC>(), viewer);
    EXPECT_FALSE(viewer->presentedViewController());
    EXPECT_FALSE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));

    // No desktop to show the archive: the viewer says it cannot be opened, nothing is handed on.
    auto none = std::make_shared<device::FileOpener>(device::FileLaunch::Unavailable);
    device::FileOpener::setShared(none);
    auto archive = downloadAndOpen(*viewer, kArchive);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
    EXPECT_TRUE(none->openedFiles().empty());
    EXPECT_EQ(files_->openedFiles().size(), 1u);
    EXPECT_EQ(top<JTMessageVC>(), viewer);
    EXPECT_FALSE(viewer->presentedViewController());
    device::FileOpener::setShared(files_);
}

// The same road with the desktop's own handlers: a private desktop (XDG folders of its own)
// whose default application for every type here, programs included, is a stub that only
// records its argument. GLib reads those folders once per process, so the road runs in a
// child process started with them; the parent only starts it and reads its verdict.
constexpr const char* kDesktopFolderVariable = "ORBALT_TEST_ATTACHMENT_DESKTOP";

constexpr const char* kHandledTypes[] = {
    "application/zip",
    "application/msword",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-java-archive",
    "application/x-ole-storage",
    "application/octet-stream",
};

// A sender's files: programs named as an archive, a document and themselves, and a colleague's
// real Word document and archive.
constexpr const char* kProgramAsZip = "zip";
constexpr const char* kProgramAsDoc = "doc";
constexpr const char* kProgramAsDocx = "方案.docx";
constexpr const char* kProgramExe = "tool.exe";
constexpr const char* kProgramMsi = "setup.msi";
constexpr const char* kProgramJar = "app.jar";
constexpr const char* kRealDocument = "计划.docx";
constexpr const char* kRealArchive = "资料.zip";

class MailAttachmentsDesktopDovecotTest : public MailAttachmentsRoadDovecotTest {
protected:
    void SetUp() override
    {
        // The parent starts the child and nothing else.
        if (const char* folder = std::getenv(kDesktopFolderVariable))
            desktop_ = folder;
        if (!desktop_.empty())
            MailAttachmentsRoadDovecotTest::SetUp();
    }
    void TearDown() override
    {
        if (!desktop_.empty())
            MailAttachmentsRoadDovecotTest::TearDown();
    }
    void beforeMailServices() override
    {
        MailAttachmentsRoadDovecotTest::beforeMailServices();
        files_ = std::make_shared<device::FileOpener>(device::FileLaunch::Desktop);
        device::FileOpener::setShared(files_);
    }
    std::vector<Attachment> attachments(const std::filesystem::path&) override
    {
        const std::string program("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14);
        const std::string ole("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\x00\x00\x00\x00", 12);
        const std::string jar("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
        auto data
            = [](const std::string& bytes) { return foundation::Data(bytes.begin(), bytes.end()); };
        const auto fixtures
            = std::filesystem::path(ORBALT_SOURCE_DIR) / "tests/fixtures/platform/cloud";
        return {
            { kProgramAsZip, "application/zip", data(program) },
            { kProgramAsDoc, "application/msword", data(program) },
            { kProgramAsDocx,
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                data(program), true },
            { kProgramExe, "application/x-msdownload", data(program) },
            { kProgramMsi, "application/x-msi", data(ole) },
            { kProgramJar, "application/java-archive", data(jar) },
            { kRealDocument,
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                readFile(fixtures / "plan.docx"), true },
            { kRealArchive, "application/zip", readFile(fixtures / "notes.zip") },
        };
    }

    // Makes the private desktop and runs this test in a child process on it.
    void runInChild()
    {
        char pattern[] = "/tmp/orbalt-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::filesystem::path root(pattern);
        std::filesystem::create_directories(root / "data/applications");
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "system");
        std::ofstream(root / "stub.sh")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> "
            << (root / "args").string() << "\n";
        ::chmod((root / "stub.sh").c_str(), 0755);
        std::string types;
        std::string defaults = "[Default Applications]\n";
        for (const char* type : kHandledTypes) {
            types += std::string(type) + ";";
            defaults += std::string(type) + "=orbalt-record.desktop\n";
        }
        std::ofstream(root / "data/applications/orbalt-record.desktop")
            << "[Desktop Entry]\nType=Application\nName=Record\nExec="
            << (root / "stub.sh").string() << " %f\nMimeType=" << types << "\nNoDisplay=true\n";
        std::ofstream(root / "config/mimeapps.list") << defaults;
        // The machine's type table, so files are known by their names and bytes; none of its
        // applications.
        std::filesystem::create_directory_symlink("/usr/share/mime", root / "system/mime");

        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(length, 0);
        self[length] = '\0';
        testsupport::ProcessResult run;
        {
            testsupport::ScopedEnv folder(kDesktopFolderVariable, root.string());
            testsupport::ScopedEnv dataHome("XDG_DATA_HOME", (root / "data").string());
            testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", (root / "config").string());
            testsupport::ScopedEnv dataDirs("XDG_DATA_DIRS", (root / "system").string());
            testsupport::ScopedEnv configDirs("XDG_CONFIG_DIRS", (root / "system").string());
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            run = testsupport::runProcess({ self,
                std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name() });
        }
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
        std::filesystem::remove_all(root);
    }

    // The stub's arguments once `count` of them are written (it runs in a process of its own:
    // this waits in real time, at most 10 s).
    [[nodiscard]] std::vector<std::string> handled(std::size_t count) const
    {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            lines.clear();
            std::ifstream in(std::filesystem::path(desktop_) / "args");
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return lines;
    }

    std::string desktop_;
};

TEST_F(MailAttachmentsDesktopDovecotTest, ProgramsReachNoHandlerAndDocumentsReachTheirs)
{
    if (desktop_.empty()) {
        runInChild();
        return;
    }
    auto viewer = openTheMessage();
    ASSERT_TRUE(viewer);

    // Taken as an archive or a document by their names, they are programs by their bytes: the
    // viewer says so and the desktop gets nothing.
    std::vector<std::string> refused;
    for (const char* name : { kProgramAsZip, kProgramAsDoc, kProgramAsDocx }) {
        SCOPED_TRACE(name);
        auto stored = downloadAndOpen(*viewer, name);
        ASSERT_TRUE(stored);
        refused.push_back(*stored);
        EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
        EXPECT_EQ(top<JTMessageVC>(), viewer);
        Alert::dismissLoadingView();
        clock->runFor(2);
    }
    // The stored names keep the extension the viewer was chosen by.
    EXPECT_TRUE(refused[0].ends_with("-zip.zip")) << refused[0];
    EXPECT_TRUE(refused[1].ends_with("-doc.doc")) << refused[1];
    // Programs named as such open in the in-app page, which cannot show them and says so.
    for (const char* name : { kProgramExe, kProgramMsi, kProgramJar }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(downloadAndOpen(*viewer, name));
        std::shared_ptr<JTWebViewController> page;
        ASSERT_TRUE(settle([&] {
            page = top<JTWebViewController>();
            return page && !page->noticeLabel()->isHidden();
        }));
        EXPECT_EQ(page->noticeLabel()->text(), "无法打开，暂不支持该文件。");
        nav_->popViewController(false);
        pause();
        ASSERT_EQ(top<JTMessageVC>(), viewer);
    }
    EXPECT_EQ(files_->refusedFiles(), refused);
    EXPECT_TRUE(files_->openedFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(desktop_) / "args"));

    // A colleague's Word document and archive still reach their application, as the files the
    // mail cache keeps.
    auto document = downloadAndOpen(*viewer, kRealDocument);
    ASSERT_TRUE(document);
    auto archive = downloadAndOpen(*viewer, kRealArchive);
    ASSERT_TRUE(archive);
    EXPECT_EQ(files_->openedFiles(), (std::vector<std::string> { *document, *archive }));
    auto launched = handled(2);
    std::sort(launched.begin(), launched.end());
    std::vector<std::string> expected { *document, *archive };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(launched, expected);
    EXPECT_EQ(files_->refusedFiles(), refused);
}

// A message whose first video is 50 bytes of RealMedia that crash the demuxer of Debian's
// GStreamer (tests/fixtures/platform/media), and whose second is an ordinary video.
class MailHostileVideoRoadDovecotTest : public MailAttachmentsRoadDovecotTest {
protected:
    static constexpr const char* kHostile = "会议录像.mp4";
    static constexpr const char* kOrdinary = "演示.mp4";

    std::vector<Attachment> attachments(const std::filesystem::path& made) override
    {
        if (testsupport::makeMp4Video(made / "video.mp4", 20) != "")
            return {};
        return { { kHostile, "video/mp4",
                     readFile(std::filesystem::path(ORBALT_SOURCE_DIR)
                         / "tests/fixtures/platform/media/realmedia-stream-header-cut.rm") },
            { kOrdinary, "video/mp4", readFile(made / "video.mp4") } };
    }
};

TEST_F(MailHostileVideoRoadDovecotTest, AVideoThatCrashesItsDecoderSaysSoAndTheNextPlays)
{
    auto viewer = openTheMessage();
    ASSERT_TRUE(viewer);
    media::MediaPlayer::setSyncToClock(false);

    ASSERT_TRUE(downloadAndOpen(*viewer, kHostile));
    auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    // The decoder's process dies in real time; the virtual clock waits (its load time-out would
    // say the same, for another reason).
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return player->state() != JTMediaPlayerVC::State::Loading; }, 30));
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
    EXPECT_TRUE(ui::drive::findShownByText(*player->view(), "无法播放此文件"));
    EXPECT_TRUE(ui::drive::findShownByText(*player->view(), kHostile));
    EXPECT_TRUE(player->playButton()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
    pause();
    EXPECT_FALSE(viewer->presentedViewController());
    EXPECT_EQ(top<JTMessageVC>(), viewer);

    ASSERT_TRUE(downloadAndOpen(*viewer, kOrdinary));
    player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            return player->state() != JTMediaPlayerVC::State::Loading
                && player->state() != JTMediaPlayerVC::State::Playing;
        },
        30));
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Ended);
    ASSERT_TRUE(player->pictureView()->image());
    EXPECT_EQ(player->pictureView()->image()->pixelWidth(), 320);
    EXPECT_TRUE(player->messageLabel()->isHidden());
}

}  // namespace
}  // namespace shelltest
