// The person page of a colleague (corp mode) or a phone-book entry: a coloured header with
// back, title, avatar, name and, for colleagues, the signature and a QR button; a table of the
// numbers and mail (each number with call and SMS controls) and, for colleagues, company,
// department and duty; and an instant-message button at the bottom. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class PXContactDetailVC : public RXBaseViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    static constexpr long kBackTag = 20000;
    static constexpr long kQRCodeTag = 20001;
    static constexpr long kSendMessageTag = 20002;
    static constexpr const char* kMemberGoneText = "成员已不在通讯录中，功能无法使用";

    PXContactDetailVC(
        std::shared_ptr<PXContactUIModel> model, bool isFromEnterpriseVC, bool isRelateEnterprise);
    [[nodiscard]] std::string className() const override { return "PXContactDetailVC"; }

    [[nodiscard]] const std::vector<PXCellModel>& cellModelArray() const { return cellModelArray_; }
    [[nodiscard]] long long personalRowCount() const { return personalRowCount_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& signLabel() const { return signLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& qrCodeBtn() const { return qrCodeBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendMessageBtn() const
    {
        return sendMessageBtn_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& topView() const { return topView_; }

    void buttonClick(long tag);
    void callBtnClick(const std::string& number);
    void messageBtnClick(const std::string& number);

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    long numberOfSections(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

private:
    void buildHeader();
    void fillHeader();
    void sendInstantMessage();

    std::shared_ptr<PXContactUIModel> model_;
    bool isFromEnterpriseVC_;
    bool isRelateEnterprise_;
    std::vector<PXCellModel> cellModelArray_;
    long long personalRowCount_ = 0;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::Button> backBtn_, qrCodeBtn_, sendMessageBtn_;
    std::shared_ptr<ui::ImageView> backImageView_, qrCodeImageView_, headImageView_;
    std::shared_ptr<ui::Label> titleLabel_, nameLabel_, signLabel_;
    std::shared_ptr<ui::TableView> tableView_;
};
