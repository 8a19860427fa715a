#include "app/UI/chat/ChatScreens.h"

#include "app/UI/chat/ChatBubbleGallery.h"
#include "app/UI/chat/JTVoiceRecordingScreen.h"
#include "app/common/ScreenRegistry.h"
#include "platform/device/AudioRecorder.h"
#include "platform/ui/Window.h"

void registerChatScreens(ScreenRegistry& registry)
{
    registry.add({ "chat-bubbles",
        "every message bubble on both sides, states 0/1/2, with a recording delegate",
        [](ui::Window& window) {
            window.setRootViewController(std::make_shared<ChatBubbleGalleryViewController>());
        },
        nullptr });
    registry.add({ "chat-recording",
        "hold-to-talk voice recording on a stand-in input bar (the recorder hears a tone)",
        [](ui::Window& window) {
            // This machine has no microphone; a voice-like tone makes the wave move.
            device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
            window.setRootViewController(std::make_shared<JTVoiceRecordingViewController>());
        },
        nullptr });
}
