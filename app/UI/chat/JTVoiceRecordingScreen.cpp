// The stand-in bar does the view work the chat's input bar does for its recording controller:
// the indicator made at the first recording just below the panel, the text box swapped for
// it, the hint, the toast, and the routing of every touch to the panel while a recording is
// made or reviewed.
#include "app/UI/chat/JTVoiceRecordingScreen.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/storage/UserFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

const ui::Color kLine = ui::Color::rgb(220, 220, 220);
const ui::Color kText = ui::Color::rgb(102, 102, 102);
constexpr double kPanelSide = 160;
constexpr double kIndicatorHeight = 50;
constexpr double kModeSeconds = 0.25;

void ensureUser()
{
    if (!chatbubble::myUserID().empty())
        return;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
}

}  // namespace

// Bar ----------------------------------------------------------------------------------------

std::shared_ptr<JTVoiceRecordingBar> JTVoiceRecordingBar::create(
    const ui::Rect& frame, std::string sessionID)
{
    auto bar = std::make_shared<JTVoiceRecordingBar>(frame);
    bar->controller_ = JTVoiceRecordingController::create(bar);
    bar->controller_->attachPanel(bar->panel_);
    bar->controller_->setSessionID(std::move(sessionID));
    return bar;
}

JTVoiceRecordingBar::JTVoiceRecordingBar(const ui::Rect& frame)
    : View(frame)
{
    const double w = frame.width();
    const double h = frame.height();
    setBackgroundColor(ui::Color::white());

    auto top = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 0.6 });
    top->setBackgroundColor(kLine);
    addSubview(top);
    auto bottom = std::make_shared<ui::View>(ui::Rect { 0, h - 0.6, w, 0.6 });
    bottom->setBackgroundColor(kLine);
    addSubview(bottom);

    // The "+" and emoticon buttons only hold their places here: they do nothing on this page.
    auto plus = std::make_shared<ui::Button>(ui::Rect { 0, (h - 40) / 2, 40, 40 });
    plus->setTitle("+");
    plus->setTitleColor(kText);
    plus->titleLabel().setFont(ui::Font::system(26));
    addSubview(plus);

    textFrame_ = std::make_shared<ui::View>(ui::Rect { 40, (h - 35) / 2, w - 120, 35 });
    textFrame_->setBorderWidth(0.5);
    textFrame_->setBorderColor(kLine);
    textFrame_->setCornerRadius(17.5);
    addSubview(textFrame_);
    placeholder_ = std::make_shared<ui::Label>(ui::Rect { 10, 4.5, w - 140, 26 });
    placeholder_->setFont(ui::Font::system(16));
    placeholder_->setTextColor(kText);
    textFrame_->addSubview(placeholder_);

    hint_ = std::make_shared<ui::Label>(ui::Rect { 0, 1, w - 40, h - 1 });
    hint_->setBackgroundColor(ui::Color::white());
    hint_->setTextColor(kText);
    hint_->setFont(ui::Font::system(15));
    hint_->setTextAlignment(ui::TextAlignment::Center);
    hint_->setText(JTVoiceRecordingController::kHintText);
    hint_->setHidden(true);
    addSubview(hint_);

    auto emoji = std::make_shared<ui::Button>(ui::Rect { w - 80, (h - 40) / 2, 40, 40 });
    emoji->setTitle("表情");
    emoji->setTitleColor(kText);
    emoji->titleLabel().setFont(ui::Font::system(13));
    addSubview(emoji);

    panel_ = JTAudioMessagePanel::create(
        { kPanelSide, kPanelSide }, { emoji->frame().maxX() + 18, 30 });
    addSubview(panel_);
}

std::shared_ptr<ui::View> JTVoiceRecordingBar::hitTest(ui::Point p)
{
    if (isHidden() || !isUserInteractionEnabled())
        return nullptr;
    if (auto routed = controller_ ? controller_->routeTouch(*this, p) : std::nullopt)
        return *routed;
    return pointInside(p) ? View::hitTest(p) : nullptr;
}

void JTVoiceRecordingBar::changeViewWithMode(unsigned mode)
{
    const double w = bounds().width();
    const ui::Rect frame { 0, panel_->frame().maxY() - kIndicatorHeight, w, kIndicatorHeight };
    if (!indicator_) {
        indicator_ = JTAudioIndicator::create(frame, std::int64_t(w) - panel_->xAreaSize());
        indicator_->setDuration(kModeSeconds);
        indicator_->setLimitTime(60);
        indicator_->setTimeLeft4warn(10);
        indicator_->setDelegate(controller_);
        indicator_->setIsChatView(true);
        insertSubviewBelow(indicator_, panel_.get());
    }
    if (mode != 0) {
        textFrame_->setHidden(false);
        indicator_->stop();
        indicator_->setAlpha(1);
        ui::View::animate(kModeSeconds, [this] { indicator_->setAlpha(0); });
    } else {
        indicator_->setFrame(frame);
        textFrame_->setHidden(true);
        indicator_->start();
        indicator_->setAlpha(0);
        ui::View::animate(kModeSeconds, [this] { indicator_->setAlpha(1); });
    }
    indicator_->setXBoundary4Content(std::int64_t(w) - panel_->xAreaSize());
}

void JTVoiceRecordingBar::showToast(const std::string& message)
{
    auto container = superview();
    Alert::showPopInfoWithTimeout(container ? container : shared_from_this(), message);
}

void JTVoiceRecordingBar::inputTypeBtnAction()
{
    panel_->mikeBtn()->setEnabled(!panel_->mikeBtn()->isEnabled());
    if (textFrame_->isHidden()) {
        textFrame_->setHidden(false);
        hint_->setHidden(true);
    } else {
        textFrame_->setHidden(true);
        hint_->setHidden(false);
        bringSubviewToFront(hint_.get());
    }
}

void JTVoiceRecordingBar::sendAudio(const std::string& name, const std::string& path)
{
    sent_.emplace_back(name, path);
    if (onSend)
        onSend(name, path);
}

// Screen -------------------------------------------------------------------------------------

JTVoiceRecordingViewController::JTVoiceRecordingViewController(std::string sessionID)
    : sessionID_(std::move(sessionID))
{
}

void JTVoiceRecordingViewController::viewDidLoad()
{
    ensureUser();
    // The chat screen makes its conversation's folder when it opens; so does this page.
    if (auto folder = chatbubble::conversationFolder(sessionID_))
        NSUtil::createFolderIfMissing(*folder);

    auto root = view();
    root->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    const ui::Size size = root->bounds().size;
    sentLabel_ = std::make_shared<ui::Label>(ui::Rect { 15, 40, size.width - 30, 40 });
    sentLabel_->setFont(ui::Font::system(14));
    sentLabel_->setTextColor(ui::Color::rgb(120, 120, 120));
    sentLabel_->setTextAlignment(ui::TextAlignment::Center);
    sentLabel_->setText("按住麦克风录音");
    root->addSubview(sentLabel_);

    bar_ = JTVoiceRecordingBar::create({ 0, size.height - 60, size.width, 60 }, sessionID_);
    std::weak_ptr<ui::Label> label = sentLabel_;
    std::weak_ptr<JTVoiceRecordingBar> bar = bar_;
    bar_->onSend = [label, bar](const std::string&, const std::string&) {
        auto l = label.lock();
        auto b = bar.lock();
        if (l && b)
            l->setText("已发送 " + std::to_string(b->sent().size()) + " 条语音");
    };
    // Last, so that a tap anywhere on the page reaches the panel while it records.
    root->addSubview(bar_);
}
