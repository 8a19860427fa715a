// The paged emotion pad of the chat input, the task discussion and the work-circle screens. It
// reports picked keys, the delete key and the send key to its delegate and never edits text.
// Pages follow emotionpad's layout table for the current screen height. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

class JTEmotionPad;

// Each call is optional.
class JTEmotionPadDelegate {
public:
    virtual ~JTEmotionPadDelegate() = default;
    virtual void inputEmotion(const std::string& key) { }
    virtual void deleteWithEmotionPad() { }
    virtual void sendMessageWithEmotionPad() { }
};

// One key of the pad: the emotion key it stands for, or "backspace".
class JTEmojiButton : public ui::Button {
public:
    using ui::Button::Button;
    [[nodiscard]] std::string className() const override { return "JTEmojiButton"; }
    std::string emojiKey;
};

class JTEmotionPad : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr const char* kSendTitle = "发送";

    // Builds every page at once from NSUtil's emoticon tables.
    [[nodiscard]] static std::shared_ptr<JTEmotionPad> create(
        const ui::Rect& frame, std::weak_ptr<JTEmotionPadDelegate> delegate);

    explicit JTEmotionPad(const ui::Rect& frame);

    [[nodiscard]] std::string className() const override { return "JTEmotionPad"; }

    // (Re)builds the pages.
    void loadEmotion();

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& emotionScrollView() const
    {
        return emotionScrollView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::PageControl>& emojiPageControl() const
    {
        return emojiPageControl_;
    }

    // Overrides of ScrollViewDelegate:
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    void emojiBtnAction(const JTEmojiButton& button);
    void deleteAction();
    void sendAction();

    std::weak_ptr<JTEmotionPadDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> emotionScrollView_;
    std::shared_ptr<ui::PageControl> emojiPageControl_;
};
