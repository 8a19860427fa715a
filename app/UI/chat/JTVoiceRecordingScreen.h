// The hold-to-talk recording on its own (`orbalt --open chat-recording`): a chat-coloured page
// with a stand-in input bar at its foot that carries the text box, the hint, the panel and the
// indicator the way the chat's input bar does, over a JTVoiceRecordingController. Sent
// recordings are listed on the page. Main thread only.
#pragma once

#include "app/UI/chat/JTVoiceRecordingController.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Label;
class TextView;
}  // namespace ui

// The stand-in bar: 60 points high, the text frame, the hint, the emoticon button and the
// panel (160 × 160 at the emoticon button's right edge + 18, 30).
class JTVoiceRecordingBar : public ui::View, public JTVoiceRecordingHost {
public:
    [[nodiscard]] static std::shared_ptr<JTVoiceRecordingBar> create(
        const ui::Rect& frame, std::string sessionID);
    // Use create(): the controller holds the bar weakly as its host.
    explicit JTVoiceRecordingBar(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTVoiceRecordingBar"; }

    [[nodiscard]] const std::shared_ptr<JTVoiceRecordingController>& controller() const
    {
        return controller_;
    }
    [[nodiscard]] const std::shared_ptr<JTAudioMessagePanel>& panel() const { return panel_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& textFrame() const { return textFrame_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& hint() const { return hint_; }
    // (name, path) of every recording handed over for sending, in order.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& sent() const
    {
        return sent_;
    }
    std::function<void(const std::string& name, const std::string& path)> onSend;

    // Overrides of View:
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(ui::Point p) override;

    // Overrides of JTVoiceRecordingHost:
    void changeViewWithMode(unsigned mode) override;
    [[nodiscard]] std::shared_ptr<JTAudioIndicator> audioIndicator() const override
    {
        return indicator_;
    }
    [[nodiscard]] double barWidth() const override { return bounds().width(); }
    void showToast(const std::string& message) override;
    void inputTypeBtnAction() override;
    void sendAudio(const std::string& name, const std::string& path) override;

private:
    std::shared_ptr<JTVoiceRecordingController> controller_;
    std::shared_ptr<ui::View> textFrame_;
    std::shared_ptr<ui::Label> placeholder_;
    std::shared_ptr<ui::Label> hint_;
    std::shared_ptr<JTAudioMessagePanel> panel_;
    std::shared_ptr<JTAudioIndicator> indicator_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

class JTVoiceRecordingViewController : public ui::ViewController {
public:
    // Recordings go to the folder of `sessionID` under the signed-in user (else the fixture
    // user 10001 in corp 1001).
    explicit JTVoiceRecordingViewController(std::string sessionID = "10003_1001");
    [[nodiscard]] std::string className() const override
    {
        return "JTVoiceRecordingViewController";
    }
    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<JTVoiceRecordingBar>& bar() const { return bar_; }

private:
    std::string sessionID_;
    std::shared_ptr<JTVoiceRecordingBar> bar_;
    std::shared_ptr<ui::Label> sentLabel_;
};
