// Attachments of every kind opened from a mail's attachment rows, from launch against Dovecot
// and the SMTP stand-in on loopback: 张伟 logs in, taps 邮箱, adds carol's account, opens the
// inbox and the one message there, whose parts are a video, a sound, a PDF, a Word document
// and an archive made in the test. On each row the user taps the download button and then
// "打开": the video plays in the player with the colour bars drawn, to its end; the sound plays
// to its end on the clock; the PDF shows its pages in the PDF viewer; the Word document goes
// to the desktop from the mail cache; and with no desktop, the archive says it cannot be opened.
#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/AudioEar.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TestPdf.h"
#include "testservers/smtp/SmtpServer.h"

#include "platform/device/AudioPlayer.h"
#include "platform/device/FileOpener.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
        // No display: the body page is the web view's placeholder and the desktop is recorded.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                saved_.emplace_back(name, value);
                ::unsetenv(name);
            }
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
    void TearDown() override
    {
        MailDovecotRoadTest::TearDown();
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // carol's inbox holds only the message with the attachments, made here.
    void storeTheMessage()
    {
        const auto made = home_.path() / "made";
        std::filesystem::create_directories(made);
        auto read = [](const std::filesystem::path& path) {
            auto bytes = foundation::FileManager::defaultManager().contents(path);
            EXPECT_TRUE(bytes.ok()) << path;
            return bytes.ok() ? bytes.value() : foundation::Data {};
        };
        ASSERT_EQ(testsupport::makeMp4Video(made / "video.mp4", 20), "");
        ASSERT_EQ(testsupport::makeWavSound(made / "sound.wav", 1.0), "");
        ASSERT_TRUE(testpdf::writePdf(made / "report.pdf", kReportPages));
        const std::string zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
        const std::vector<Attachment> parts = {
            { kVideo, "video/mp4", read(made / "video.mp4") },
            { kSound, "audio/x-wav", read(made / "sound.wav") },
            { kReport, "application/pdf", read(made / "report.pdf"), true },
            { kDocument, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                foundation::Data(zip.begin(), zip.end()), true },
            { kArchive, "application/zip", foundation::Data(zip.begin(), zip.end()) },
        };
        for (const auto& [name, bytes] :
            { std::pair { kVideo, &parts[0].bytes }, std::pair { kReport, &parts[2].bytes } })
            ASSERT_GT(bytes->size(), 1000u) << name;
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
        EXPECT_EQ(viewer->attachmentTable()->numberOfRowsInSection(0), 5);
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

    std::vector<std::pair<std::string, std::string>> saved_;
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

}  // namespace
}  // namespace shelltest
