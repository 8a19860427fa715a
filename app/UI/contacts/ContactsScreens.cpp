#include "app/UI/contacts/ContactsScreens.h"

#include "app/common/ScreenRegistry.h"

void registerContactsScreens(ScreenRegistry& registry)
{
    (void)registry;
}
