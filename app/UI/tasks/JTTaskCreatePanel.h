// The inline panel at the top of the ongoing tab in which the user types a new task's title
// and presses "创建" or "取消". Main thread only. The panel checks the title (blanks alone are
// refused with a toast over the panel) and hands it on as typed; the list does the creating.
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class JTTaskCreatePanel;
namespace ui {
class Button;
class Label;
}  // namespace ui

class TaskCreatePanelDelegate {
public:
    virtual ~TaskCreatePanelDelegate() = default;
    virtual void taskCreatePanelDidCancel(JTTaskCreatePanel& panel) = 0;
    // `createWithTaskName`: the text as typed (not trimmed); it holds more than blanks.
    virtual void taskCreatePanel(JTTaskCreatePanel& panel, const std::string& createWithTaskName)
        = 0;
};

class JTTaskCreatePanel : public ui::View {
public:
    static constexpr const char* kPlaceholder = "添加一件事儿···";
    static constexpr const char* kEmptyTitleToast = "请输入事儿标题";

    // Clips to its bounds, builds its views and gives the text view the keyboard.
    [[nodiscard]] static std::shared_ptr<JTTaskCreatePanel> create(const ui::Rect& frame);
    explicit JTTaskCreatePanel(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTTaskCreatePanel"; }

    void setDelegate(std::weak_ptr<TaskCreatePanelDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    // Empty text, placeholder shown, "创建" disabled and grey.
    void reset();
    // The text view takes / gives up the keyboard.
    void beginEdit();
    void endEdit();

    [[nodiscard]] const std::shared_ptr<ui::TextView>& tv() const { return tv_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& placeholder() const { return placeholder_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btnCancel() const { return btnCancel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& btnOk() const { return btnOk_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    class TextWatcher;
    void initSubviews();
    void textDidChange();
    void cancel();
    void ok();

    std::weak_ptr<TaskCreatePanelDelegate> delegate_;
    std::shared_ptr<TextWatcher> watcher_;
    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::TextView> tv_;
    std::shared_ptr<ui::Label> placeholder_;
    std::shared_ptr<ui::Button> btnCancel_;
    std::shared_ptr<ui::Button> btnOk_;
};
