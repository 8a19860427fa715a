// The download screen: asks the address, then mirrors JTCloudFileDownloadModel in its buttons,
// bar and label. Every block that outlives a call holds the screen weakly. The back button
// and the cancel button both ask navigationShouldPopOnBackButton().
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/common/JTAttachmentOpener.h"
#include "app/common/JTWebNavigation.h"
#include "app/service/JTPlatformManager.h"

#include "app/storage/DataHelpers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

// The part after the last slash: "a/b.txt" gives "b.txt", and a name without a slash comes back
// whole.
std::string downloadTitleOf(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::shared_ptr<ui::Label> makeDownloadLabel(
    const ui::Rect& frame, double fontSize, ui::Color color)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    return label;
}

}  // namespace

// A null model is replaced by an empty one, so fileModel_ can be dereferenced everywhere without a
// check. model_ is built from fileModel_, not from the parameter, which has been moved from by
// then; fileModel_ must therefore stay declared before model_.
JTCloudFileDownLoadVC::JTCloudFileDownLoadVC(
    std::shared_ptr<JTCloudFileModel> fileModel, std::string domainID)
    : fileModel_(fileModel ? std::move(fileModel) : std::make_shared<JTCloudFileModel>())
    , domainID_(std::move(domainID))
    , model_(std::make_unique<JTCloudFileDownloadModel>(JTCloudFileCache::current(),
          fileModel_->fileID, fileModel_->version, fileModel_->fileName))
{
}

// Creates the controls up front, hidden until they are needed, except for the open button. The
// button actions, addressArrived() and modelChanged() use them without null checks, so they may
// run only after this.
void JTCloudFileDownLoadVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const std::string name = downloadTitleOf(fileModel_->fileName);
    setNavBarWithTitle(name);
    view()->setBackgroundColor(ui::Color::white());
    const double width = ui::Screen::size().width;
    const double k = layout::layoutScaleFactor();
    auto centred = [width](double w, double h, double top) {
        return ui::Rect { (width - w) / 2, top, w, h };
    };

    iconView_ = std::make_shared<ui::ImageView>(centred(80, 80, 60));
    iconView_->setImage(ui::Image::named("file_return"));
    view()->addSubview(iconView_);
    nameLabel_ = makeDownloadLabel(centred(280, 20, 146), 14, ui::Color::rgb(51, 51, 51));
    nameLabel_->setText(name);
    view()->addSubview(nameLabel_);
    sizeLabel_ = makeDownloadLabel(centred(100, 18, 173), 14, ui::Color::rgb(153, 153, 153));
    sizeLabel_->setText(fileModel_->fileSize);
    view()->addSubview(sizeLabel_);
    // The anchor for the controls below. It is a number of its own, not taken from the size label,
    // whose frame ends at 173 + 18 = 191; moving that label does not move them.
    const double sizeBottom = 188;

    auto self = std::static_pointer_cast<JTCloudFileDownLoadVC>(shared_from_this());
    std::weak_ptr<JTCloudFileDownLoadVC> weak = self;
    // Turns a member function into a button handler. The page owns the buttons, so a strong
    // capture would form a cycle.
    auto action = [weak](void (JTCloudFileDownLoadVC::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto page = weak.lock())
                ((*page).*method)();
        };
    };

    // Centred on sizeBottom + 95, so it spans 258 to 308. The bar and the pause and cancel buttons
    // lie in the same area, which is why startDownLoad() hides this one before showing them.
    startButton_ = std::make_shared<ui::Button>(
        ui::Rect { (width - 340 * k) / 2, sizeBottom + 95 - 25, 340 * k, 50 });
    startButton_->setTitle("开始下载");
    startButton_->titleLabel().setFont(ui::Font::system(15));
    startButton_->setTitleColor(ui::Color::white());
    startButton_->setBackgroundColor(ui::Color::rgb(92, 154, 254));
    startButton_->setCornerRadius(3);
    startButton_->setHidden(true);
    startButton_->addTarget(
        self, action(&JTCloudFileDownLoadVC::startDownLoad), ui::ControlEvent::TouchUpInside);
    view()->addSubview(startButton_);

    progressLabel_
        = makeDownloadLabel(centred(150, 16, sizeBottom + 58), 12, ui::Color::rgb(153, 153, 153));
    progressLabel_->setText("已下载0.0%");
    progressLabel_->setHidden(true);
    view()->addSubview(progressLabel_);
    // The label starts at sizeBottom + 58 and is 16 high, so its middle is at sizeBottom + 66 =
    // 254, and the bar's at 264.
    const double labelCentre = sizeBottom + 66;
    const double barCentre = labelCentre + 10;
    // The bar keeps its own thin height, so it is placed by its centre, under the label's text;
    // the top of the 20-point frame asked for would put it through the text.
    progressView_ = std::make_shared<ui::ProgressView>(centred(300, 20, 0));
    progressView_->setCenter({ width / 2, barCentre });
    progressView_->progressTintColor = ui::Color::rgb(0, 122, 255);
    progressView_->setHidden(true);
    view()->addSubview(progressView_);

    // The pause/resume button sits left of the cancel button, both under the bar.
    cancelButton_
        = std::make_shared<ui::Button>(ui::Rect { width / 2 + 10, barCentre + 40 - 17.5, 35, 35 });
    cancelButton_->imageEdgeInsets = ui::EdgeInsets { 8, 8, 8, 8 };
    cancelButton_->setHidden(true);
    cancelButton_->addTarget(
        self, action(&JTCloudFileDownLoadVC::stop), ui::ControlEvent::TouchUpInside);
    view()->addSubview(cancelButton_);
    // Mirrors the cancel button about the middle: on a 320-point screen this one spans 115 to 150
    // and the other 170 to 205. Both are centred 40 points below the bar.
    pauseButton_
        = std::make_shared<ui::Button>(ui::Rect { width / 2 - 45, barCentre + 40 - 17.5, 35, 35 });
    pauseButton_->setHidden(true);
    pauseButton_->addTarget(self, action(&JTCloudFileDownLoadVC::downLoadCancelOrContinue),
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(pauseButton_);

    // Set after the controls exist, because modelChanged() touches them on every event. The model
    // belongs to the page, so its listener holds the page weakly.
    model_->setListener([weak](JTCloudFileDownloadModel::Event event) {
        if (auto page = weak.lock())
            page->modelChanged(event);
    });

    Alert::showLoadingView(view(), "正在加载");
    // Raised before the request, so that an answer can only clear it, never be overwritten by it.
    askingAddress_ = true;
    JTPlatformManager::downLoadCloudFileWithFileID(
        fileModel_->fileID, fileModel_->version, domainID_,
        [weak](const std::optional<std::string>& location) {
            if (auto page = weak.lock())
                page->addressArrived(location);
        },
        [weak](const JTError&) {
            // A failed request is passed on as a missing address, so both end in the same message
            // and close the screen.
            if (auto page = weak.lock())
                page->addressArrived(std::nullopt);
        });
}

