// The one-field edit page pushed to change one value (a name, a password, a group name). "保存"
// and the return key apply the same minimum length, and the return key also refuses a blank
// text; a refused text stays with a toast, otherwise the page pops itself and hands the text
// to `complete`. Typing past the maximum is cut at once. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class JTTextFiledVC : public RXBaseViewController, public ui::TextFieldDelegate {
public:
    using Complete = std::function<void(const std::string& text)>;

    // `minLen`, `maxLen` in UTF-16 units: maxLen 0 is no limit; minLen 0 or less lets "保存"
    // start enabled only for a non-empty text. `complete` runs after the page has popped.
    JTTextFiledVC(std::string title, std::string titleDesc, std::string content, int minLen,
        int maxLen, bool isSecure, Complete complete);
    JTTextFiledVC(std::string title, std::string content, int minLen, int maxLen, bool isSecure,
        Complete complete);
    JTTextFiledVC(std::string title, std::string content, Complete complete);
    [[nodiscard]] std::string className() const override { return "JTTextFiledVC"; }

    // Why `text` cannot be saved, as the toast says it; nullopt when it can. `refuseBlank`
    // also refuses a text of white space only (the return key's rule).
    [[nodiscard]] static std::optional<std::string> refusal(
        const std::string& text, int minLen, bool refuseBlank);
    // `text` cut to `maxLen` units (no limit for 0 or less), never inside a character.
    [[nodiscard]] static std::string limited(const std::string& text, int maxLen);

    [[nodiscard]] std::shared_ptr<ui::TextField> textField() const { return textField_; }
    [[nodiscard]] std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;
    void leftBtnPressed() override;
    // Overrides of TextFieldDelegate:
    [[nodiscard]] std::optional<bool> textFieldShouldReturn(ui::TextField& field) override;

private:
    void textFieldDidChange();
    // Pops the page, then calls complete; false (toast shown) when the text is refused.
    bool save(const std::string& text, bool refuseBlank);

    std::string title_;
    std::string titleDesc_;
    std::string content_;
    int minLen_ = 0;
    int maxLen_ = 0;
    bool isSecure_ = false;
    Complete complete_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TextField> textField_;
};
