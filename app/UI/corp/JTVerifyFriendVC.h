// "新成员": the join applications of the current corp, opened from its system conversation.
// Each row approves, refuses or calls the applicant (through the URL opener, the number reduced
// to dialable characters). Appearing clears the conversation's unread count. The list and the
// server calls live in JTVerifyFriendModel; the server enforces who may decide. Main thread
// only.
#pragma once

#include "app/UI/corp/JTVerifyFriendCell.h"
#include "app/UI/corp/JTVerifyFriendModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class JTSessionInfo;

class JTVerifyFriendVC : public RXBaseViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public JTVerifyFriendCellDelegate {
public:
    static constexpr const char* kTitle = "新成员";

    // `session` is the system conversation that opens the screen (may be null).
    explicit JTVerifyFriendVC(std::shared_ptr<JTSessionInfo> session);
    [[nodiscard]] std::string className() const override { return "JTVerifyFriendVC"; }

    [[nodiscard]] const std::shared_ptr<JTVerifyFriendModel>& model() const { return model_; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& sessionInfo() const { return session_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> verifyTableView() const { return table_; }

    void loadVerifyData();
    // A new system message: the applicants are loaded again.
    void receiveMessage();

    // Overrides of JTVerifyFriendCellDelegate:
    void callPhoneAction(const std::shared_ptr<JTContacter>& applicant) override;
    void consentAction(const std::shared_ptr<JTContacter>& applicant) override;
    void refuseAction(const std::shared_ptr<JTContacter>& applicant) override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 1; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return JTVerifyFriendCell::kHeight;
    }
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

private:
    void decide(const std::shared_ptr<JTContacter>& applicant, bool approve);

    std::shared_ptr<JTSessionInfo> session_;
    std::shared_ptr<JTVerifyFriendModel> model_ = JTVerifyFriendModel::create();
    std::shared_ptr<ui::TableView> table_;
};