void JTCloudFileDownLoadVC::addressArrived(const std::optional<std::string>& location)
{
    askingAddress_ = false;
    Alert::dismissLoadingView();
    // A missing address and one that is not a web address are treated alike. The start button
    // stays hidden, so no download can begin before the screen closes.
    if (!location || !webnavigation::isWebAddress(*location)) {
        foundation::logWarning("CloudDownload", "获取下载地址失败。。。。");
        std::weak_ptr<JTCloudFileDownLoadVC> weak
            = std::static_pointer_cast<JTCloudFileDownLoadVC>(shared_from_this());
        Alert::showPopInfoWithTimeout(view(), kLoadFailedText, [weak] {
            if (auto page = weak.lock())
                page->leave();
        });
        return;
    }
    // The address goes in before the button appears, since start() without one ends at once with
    // Failed.
    model_->setAddress(*location);
    startButton_->setHidden(false);
}

// The controls are set up before model_->start(), because start() can report Failed before it
// returns. Setting the pause image afterwards would then cover the play image that modelChanged()
// had just chosen.
void JTCloudFileDownLoadVC::startDownLoad()
{
    startButton_->setHidden(true);
    pauseButton_->setBackgroundImage(ui::Image::named("chat_audio_pause"));
    pauseButton_->setHidden(false);
    cancelButton_->setImage(ui::Image::named("msg_add_cancel"));
    cancelButton_->setHidden(false);
    progressView_->setHidden(false);
    progressView_->setProgress(0);
    progressLabel_->setHidden(false);
    model_->start();
    // start() has put the counts back to zero, so this normally reads "已下载0%".
    progressLabel_->setText(model_->progressText());
}

void JTCloudFileDownLoadVC::downLoadCancelOrContinue()
{
    // Pauses a running download, continues one that is pausing or has resume data, and otherwise
    // starts from zero. After a failure this button is therefore the retry, as the start button
    // stays hidden.
    model_->toggle();
}

void JTCloudFileDownLoadVC::stop()
{
    (void)navigationShouldPopOnBackButton();
}

