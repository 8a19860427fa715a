// The about page "关于Orbalt": logo, name and version, the "帮助与反馈" row, and the company
// and copyright lines. It also carries the help and terms web pages and the update check
// against the platform's versions answer (no control of the page is bound to those three).
// Sizes follow the 667-point rule. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>

class JTAboutVC : public RXBaseViewController, public ui::AlertViewDelegate {
public:
    JTAboutVC();
    ~JTAboutVC() override;
    [[nodiscard]] std::string className() const override { return "JTAboutVC"; }

    // A full-width tappable row titled `title` that runs `action`; `isNeedDivLine` adds a
    // hairline along its bottom.
    [[nodiscard]] std::shared_ptr<ui::View> createItemView(const ui::Rect& frame,
        const std::string& title, std::function<void()> action, bool isNeedDivLine);

    void feedBack();
    void helppress();
    void termpress();
    // Asks the platform for its newest version and offers it when it is newer than
    // `appVersion`. `handled`, when given, runs once the answer or the failure has been dealt
    // with (on the main queue).
    void checkpress(std::function<void()> handled = nullptr);

    // The version the update check compares with: the app's own unless set.
    std::string appVersion;

    // The download address of the last update answer; "" when it had none.
    [[nodiscard]] const std::string& fileUrlStr() const { return fileUrlStr_; }
    [[nodiscard]] std::shared_ptr<ui::Label> appVerLabel() const { return appVerLabel_; }
    [[nodiscard]] std::shared_ptr<ui::View> feedbackRow() const { return feedbackRow_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView&, long index) override;

private:
    void initView();
    void showUpdateAnswer(const foundation::Value& answer);
    void openWebPage(const std::string& url);

    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> appNameLabel_;
    std::shared_ptr<ui::Label> appVerLabel_;
    std::shared_ptr<ui::Label> companyLabel_;
    std::shared_ptr<ui::Label> copyRightLabel_;
    std::shared_ptr<ui::View> feedbackRow_;
    std::string fileUrlStr_;
};
