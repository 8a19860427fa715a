// "选择审批人": every contact of the local contacts store in lettered sections, for the approval
// page. A tap hands the contact to the result block, "取消" hands it nothing; the approval page
// dismisses the picker either way. Each appearance reads the store and groups it as two barrier
// tasks on the screen's own concurrent queue "contact.data.queue"; the finished sections reach
// the table whole, on the main queue, and a newer appearance's result wins. Main thread only,
// but for that queue.
#pragma once

#include "app/UI/contacts/internal/ContactSections.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContacter;

class JTApproverSelectVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "选择审批人";
    static constexpr const char* kQueueLabel = "contact.data.queue";

    // Receives the picked contact, or null for "取消". Main queue.
    using CallBack = std::function<void(std::shared_ptr<JTContacter>)>;
    using Sections = contactsinternal::ContactSections<std::shared_ptr<JTContacter>>;

    explicit JTApproverSelectVC(CallBack callBack);
    [[nodiscard]] std::string className() const override { return "JTApproverSelectVC"; }

    [[nodiscard]] const Sections& sections() const { return sections_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    // True from an appearance until its sections are shown.
    [[nodiscard]] bool isLoading() const { return shownGeneration_ != loadGeneration_; }

    void reloadData();
    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(
        ui::TableView&, long section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    CallBack callBack_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    Sections sections_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t shownGeneration_ = 0;
};
