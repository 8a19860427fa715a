/*
 * Fills a screen registry with the chat screens, from single bubbles and input bars up to whole
 * chats and their settings. An entry holds a name, a description, a callable that puts the screen
 * into a window, and a last slot that is either null or a second callable on the same window.
 * Nothing is built while registering: controllers and fixture data come into being inside the
 * callables. Several entries share one opener and differ only in the last slot, so a change to
 * that opener reaches all of them.
 */
#include "app/UI/chat/ChatScreens.h"

#include "app/UI/chat/ChatBubbleGallery.h"
#include "app/UI/chat/JTChatToolbarScreen.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/UI/chat/JTVoiceRecordingScreen.h"
#include "app/UI/chat/internal/ChatVCScreens.h"
#include "app/UI/chat/internal/HistoryFixture.h"
#include "app/UI/chat/internal/JTChatSettingScreens.h"
#include "app/common/ScreenRegistry.h"
#include "platform/device/AudioRecorder.h"
#include "platform/ui/Window.h"

// The lambdas capture nothing, neither the registry nor a local, so they stay valid after this
// function returns and can open a screen in whatever window they are given.
void registerChatScreens(ScreenRegistry& registry)
{
    registry.add({ "chat-bubbles",
        "every message bubble on both sides, states 0/1/2, with a recording delegate",
        [](ui::Window& window) {
            window.setRootViewController(std::make_shared<ChatBubbleGalleryViewController>());
        },
        nullptr });
    registry.add({ "chat-recording",
        "hold-to-talk voice recording on the chat input bar (the recorder hears a tone)",
        [](ui::Window& window) {
            // This machine has no microphone; a voice-like tone makes the wave move.
            device::AudioRecorder::setDefaultInput(device::AudioInput::tone(330, 0.3));
            // The tone is set as default input before the controller is constructed, so nothing in
            // the controller can run ahead of it.
            window.setRootViewController(std::make_shared<JTVoiceRecordingViewController>());
        },
        nullptr });
    registry.add(
        { "chat-toolbar", "chat input bar with one line, with four lines, and over the plus pad",
            [](ui::Window& window) {
                // The same class serves the next entry too; only the Layout value decides whether
                // the bars or the emoticon pad are shown.
                window.setRootViewController(
                    std::make_shared<JTChatToolbarScreen>(JTChatToolbarScreen::Layout::Bars));
            },
            nullptr });
    registry.add({ "chat-toolbar-emotion", "chat input bar over the emoticon pad",
        [](ui::Window& window) {
            window.setRootViewController(
                std::make_shared<JTChatToolbarScreen>(JTChatToolbarScreen::Layout::EmotionPad));
        },
        nullptr });
    registry.add({ "cloud-history",
        "the cloud history of a chat with 王强: 45 fixture messages, a pull loads 20 more",
        [](ui::Window& window) {
            // The conversation goes in by dereferencing, so the fixture must have one by the time
            // this screen opens.
            chatsettingscreens::pushOverChat(window,
                std::make_shared<JTHistoryChatVC>(
                    *historyfixture::conversation(), historyfixture::pages()));
        },
        [](ui::Window& window) { chatsettingscreens::settleAvatars(window); } });
    registry.add({ "chat-settings",
        "one-to-one chat settings: the peer, group from this chat, pin, silence, clear",
        [](ui::Window& window) { chatsettingscreens::openChatSettings(window); },
        [](ui::Window& window) { chatsettingscreens::settleAvatars(window); } });
    // Here the second callable puts the member grid into edit mode, where the neighbouring
    // settings entries call settleAvatars.
    registry.add(
        { "group-settings", "group settings over a stand-in group, its member grid in edit mode",
            [](ui::Window& window) { chatsettingscreens::openGroupSettings(window); },
            [](ui::Window& window) { chatsettingscreens::stageGroupSettingsEditing(window); } });
    registry.add({ "member-selector", "the @-member selector over a stand-in group",
        [](ui::Window& window) { chatsettingscreens::openMemberSelector(window); },
        [](ui::Window& window) { chatsettingscreens::settleAvatars(window); } });
    registry.add({ "chat", "a one-to-one chat with 王五: texts, a picture and a voice message",
        [](ui::Window& window) { chatvcscreens::openChat(window); },
        [](ui::Window& window) { chatvcscreens::settle(window); } });
    // Opens exactly as "chat" does; the keyboard and the tall bar come from stageKeyboard alone.
    registry.add({ "chat-keyboard", "the one-to-one chat with the keyboard up and a four-line bar",
        [](ui::Window& window) { chatvcscreens::openChat(window); },
        [](ui::Window& window) { chatvcscreens::stageKeyboard(window); } });
    registry.add({ "chat-actionpad", "the one-to-one chat with the plus pad open",
        [](ui::Window& window) { chatvcscreens::openChat(window); },
        [](ui::Window& window) { chatvcscreens::stageActionPad(window); } });
    registry.add({ "chat-voice-playing", "the one-to-one chat with its voice message playing",
        [](ui::Window& window) { chatvcscreens::openChat(window); },
        [](ui::Window& window) { chatvcscreens::stageVoicePlaying(window); } });
    // The group chat has its own opener but shares settle with the one-to-one "chat" entry.
    registry.add({ "group-chat", "the group chat 橙子研发群 with rows from members and the user",
        [](ui::Window& window) { chatvcscreens::openGroupChat(window); },
        [](ui::Window& window) { chatvcscreens::settle(window); } });
}
