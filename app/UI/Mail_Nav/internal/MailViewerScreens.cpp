#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "platform/ui/ViewController.h"

void registerMailViewerScreens(ScreenRegistry& /*registry*/) { }

// Placeholders until the viewer and the contact page land.
std::shared_ptr<ui::ViewController> mailroutes::makeMessageViewer(const std::string& /*userName*/,
    const std::string& /*folderPath*/, const mail::ImapMessage& /*message*/)
{
    return nullptr;
}

std::shared_ptr<ui::ViewController> mailroutes::makeMailContact(
    const std::string& /*address*/, const std::string& /*displayName*/)
{
    return nullptr;
}
