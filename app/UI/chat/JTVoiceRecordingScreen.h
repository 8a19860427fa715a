// The hold-to-talk recording on its own (`orbalt --open chat-recording`): a chat-coloured page
// with the chat's input bar at its foot, the page's controller standing in for the chat screen
// as the bar's delegate. Recordings handed over for sending are listed on the page. Main
// thread only.
#pragma once

#include "app/UI/chat/JTChatToolbar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Label;
}  // namespace ui

class JTVoiceRecordingViewController : public ui::ViewController, public JTChatToolbarDelegate {
public:
    // Recordings go to the folder of `sessionID` under the signed-in user (else the fixture
    // user 10001 in corp 1001).
    explicit JTVoiceRecordingViewController(std::string sessionID = "10003_1001");
    [[nodiscard]] std::string className() const override
    {
        return "JTVoiceRecordingViewController";
    }
    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<JTChatToolbar>& bar() const { return bar_; }
    // (name, path) of every recording handed over for sending, in order.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& sent() const
    {
        return sent_;
    }

    // Overrides of JTChatToolbarDelegate: only the voice send does something on this page.
    void showEmotionPad(std::int64_t) override { }
    void hideEmotionPad() override { }
    void showActionPad() override { }
    void hideActionPad() override { }
    void sendText(const std::string&) override { }
    void startRecording() override { }
    void cancelRecording() override { }
    void sendAudio(const std::string& name, const std::string& path) override;
    void cancelEnable(bool) override { }
    void selectMember(foundation::TextRange, bool) override { }
    void changeTableViewContentOffest(double) override { }

private:
    std::string sessionID_;
    std::shared_ptr<JTChatToolbar> bar_;
    std::shared_ptr<ui::Label> sentLabel_;
    std::vector<std::pair<std::string, std::string>> sent_;
};
