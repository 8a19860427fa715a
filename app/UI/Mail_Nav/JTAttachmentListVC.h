// The attachment picker of the composer: one row per attachment of the source message, ticked
// when it goes along. Ticking changes the composer's chosen list in place (the same list
// object) and tells the composer after each change; there is no confirm step. Main thread
// only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/mail/Part.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class JTAttachmentListDelegate {
public:
    virtual ~JTAttachmentListDelegate() = default;
    virtual void selectAttachmentArrayChanged() = 0;
};

class JTAttachmentListVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    using PartList = std::vector<mail::Part>;

    [[nodiscard]] static std::shared_ptr<JTAttachmentListVC> create(PartList attachments,
        std::shared_ptr<PartList> chosen, std::weak_ptr<JTAttachmentListDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTAttachmentListVC"; }

    [[nodiscard]] const PartList& attachmentArray() const { return attachments_; }
    [[nodiscard]] const std::shared_ptr<PartList>& selectAttachmentArray() const { return chosen_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& attachmentTableView() const
    {
        return table_;
    }

    // Overrides of the base screen and the table's roles:
    void viewDidLoad() override;
    void leftBtnPressed() override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return 50;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.1;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    JTAttachmentListVC() = default;

    PartList attachments_;
    std::shared_ptr<PartList> chosen_;
    std::weak_ptr<JTAttachmentListDelegate> delegate_;
    std::shared_ptr<ui::TableView> table_;
};
