// The gallery of every bubble kind (`orbalt --open chat-bubbles`): fixture messages on both
// sides, with and without a time row, one-to-one and group, send states 0, 1 and 2, stacked in
// a scroll view at the heights the screens give them. Its delegate records every call and shows
// the last one at the top, so the gestures can be tried by hand and driven by tests.
#pragma once

#include "app/UI/chat/JTChatMessageDelegates.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Label;
class ScrollView;
}  // namespace ui

// Answers all six bubble protocols by recording "<call>:<argument>".
class ChatBubbleRecordingDelegate : public JTChatMessageTextCellDelegate,
                                    public JTChatMessageImageCellDelegate,
                                    public JTChatMessageAudioCellDelegate,
                                    public JTChatMessageFileCellDelegate,
                                    public JTChatMessageRichTextCellDelegate,
                                    public JTVoiceTableViewCellDelegate {
public:
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;  // the gallery's label

    void showContacter(const std::string& id) override { record("contact:" + id); }
    void showActionDelegate(const std::shared_ptr<MessageModel>& m) override;
    void copyMessage(const std::shared_ptr<MessageModel>& m) override;
    void forwardMessage(const std::shared_ptr<MessageModel>& m) override;
    void removeMessage(const std::shared_ptr<MessageModel>& m) override;
    void showImageBrowserWithMessageModel(
        const std::shared_ptr<MessageModel>& m, const ui::Rect& rect) override;
    void showRichTextContent(const std::string& text) override { record("link:" + text); }
    void makeVoIPMessage() override { record("voip"); }

private:
    void record(std::string call);
};

class ChatBubbleGalleryViewController : public ui::ViewController {
public:
    ChatBubbleGalleryViewController();
    [[nodiscard]] std::string className() const override
    {
        return "ChatBubbleGalleryViewController";
    }
    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<ChatBubbleRecordingDelegate>& recorder() const
    {
        return delegate_;
    }
    // The bubbles, top to bottom.
    [[nodiscard]] const std::vector<std::shared_ptr<ui::View>>& rows() const { return rows_; }

private:
    std::shared_ptr<ChatBubbleRecordingDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Label> last_;
    std::vector<std::shared_ptr<ui::View>> rows_;
};