// Asking does not pause anything: a running download goes on behind the alert and may even end
// before the answer. A false result means only "not now"; the alert's handler does the leaving
// later.
bool JTCloudFileDownLoadVC::navigationShouldPopOnBackButton()
{
    if (model_->mayLeave())
        return true;
    auto alert = std::make_shared<ui::AlertView>("提醒", kLeaveQuestion,
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    std::weak_ptr<JTCloudFileDownLoadVC> weak
        = std::static_pointer_cast<JTCloudFileDownLoadVC>(shared_from_this());
    // The cancel index is copied out rather than capturing the alert, which holds this handler and
    // would then keep itself alive.
    alert->handler = [weak, cancelIndex = alert->cancelButtonIndex()](long index) {
        auto page = weak.lock();
        if (!page)
            return;
        if (index == cancelIndex) {
            // Continues a paused download. For one still running, or already finished, resume()
            // finds no pending pause and no resume data and changes nothing.
            page->model_->resume();
            return;
        }
        // abandon() comes first: it cancels the task, removes a kept partial file and sets the
        // state to Idle, so mayLeave() is true by the time the screen is popped.
        page->model_->abandon();
        page->leave();
    };
    alert->show();
    return false;
}

void JTCloudFileDownLoadVC::leftBtnPressed()
{
    // On false the alert has taken over, so the screen must not be popped here.
    if (navigationShouldPopOnBackButton())
        leave();
}

void JTCloudFileDownLoadVC::leave()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void JTCloudFileDownLoadVC::openDownloadedFile()
{
    const std::string& name = fileModel_->fileName;
    const std::size_t dot = name.rfind('.');
    // Text after the last dot: "a.b.pdf" gives "pdf". Both "notes" and "notes." give an empty
    // type, which counts as unknown below.
    const std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The extension is taken as written: "PDF" is not a type this screen knows.
    const bool known = !type.empty() && type == foundation::asciiLowercase(type)
        && attachmentopen::viewerForFileType(NSUtil::getFileTypeWithFileName(type))
            != attachmentopen::Viewer::WebPage;
    // A type that would land in the WebPage viewer is refused as well, and so is a file without a
    // local path, which the model sets only when a download succeeds.
    if (!known || model_->localPath().empty()) {
        Alert::showPopInfoWithTimeout(view(), kUnsupportedText);
        return;
    }
    const auto cache = JTCloudFileCache::current();
    // The title is the label's text, which has already lost any folder part of the cloud name.
    attachmentopen::openStoredFile(*this, model_->localPath(), nameLabel_->text(),
        cache ? cache->folder() : std::string(), nullptr);
}

// Runs for every event of the model. The end of a download arrives as two calls, StateChanged and
// then Finished or Failed, with the state already Ended in both.
void JTCloudFileDownLoadVC::modelChanged(JTCloudFileDownloadModel::Event event)
{
    using Event = JTCloudFileDownloadModel::Event;
    using State = JTCloudFileDownloadModel::State;
    const State state = model_->state();
    // Refreshed on every event: only Downloading shows the pause image, while Paused, Ended and
    // Idle show play.
    pauseButton_->setBackgroundImage(
        ui::Image::named(state == State::Downloading ? "chat_audio_pause" : "chat_audio_play"));
    if (event == Event::Progress || event == Event::Finished) {
        // 512 of 2048 bytes give 0.25 and "已下载25%". While the total is unknown the fraction is 0;
        // on Finished the model makes both counts equal and at least 1, so even an empty file ends
        // at 100%.
        progressView_->setProgress(model_->fraction(), true);
        progressLabel_->setText(model_->progressText());
    }
    if (event == Event::Finished) {
        pauseButton_->setHidden(true);
        cancelButton_->setHidden(true);
        // Built on the first Finished and kept, so a further one would not stack a second button.
        if (!openButton_) {
            const double width = ui::Screen::size().width;
            const ui::Rect bar = progressView_->frame();
            // Placed from the bar's centre, so it lands in the row of the two buttons just hidden:
            // 264 + 40 - 20 = 284 at the top.
            openButton_ = std::make_shared<ui::Button>(ui::Rect {
                (width - 50) / 2, bar.origin.y + bar.size.height / 2 + 40 - 20, 50, 40 });
            openButton_->setTitle("打开");
            openButton_->setTitleColor(ui::Color::white());
            openButton_->setBackgroundColor(ui::Color::rgb(59, 160, 237));
            openButton_->setCornerRadius(3);
            std::weak_ptr<JTCloudFileDownLoadVC> weak
                = std::static_pointer_cast<JTCloudFileDownLoadVC>(shared_from_this());
            openButton_->addTarget(
                weak,
                [weak](ui::Control&) {
                    if (auto page = weak.lock())
                        page->openDownloadedFile();
                },
                ui::ControlEvent::TouchUpInside);
            view()->addSubview(openButton_);
        }
    }
    // With 300 of 1000 bytes kept, the bar stays at 0.3 and the label says "已下载30%". Without
    // resume data the model has cleared its counts, and the bar drops to 0.
    if (event == Event::Failed) {
        // Kept bytes still count: the button continues from them.
        progressView_->setProgress(model_->fraction(), false);
        progressLabel_->setText(
            model_->hasResumeData() ? model_->progressText() : std::string("已下载0.0%"));
        // Unlike a missing address, a failed download leaves the screen open, so the user can try
        // again.
        Alert::showPopInfoWithTimeout(view(), kDownloadFailedText);
    }
}
