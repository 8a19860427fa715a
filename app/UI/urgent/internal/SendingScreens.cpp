/*
 * Registers two screens that show the urgent letter's introduction and its composer over a plain
 * page. Both go through openPage(), which first puts a user, a session and an audio input in place
 * and then makes a Page the window's root. Page acts as the delegate, so a letter handed over by
 * the composer ends as text in its label. The composer sits in a dimming view held by Page, and
 * removing that view closes it.
 */
#include "app/UI/urgent/internal/SendingScreens.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/urgent/JTChatJMXIntroduction.h"
#include "app/UI/urgent/JTChatJMXView.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "app/storage/UserFolders.h"

#include "platform/device/AudioRecorder.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace sendingscreens {
namespace {

constexpr const char* kSession = "10002_1001";

// Writes process-wide state (shared user, corp, defaults, default audio input), and nothing here
// puts it back afterwards.
void ensureUser()
{
    // A user who is already set is kept; the fixture fills in when there is none.
    if (chatbubble::myUserID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    }
    // Runs even when a user was already set, so an earlier SessionID is replaced. The folder
    // lookup uses the same key, which keeps both on one conversation.
    foundation::UserDefaults::standard()->setObject(foundation::Value(kSession), "SessionID");
    if (auto folder = chatbubble::conversationFolder(kSession))
        NSUtil::createFolderIfMissing(*folder);
    // This machine has no microphone; a voice-like tone stands in.
    device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
}

// A chat-coloured page that lists what the composer handed over.
class Page : public ui::ViewController,
             public JTChatJMXViewDelegate,
             public JTChatJMXIntroductionDelegate {
public:
    [[nodiscard]] std::string className() const override { return "UrgentSendingPage"; }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(ui::Color::rgb(235, 235, 235));
        label_
            = std::make_shared<ui::Label>(ui::Rect { 15, 40, view()->bounds().width() - 30, 60 });
        label_->setNumberOfLines(3);
        label_->setFont(ui::Font::system(13));
        label_->setTextColor(ui::Color::rgb(120, 120, 120));
        label_->setTextAlignment(ui::TextAlignment::Center);
        label_->setText("与李娜的对话");
        view()->addSubview(label_);
    }
    // Takes the place of sending: the label shows the type and the "content" entry, then the
    // composer is closed from here.
    void sendJMXMessage(const foundation::Dictionary& content, const std::string& type) override
    {
        label_->setText("已交出" + type + "：" + content["content"].string());
        JMXClosed();
    }
    void sendJMXText(const foundation::Dictionary& content, const std::string& type) override
    {
        sendJMXMessage(content, type);
    }
    // Removing back_ takes the composer with it. With no composer up, back_ is null and the call
    // does nothing.
    void JMXClosed() override
    {
        if (back_)
            back_->removeFromSuperview();
        back_.reset();
    }
    // Expects no composer to be up, since back_ remembers one dimming view and JMXClosed() removes
    // just that one.
    void showComposer(ui::Window& window)
    {
        const ui::Rect screen = ui::Screen::bounds();
        back_ = std::make_shared<ui::View>(screen);
        back_->setBackgroundColor(ui::Color { 0, 0, 0, 0.5 });
        // The composer is aligned to the bottom edge: on a screen 667 high with h at 300, it
        // starts at y 367.
        const double h = JTChatJMXView::preferredHeight();
        // The composer gets a weak reference because Page owns back_, which owns the composer; a
        // strong one would close an ownership cycle.
        auto self = std::static_pointer_cast<Page>(shared_from_this());
        back_->addSubview(JTChatJMXView::create(
            { 0, screen.height() - h, screen.width(), h }, std::weak_ptr<Page>(self)));
        window.addSubview(back_);
    }

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> back_;
};

// The user and session are set before the page exists. Asking for the view at the end makes sure
// viewDidLoad() has run, so label_ is there before a delegate call writes to it.
std::shared_ptr<Page> openPage(ui::Window& window)
{
    ensureUser();
    auto page = std::make_shared<Page>();
    window.setRootViewController(page);
    (void)page->view();
    return page;
}

// Searches depth first, because the composer lies inside the dimming view and not directly under
// the window. The returned pointer does not own the view; null means no composer is up.
JTChatJMXView* composerIn(ui::View& root)
{
    if (auto* c = dynamic_cast<JTChatJMXView*>(&root))
        return c;
    for (const auto& v : root.subviews())
        if (auto* c = composerIn(*v))
            return c;
    return nullptr;
}

}  // namespace

void registerScreens(ScreenRegistry& registry)
{
    registry.add({ "urgent-intro",
        "the urgent letter's one-time introduction over a chat; \"知道了\" opens the composer",
        [](ui::Window& window) {
            auto page = openPage(window);
            auto intro = JTChatJMXIntroduction::create(ui::Screen::bounds(), page);
            intro->keep(page);
            window.addSubview(intro);
        },
        nullptr });
    registry.add({ "urgent-composer",
        "the urgent-letter composer: text page with the keyboard; voice page with a tone",
        [](ui::Window& window) { openPage(window)->showComposer(window); },
        [](ui::Window& window) {
            // The first function keeps no pointer to the composer, so it is looked up again here,
            // and without one nothing is typed.
            if (auto* composer = composerIn(window)) {
                composer->textInputView()->becomeFirstResponder();
                composer->textInputView()->insertText("今晚八点前提交材料[微笑]");
            }
        } });
}

}  // namespace sendingscreens
