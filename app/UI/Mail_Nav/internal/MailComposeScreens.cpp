#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

void registerMailComposeScreens(ScreenRegistry& /*registry*/) { }
