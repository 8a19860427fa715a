#include "app/UI/chat/ChatScreens.h"

#include "app/UI/chat/ChatBubbleGallery.h"
#include "app/common/ScreenRegistry.h"
#include "platform/ui/Window.h"

void registerChatScreens(ScreenRegistry& registry)
{
    registry.add({ "chat-bubbles",
        "every message bubble on both sides, states 0/1/2, with a recording delegate",
        [](ui::Window& window) {
            window.setRootViewController(std::make_shared<ChatBubbleGalleryViewController>());
        },
        nullptr });
}
