#include "app/UI/urgent/UrgentScreens.h"
#include "app/UI/urgent/internal/UrgentParts.h"

void registerUrgentScreens(ScreenRegistry& registry)
{
    urgentparts::registerSendingScreens(registry);
    urgentparts::registerReadingScreens(registry);
}

void installUrgentLetters()
{
    urgentparts::installSending();
    urgentparts::installReading();
}
