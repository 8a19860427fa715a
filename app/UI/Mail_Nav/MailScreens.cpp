/*
 * Registers the mail screens with the given registry, group by group: home, lists, viewer,
 * composer.
 */
#include "app/UI/Mail_Nav/MailScreens.h"

#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

void registerMailScreens(ScreenRegistry& registry)
{
    registerMailHomeScreens(registry);
    registerMailListScreens(registry);
    registerMailViewerScreens(registry);
    registerMailComposeScreens(registry);
}
