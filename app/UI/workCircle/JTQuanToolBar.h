// The comment bar at the bottom of the moment detail: a rounded box whose text view grows from
// one line to four as the text does, the emoticon button, and the keyboard's send key. The bar
// only edits and reports; the owner shows the pad, sends, clears the text, sets the reply
// placeholder and moves the bar. Main thread only.
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

class JTQuanToolBarDelegate {
public:
    virtual ~JTQuanToolBarDelegate() = default;
    virtual void showEmotionPad() = 0;
    // Declared for owners; the bar never sends it.
    virtual void HideEmotionPad() = 0;
    // The send key with a text that is not empty: the whole text.
    virtual void sendText(const std::string& text) = 0;
};

class JTQuanToolBar : public ui::View, public ui::TextViewDelegate {
public:
    static constexpr double kHeight = 47;
    static constexpr std::size_t kMaxUnits = 2000;
    static constexpr const char* kPlaceholder = "我来评论啦";
    static constexpr const char* kTooLongText = "字数超过2000";

    [[nodiscard]] static std::shared_ptr<JTQuanToolBar> create(
        const ui::Rect& frame, std::weak_ptr<JTQuanToolBarDelegate> delegate);
    explicit JTQuanToolBar(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTQuanToolBar"; }

    [[nodiscard]] const std::shared_ptr<ui::Label>& placeHolderLbl() const { return placeholder_; }
    [[nodiscard]] const std::shared_ptr<ui::TextView>& inputTextView() const { return input_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& emotionBtn() const { return emotion_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& inputBackView() const { return box_; }
    // Fits the bar's height to the text, keeping its bottom edge (the text grows upwards).
    void refreshToolbarSize();

    // Overrides of TextViewDelegate:
    [[nodiscard]] std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView&) override;
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;

private:
    void build();

    std::weak_ptr<JTQuanToolBarDelegate> delegate_;
    std::shared_ptr<ui::View> topLine_;
    std::shared_ptr<ui::View> bottomLine_;
    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::TextView> input_;
    std::shared_ptr<ui::Button> emotion_;
    std::shared_ptr<ui::Label> placeholder_;
};
