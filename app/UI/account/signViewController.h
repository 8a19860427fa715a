// The signature screen: a text view of at most 30 UTF-16 units; "确定" or the Return key saves
// the text through the server and, once saved, tells the delegate and pops. Sizes follow the
// 320-point width rule. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class signatureChangedDelegate {
public:
    virtual ~signatureChangedDelegate() = default;
    virtual void signatureChangedCallback(const std::string& signature) = 0;
};

class signViewController : public ui::ViewController, public ui::TextViewDelegate {
public:
    static constexpr std::size_t kMaxLength = 30;
    // The server's answer when it refuses the text itself (it takes no input-method emoji).
    static constexpr std::int64_t kRefusedStatus = 400;

    [[nodiscard]] std::string className() const override { return "signViewController"; }

    std::weak_ptr<signatureChangedDelegate> delegateForSignature;

    [[nodiscard]] std::shared_ptr<ui::TextView> signContent() const { return signContent_; }
    [[nodiscard]] std::shared_ptr<ui::Label> initTextLabel() const { return initTextLabel_; }

    // Sends the text; `reportsFailure` shows why a save failed.
    void changeSig(bool reportsFailure = true);

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of TextViewDelegate:
    std::optional<bool> textViewShouldBeginEditing(ui::TextView&) override;
    void textViewDidChange(ui::TextView&) override;
    std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;

private:
    std::shared_ptr<ui::Label> initTextLabel_;
    std::shared_ptr<ui::TextView> signContent_;
};
