// The page of one corp contact ("个人详情"): a coloured header with avatar and name, his numbers
// with call and SMS buttons, his corp, department and duty, and a message button that opens the
// one-to-one chat. Reads nothing but the contact handed in. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class JTAvatarImageView;
class JTContacter;

class PXCorpContactDetailVC : public RXBaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr const char* kPhoneCellID = "phoneCellID";
    static constexpr const char* kDepartmentCellID = "departmentCellID";

    explicit PXCorpContactDetailVC(std::shared_ptr<JTContacter> contacter);
    [[nodiscard]] std::string className() const override { return "PXCorpContactDetailVC"; }

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& topView() const { return topView_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& headImageView() const
    {
        return headImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendMesgBtn() const { return sendMesgBtn_; }
    // (type label, value) of the number rows, in order.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& numberRows() const
    {
        return numberRows_;
    }

    // A number row's call and SMS buttons; the number is dialled only by its dialable characters.
    void phoneBtnClicked(const std::string& number);
    void messageBtnClicked(const std::string& number);
    // Opens the one-to-one chat with the contact.
    void sendMessage();

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 2; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(
        ui::TableView&, long section) override;

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<JTContacter> contacter_;
    std::vector<std::pair<std::string, std::string>> numberRows_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<JTAvatarImageView> headImageView_;
    std::shared_ptr<ui::Label> nameLabel_, signLabel_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Button> sendMesgBtn_;
};
