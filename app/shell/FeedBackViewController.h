// The help-and-feedback page "帮助与反馈": a free-text opinion of at most 500 UTF-16 units
// with a live counter, sent to the platform as typed; a successful submission returns to the
// root of the navigation stack. Nothing is stored locally. Main thread only.
#pragma once

#include "app/common/UIPlaceHolderTextView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <string>

class FeedBackViewController : public ui::ViewController, public ui::TextViewDelegate {
public:
    static constexpr std::size_t kMaxLength = 500;

    FeedBackViewController();
    ~FeedBackViewController() override;
    [[nodiscard]] std::string className() const override { return "FeedBackViewController"; }

    void submitFB();

    [[nodiscard]] std::shared_ptr<ui::View> textView() const { return container_; }
    [[nodiscard]] std::shared_ptr<ui::Label> label_num() const { return counter_; }
    [[nodiscard]] std::shared_ptr<UIPlaceHolderTextView> text_feedBack() const { return input_; }
    [[nodiscard]] std::shared_ptr<ui::Button> btn_Submit() const { return submit_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void touchesBegan(const ui::Touches& t) override;
    // Overrides of TextViewDelegate:
    void textViewDidChange(ui::TextView&) override;

private:
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Label> counter_;
    std::shared_ptr<UIPlaceHolderTextView> input_;
    std::shared_ptr<ui::Button> submit_;
};
