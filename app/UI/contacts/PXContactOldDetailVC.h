// One phone-book person's older page: picture and name on top, one row per number (typed
// "短号" up to 6 characters, else "手机号") with call and SMS buttons, a mail row, and the QR
// card page behind the right bar button. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class PXContactModel;

class PXContactOldDetailVC : public RXBaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    explicit PXContactOldDetailVC(std::shared_ptr<PXContactModel> contact);
    [[nodiscard]] std::string className() const override { return "PXContactOldDetailVC"; }

    // "短号" for 6 characters (UTF-16 units) or fewer, else "手机号".
    [[nodiscard]] static std::string numberType(const std::string& number);

    [[nodiscard]] const std::vector<std::string>& phoneNums() const { return phoneNums_; }
    [[nodiscard]] const std::string& email() const { return email_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& avatarImageView() const
    {
        return avatarImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& contactNameLabel() const
    {
        return contactNameLabel_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    void phoneBtnClicked(const std::string& number);
    void messageBtnClicked(const std::string& number);

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;

    // Overrides of ViewControllerBase and ViewController:
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<PXContactModel> contact_;
    std::vector<std::string> phoneNums_;
    std::string email_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::ImageView> avatarImageView_;
    std::shared_ptr<ui::Label> contactNameLabel_, signatureLabel_;
    std::shared_ptr<ui::TableView> tableView_;
};
