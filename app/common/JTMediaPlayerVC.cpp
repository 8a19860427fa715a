// In the page, the element reads the file through a scheme of the app that answers only that
// file, so the page can reach nothing else on disk. Events come back through a message handler
// installed by the app's own script, which the no-script policy does not stop.
#include "app/common/JTMediaPlayerVC.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/common/NoScriptPage.h"
#include "app/storage/DataHelpers.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

#include <filesystem>

namespace {

constexpr const char* kHandlerName = "orbaltPlayer";
constexpr const char* kMediaScheme = "orbalt-media";
constexpr const char* kMediaAddress = "orbalt-media://file/media";

std::string mimeTypeFor(std::uint32_t fileType)
{
    switch (fileType) {
    case 11:
        return "video/mp4";
    case 12:
        return "video/3gpp";
    case 13:
        return "video/quicktime";
    case 14:
        return "audio/x-ms-wma";
    case 15:
    case 16:  // played from its WAV copy
        return "audio/wav";
    case 17:
    case 18:
        return "application/vnd.rn-realmedia";
    case 19:
        return "video/x-msvideo";
    default:
        return "video/mpeg";
    }
}

// The app's script: reports the element's error (also one that came before it ran), and that
// the file decoded (its first frame or sound is there: autoplay may wait for a tap).
constexpr const char* kEventScript
    = "(function(){var m=document.getElementById('media');if(!m)return;"
      "function say(e){window.webkit.messageHandlers.orbaltPlayer.postMessage(e);}"
      "if(m.error){say('error');return;}if(m.readyState>=2){say('ready');}"
      "m.addEventListener('error',function(){say('error');},true);"
      "var s=m.getElementsByTagName('source');for(var i=0;i<s.length;i++)"
      "s[i].addEventListener('error',function(){say('error');});"
      "m.addEventListener('loadeddata',function(){say('ready');});})();";

bool isVideoType(std::uint32_t fileType)
{
    // wma 14, wav 15 and amr 16 are sound only.
    return fileType >= 11 && fileType <= 21 && (fileType < 14 || fileType > 16);
}

}  // namespace

JTMediaPlayerVC::JTMediaPlayerVC(std::string path, std::string fileName)
    : path_(std::move(path))
    , fileName_(std::move(fileName))
{
}

JTMediaPlayerVC::~JTMediaPlayerVC()
{
    if (deadline_)
        if (auto clock = foundation::Clock::shared())
            clock->cancel(deadline_);
    if (audioPlayer_)
        audioPlayer_->stop();
}

std::string JTMediaPlayerVC::pageFor(bool isVideo)
{
    const char* element = isVideo ? "video" : "audio";
    std::string page = "<html><head><meta charset=\"utf-8\"><style>html,body{margin:0;"
                       "height:100%;background:#000;}video,audio{width:100%;}video{height:100%;}"
                       "audio{margin-top:40%;}</style></head><body><";
    page += element;
    page += " id=\"media\" controls autoplay src=\"";
    page += kMediaAddress;
    page += "\"></";
    page += element;
    page += "></body></html>";
    return noscript::withoutScripts(page);
}

void JTMediaPlayerVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(fileName_);
    view()->setBackgroundColor(ui::Color::black());
    const ui::Rect bounds = view()->bounds();
    std::weak_ptr<JTMediaPlayerVC> weak
        = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());

    nameLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 20, bounds.size.height / 2 - 50, bounds.size.width - 40, 40 });
    nameLabel_->setText(fileName_);
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    nameLabel_->setHidden(true);
    view()->addSubview(nameLabel_);

    messageLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 20, bounds.size.height / 2, bounds.size.width - 40, 30 });
    messageLabel_->setText(kCannotPlayText);
    messageLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 14));
    messageLabel_->setHidden(true);
    view()->addSubview(messageLabel_);

    closeButton_ = std::make_shared<ui::Button>(ui::Rect { 10, 20, 60, 44 });
    closeButton_->setTitle(kCloseTitle);
    closeButton_->setTitleColor(ui::Color::white());
    closeButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->close();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(closeButton_);

    const std::uint32_t fileType = NSUtil::getFileTypeWithFileName(fileName_);
    auto& files = foundation::FileManager::defaultManager();
    playedPath_ = path_;
    if (fileType == 16) {
        // No back end plays AMR: a WAV copy in the temporary folder takes its place.
        auto amr = files.contents(path_);
        auto wav = amr.ok() ? NSUtil::convertAmr2Wav(amr.value()) : std::nullopt;
        const std::filesystem::path folder = foundation::AppHome::tmp();
        const std::filesystem::path target
            = folder / (std::filesystem::path(path_).filename().string() + ".wav");
        if (!wav || !files.createDirectory(folder).ok()
            || !files.writeAtomically(target, *wav, 0600).ok()) {
            fail("the recording could not be converted");
            return;
        }
        playedPath_ = target.string();
    }
    if (!files.fileExists(playedPath_)) {
        fail("the file is gone");
        return;
    }
    if (fileType == 15 || fileType == 16)
        playWithDevice();
    else
        playInPage(fileType);
}

