// The input bar and the plus pad on their own (`orbalt --open chat-toolbar` and
// `chat-toolbar-emotion`), on a chat-coloured page whose controller stands in for the chat
// screen: Return empties the bar, the emoticon pad inserts at the location the bar handed over,
// the "+" shows the plus pad. Main thread only.
#pragma once

#include "app/UI/chat/JTChatActionPad.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/common/JTEmotionPad.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTChatToolbarScreen : public ui::ViewController,
                            public JTChatToolbarDelegate,
                            public JTEmotionPadDelegate,
                            public JTChatActionPadDelegate {
public:
    enum class Layout {
        Bars,  // a one-line bar, a four-line bar, a bar over the plus pad
        EmotionPad,  // one bar over the emoticon pad
    };
    explicit JTChatToolbarScreen(Layout layout);
    [[nodiscard]] std::string className() const override { return "JTChatToolbarScreen"; }

    [[nodiscard]] const std::vector<std::shared_ptr<JTChatToolbar>>& bars() const { return bars_; }
    [[nodiscard]] const std::vector<std::string>& sentTexts() const { return sent_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of JTChatToolbarDelegate (the last bar is the one the pads serve):
    void showEmotionPad(std::int64_t location) override;
    void hideEmotionPad() override;
    void showActionPad() override;
    void hideActionPad() override;
    void sendText(const std::string& text) override;
    void startRecording() override { }
    void cancelRecording() override { }
    void sendAudio(const std::string&, const std::string&) override { }
    void cancelEnable(bool) override { }
    void selectMember(foundation::TextRange, bool) override { }
    void changeTableViewContentOffest(double) override { }

    // Overrides of JTEmotionPadDelegate:
    void inputEmotion(const std::string& key) override;
    void deleteWithEmotionPad() override;
    void sendMessageWithEmotionPad() override;

    // Overrides of JTChatActionPadDelegate:
    void sendImage(const std::shared_ptr<ui::Image>&, double) override { }
    void sendFile(const std::shared_ptr<void>&) override { }
    void sendSecret(const std::shared_ptr<void>&) override { }
    void startTeleConference() override { }
    void showHistory() override { }
    void startVoice() override { }
    void sendLocation() override { }

private:
    std::shared_ptr<JTChatToolbar> addBar(double bottom);

    Layout layout_;
    std::vector<std::shared_ptr<JTChatToolbar>> bars_;
    std::shared_ptr<JTEmotionPad> emotionPad_;
    std::shared_ptr<JTChatActionPad> actionPad_;
    std::int64_t emotionLocation_ = -1;
    std::vector<std::string> sent_;
};
