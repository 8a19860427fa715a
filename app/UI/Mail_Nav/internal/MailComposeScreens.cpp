#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "platform/ui/ViewController.h"

void registerMailComposeScreens(ScreenRegistry& /*registry*/) { }

// Placeholder until the composer lands.
std::shared_ptr<ui::ViewController> mailroutes::makeComposer(const MailComposeRequest& /*request*/)
{
    return nullptr;
}
