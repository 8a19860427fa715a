// The recording page: the chat's input bar for one conversation, whose folder the page makes
// as the chat screen does when it opens.
#include "app/UI/chat/JTVoiceRecordingScreen.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/UserFolders.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

// Fills in the shared account only when no user id is set, so a signed-in user's id and corp stay
// untouched.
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

JTVoiceRecordingViewController::JTVoiceRecordingViewController(std::string sessionID)
    : sessionID_(std::move(sessionID))
{
}

void JTVoiceRecordingViewController::viewDidLoad()
{
    // Has to come before the folder lookup and any recording, because the paths are built from the
    // user and corp ids.
    ensureUser();
    // Without a folder path this step is skipped and the page still loads.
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

    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = sessionID_;
    // shared_from_this() needs a shared_ptr that already owns this controller, so the view must
    // not load from the constructor.
    auto self = std::dynamic_pointer_cast<JTVoiceRecordingViewController>(shared_from_this());
    // The bar takes the bottom 60 points: on a page 568 high it starts at y = 508.
    bar_ = JTChatToolbar::create({ 0, size.height - 60, size.width, 60 },
        std::static_pointer_cast<JTChatToolbarDelegate>(self), false, false, session);
    bar_->sessionID = sessionID_;
    // Last, so that a tap anywhere on the page reaches the panel while it records.
    root->addSubview(bar_);
}

// Records the name and path only, leaving the file where it is; needs the label made in
// viewDidLoad().
void JTVoiceRecordingViewController::sendAudio(const std::string& name, const std::string& path)
{
    sent_.emplace_back(name, path);
    // Counted after the append, so the first recording shows 1.
    sentLabel_->setText("已发送 " + std::to_string(sent_.size()) + " 条语音");
}
