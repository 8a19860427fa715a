// The page is loaded with the file's folder as its base, so the element reads the file itself
// (the engine streams it; nothing is read into memory). Events come back through a message
// handler installed by the app's own script, which the no-script policy does not stop.
#include "app/common/JTMediaPlayerVC.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/common/NoScriptPage.h"
#include "app/storage/DataHelpers.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kHandlerName = "orbaltPlayer";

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

std::string escapedName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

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

std::string JTMediaPlayerVC::pageFor(const std::string& mediaFileName, bool isVideo)
{
    const char* element = isVideo ? "video" : "audio";
    std::string page = "<html><head><meta charset=\"utf-8\"><style>html,body{margin:0;"
                       "height:100%;background:#000;}video,audio{width:100%;}video{height:100%;}"
                       "audio{margin-top:40%;}</style></head><body><";
    page += element;
    page += " id=\"media\" controls autoplay src=\"";
    page += escapedName(mediaFileName);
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
    auto self = std::static_pointer_cast<JTMediaPlayerVC>(shared_from_this());
    std::weak_ptr<JTMediaPlayerVC> weak = self;

    webView_ = std::make_shared<ui::WebView>(bounds);
    webView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    webView_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self));
    webView_->setAllowsRemoteContent(false);
    webView_->addUserScript(kEventScript, ui::UserScriptInjectionTime::AtDocumentEnd);
    webView_->addScriptMessageHandler(
        kHandlerName, [weak](const std::string&, const foundation::Value& body) {
            if (auto s = weak.lock())
                s->mediaEvent(body.string());
        });
    view()->addSubview(webView_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, bounds.size.height / 2 - 50,
        bounds.size.width - 40, 40 });
    nameLabel_->setText(fileName_);
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 16));
    nameLabel_->setHidden(true);
    view()->addSubview(nameLabel_);

    messageLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, bounds.size.height / 2,
        bounds.size.width - 40, 30 });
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
        // The engine plays no AMR: a WAV copy in the temporary folder takes its place.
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
    const std::filesystem::path played(playedPath_);
    webView_->loadHTMLString(pageFor(played.filename().string(), isVideoType(fileType)),
        "file://" + played.parent_path().string() + "/");
    if (!webView_->engineProblem().empty())
        fail(webView_->engineProblem());
}

bool JTMediaPlayerVC::shouldStartLoad(
    ui::WebView&, const ui::WebRequest& request, ui::WebNavigationType type)
{
    // The page itself (its base is the file's folder); no link leads anywhere.
    return type != ui::WebNavigationType::LinkClicked
        && request.url.rfind("file://", 0) == 0;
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
    if (presentingViewController())
        dismissViewController(true);
    else if (auto navigation = navigationController())
        navigation->popViewController(true);
}
