// Alert view (title, message, buttons in a centred box) and action sheet (buttons sliding up
// from the bottom). Both cover the key window with a dimming layer; a button press tells the
// delegate (or the handler) its index and dismisses. Button indexes: cancel first when there
// is one, then the others in order; the action sheet puts the destructive button first.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class ActionSheet;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, long index) { }
    virtual void didDismissWithButtonIndex(AlertView&, long index) { }
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, long index) { }
    virtual void didDismissWithButtonIndex(ActionSheet&, long index) { }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput };

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    [[nodiscard]] std::string className() const override { return "AlertView"; }

    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    [[nodiscard]] std::string buttonTitleAtIndex(long i) const;
    [[nodiscard]] long cancelButtonIndex() const { return cancelIndex_; }
    long addButtonWithTitle(const std::string& title);
    std::function<void(long)> handler;  // called with the pressed index, after the delegate
    AlertViewStyle alertViewStyle = AlertViewStyle::Default;
    [[nodiscard]] std::shared_ptr<class TextField> textField() const { return field_; }

    // Shows on the key window (nothing when there is none).
    void show();
    void dismissWithClickedButtonIndex(long index);
    [[nodiscard]] bool isVisible() const { return static_cast<bool>(superview()); }
    // The alert currently shown on top, if any.
    [[nodiscard]] static std::shared_ptr<AlertView> current();

    void layoutSubviews() override;

private:
    void build();
    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    std::shared_ptr<View> box_;
    std::shared_ptr<class TextField> field_;
};

class ActionSheet : public View {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
        std::string cancelButtonTitle, std::string destructiveButtonTitle,
        std::vector<std::string> otherButtonTitles);
    [[nodiscard]] std::string className() const override { return "ActionSheet"; }

    [[nodiscard]] long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    [[nodiscard]] std::string buttonTitleAtIndex(long i) const;
    [[nodiscard]] long cancelButtonIndex() const { return cancelIndex_; }
    [[nodiscard]] long destructiveButtonIndex() const { return destructiveIndex_; }
    long addButtonWithTitle(const std::string& title);
    std::function<void(long)> handler;

    void showInView(const std::shared_ptr<View>& view);
    void dismissWithClickedButtonIndex(long index);

    void layoutSubviews() override;
    // A tap on the dimmed area counts as cancel.
    void touchesEnded(const Touches& t) override;

private:
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    std::string cancelTitle_;
    long cancelIndex_ = -1;
    long destructiveIndex_ = -1;
    std::shared_ptr<View> panel_;
};

}  // namespace ui
