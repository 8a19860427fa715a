// The viewer's openers and its `--open` screens.
#include "app/UI/Mail_Nav/JTMailContactVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "platform/ui/ViewController.h"

void registerMailViewerScreens(ScreenRegistry& /*registry*/) { }

std::shared_ptr<ui::ViewController> mailroutes::makeMessageViewer(
    const std::string& userName, const std::string& folderPath, const mail::ImapMessage& message)
{
    return std::make_shared<JTMessageVC>(userName, folderPath, message);
}

std::shared_ptr<ui::ViewController> mailroutes::makeMailContact(
    const std::string& address, const std::string& displayName)
{
    return std::make_shared<JTMailContactVC>(mail::Address { displayName, address });
}
