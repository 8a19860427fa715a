/*
 * Shows failed mail appends as timed toasts. The installer subscribes once, and each notification
 * then takes its text from the message flags, where the draft bit decides. A failure that arrives
 * while there is no key window is not shown.
 */
#include "app/UI/Mail_Nav/MailWriteFailureToast.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/common/Alert.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/ImapMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace mailwrites {

const char* failureText(int flags)
{
    return (flags & mail::MessageFlagDraft) ? "保存草稿失败" : "邮件已发送，但未能存入已发送";
}

void installFailureToast()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Its static address identifies the observer.
    static const int token = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &token, mailntf::kAddMessageFail, [](const foundation::Notification& n) {
            auto window = ui::Application::shared().keyWindow();
            if (!window)
                return;
            Alert::showPopInfoWithTimeout(
                window, failureText(n.userInfo[mailntf::kMailFlagsKey].intValue()));
        });
}

}  // namespace mailwrites
