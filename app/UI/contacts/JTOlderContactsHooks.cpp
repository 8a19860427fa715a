/*
 * Keeps one set of hooks for the process in a function-local static, so reads before any install
 * find empty functions.
 */
#include "app/UI/contacts/JTOlderContactsHooks.h"

#include <utility>

namespace {

JTOlderContactsHooks& hooks()
{
    static JTOlderContactsHooks installed;
    return installed;
}

}  // namespace

void JTOlderContactsHooks::install(JTOlderContactsHooks installed)
{
    hooks() = std::move(installed);
}

const JTOlderContactsHooks& JTOlderContactsHooks::installed()
{
    return hooks();
}
