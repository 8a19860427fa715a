#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

void registerMailHomeScreens(ScreenRegistry& /*registry*/) { }
