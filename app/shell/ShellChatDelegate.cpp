/*
 * Passes a chat's session to the list's engine, and drops it when chat, list or engine is missing.
 */
#include "app/shell/ShellChatDelegate.h"

#include "app/UI/conversations/JTSessionListVC.h"

void ShellChatDelegate::willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session)
{
    auto chat = chat_.lock();
    auto list = chat ? std::dynamic_pointer_cast<JTSessionListVC>(chat->rootScreen()) : nullptr;
    if (list && list->engine())
        list->engine()->willUpdateChatSession(session);
}
