// The user's group chats, to open one: the groups kept in the address book (pinned first) and,
// in edit mode (opened from a picker or the conversation list), every other group conversation
// of the conversation list too. A pick posts CreateSessionWithGroupNtf and closes the list: in
// edit mode the presented picker under it goes too, without its callback. Main thread only.
#pragma once

#include "app/api/models/JTSessionInfo.h"
#include "app/common/RXBaseViewController.h"
#include "app/contacts/JTContactNotifications.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

class JTAvatarImageView;

// One group conversation: its avatar and name.
class JTContactGroupCell : public ui::TableViewCell {
public:
    JTContactGroupCell(std::string reuseIdentifier, std::shared_ptr<JTSessionInfo> sessionInfo);
    [[nodiscard]] std::string className() const override { return "JTContactGroupCell"; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& sessionInfo() const { return session_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<JTSessionInfo> session_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
};

class JTContactGroupVC : public RXBaseViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    using Sessions = std::vector<std::shared_ptr<JTSessionInfo>>;
    static constexpr double kRowHeight = 55;

    [[nodiscard]] static std::shared_ptr<JTContactGroupVC> create(bool isEdit);
    [[nodiscard]] std::string className() const override { return "JTContactGroupVC"; }

    [[nodiscard]] bool isEdit() const { return isEdit_; }
    [[nodiscard]] const Sessions& topGroupSessionArray() const { return top_; }
    [[nodiscard]] const Sessions& norGroupSessionArray() const { return normal_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& groupSessionTableView() const
    {
        return table_;
    }

    // Overrides of the table's protocols and ViewController:
    long numberOfSections(ui::TableView&) override { return 2; }
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return kRowHeight;
    }
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override { return 0; }
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override { return 0; }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    explicit JTContactGroupVC(bool isEdit)
        : isEdit_(isEdit)
    {
    }
    void load();

    bool isEdit_ = false;
    Sessions top_;
    Sessions normal_;
    std::shared_ptr<ui::TableView> table_;
};