void JTMediaPlayerVC::playWithDevice()
{
    auto player = device::AudioPlayer::createWithContentsOfFile(playedPath_);
    if (!player.ok()) {
        fail(player.error().description());
        return;
    }
    audioPlayer_ = player.value();
    audioPlayer_->setDelegate(std::static_pointer_cast<device::AudioPlayerDelegate>(
        std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this())));
    const ui::Rect bounds = view()->bounds();
    std::weak_ptr<JTMediaPlayerVC> weak
        = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());
    playButton_ = std::make_shared<ui::Button>(
        ui::Rect { bounds.size.width / 2 - 40, bounds.size.height / 2 + 10, 80, 44 });
    playButton_->setTitle(kPauseTitle);
    playButton_->setTitleColor(ui::Color::rgb(59, 160, 237));
    playButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    playButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->togglePlay();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(playButton_);
    nameLabel_->setHidden(false);
    state_ = State::Playing;
    audioPlayer_->play();
}

void JTMediaPlayerVC::playInPage(std::uint32_t fileType)
{
    auto self = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());
    std::weak_ptr<JTMediaPlayerVC> weak = self;
    webView_ = std::make_shared<ui::WebView>(view()->bounds());
    webView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self));
    webView_->setAllowsRemoteContent(false);
    webView_->addUserScript(kEventScript, ui::UserScriptInjectionTime::AtDocumentEnd);
    webView_->addScriptMessageHandler(
        kHandlerName, [weak](const std::string&, const foundation::Value& body) {
            if (auto s = weak.lock())
                s->mediaEvent(body.string());
        });
    const std::string mimeType = mimeTypeFor(fileType);
    webView_->registerURLScheme(kMediaScheme,
        [weak, mimeType](const std::string& url) -> std::optional<ui::URLSchemeResponse> {
            auto s = weak.lock();
            if (!s || url != kMediaAddress)
                return std::nullopt;
            auto bytes = foundation::FileManager::defaultManager().contents(s->playedPath_);
            if (!bytes.ok())
                return std::nullopt;
            return ui::URLSchemeResponse { std::move(bytes.value()), mimeType };
        });
    view()->insertSubview(webView_, 0);
    webView_->loadHTMLString(pageFor(isVideoType(fileType)), "");
    if (!webView_->engineProblem().empty()) {
        fail(webView_->engineProblem());
        return;
    }
    if (auto clock = foundation::Clock::shared())
        deadline_ = clock->after(kLoadSeconds, [weak] {
            if (auto s = weak.lock()) {
                s->deadline_ = 0;
                if (s->state_ == State::Loading)
                    s->fail("the element showed nothing in time");
            }
        });
}

bool JTMediaPlayerVC::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType type)
{
    // The page itself (loaded without an address); no link leads anywhere.
    return type != ui::WebNavigationType::LinkClicked && request.url.rfind("about:", 0) == 0;
}

void JTMediaPlayerVC::didFailLoad(ui::WebView&, const foundation::Error& error)
{
    fail(error.description());
}

void JTMediaPlayerVC::mediaEvent(const std::string& event)
{
    if (event == "error")
        fail("the media element reported an error");
    else if (event == "ready" && state_ == State::Loading)
        state_ = State::Playing;
}

void JTMediaPlayerVC::audioPlayerDidFinishPlaying(device::AudioPlayer&, bool)
{
    if (playButton_)
        playButton_->setTitle(kPlayTitle);
}

void JTMediaPlayerVC::togglePlay()
{
    if (!audioPlayer_)
        return;
    if (audioPlayer_->isPlaying()) {
        audioPlayer_->pause();
        playButton_->setTitle(kPlayTitle);
    } else {
        audioPlayer_->play();
        playButton_->setTitle(kPauseTitle);
    }
}

void JTMediaPlayerVC::fail(const std::string& why)
{
    foundation::logInfo("player", "cannot play " + fileName_ + ": " + why);
    state_ = State::Failed;
    if (webView_)
        webView_->setHidden(true);
    nameLabel_->setHidden(false);
    messageLabel_->setHidden(false);
}

void JTMediaPlayerVC::close()
{
    if (audioPlayer_)
        audioPlayer_->stop();
    if (presentingViewController())
        dismissViewController(true);
    else if (auto navigation = navigationController())
        navigation->popViewController(true);
}
