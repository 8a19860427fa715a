#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "platform/ui/ViewController.h"

void registerMailListScreens(ScreenRegistry& /*registry*/) { }

// Placeholder until the list screen lands.
std::shared_ptr<ui::ViewController> mailroutes::makeMailList(
    const std::string& /*userName*/, const mail::ImapFolder& /*folder*/)
{
    return nullptr;
}
