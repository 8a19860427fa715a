#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "platform/ui/ViewController.h"

void registerMailListScreens(ScreenRegistry& /*registry*/) { }

std::shared_ptr<ui::ViewController> mailroutes::makeMailList(
    const std::string& userName, const mail::ImapFolder& folder)
{
    return std::make_shared<JTMailListVC>(userName, folder);
}
