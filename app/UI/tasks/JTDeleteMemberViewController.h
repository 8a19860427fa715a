// The delete list of a task's members, opened by its creator from the member screen: the
// creator's row (no delete button) and one row per other member the local contacts store knows,
// each with a delete button. A removal is carried out by the delegate (the member screen);
// the row goes only when it reports success, a failure shows "请求失败". Main thread only.
#pragma once

#include "app/UI/tasks/JTTaskDeleteMemberCell.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContacter;
class JTDeleteMemberViewController;

class DeleteMemberViewControllerDelegate {
public:
    virtual ~DeleteMemberViewControllerDelegate() = default;
    // Removes `member` from the task; runs exactly one of the blocks, on main.
    virtual void deleteMemberViewController(JTDeleteMemberViewController& screen,
        const std::shared_ptr<JTContacter>& member, std::function<void()> success,
        std::function<void()> failed)
    {
    }
};

class JTDeleteMemberViewController : public RXBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public TaskDeleteMemberCellDelegate {
public:
    static constexpr const char* kRequestFailedText = "请求失败";

    // The creator and each listed id looked up in the signed-in user's contacts store; unknown
    // ids and the creator's own id are left out. An empty creator id or list lists nobody.
    [[nodiscard]] static std::shared_ptr<JTDeleteMemberViewController> create(
        const std::string& creatorID, const std::vector<std::string>& memberList);
    [[nodiscard]] std::string className() const override { return "JTDeleteMemberViewController"; }

    void setDelegate(std::weak_ptr<DeleteMemberViewControllerDelegate> d)
    {
        delegate_ = std::move(d);
    }
    [[nodiscard]] const std::shared_ptr<JTContacter>& creator() const { return creator_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTContacter>>& memberList() const
    {
        return memberList_;
    }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& contentView() const { return table_; }

    // Overrides of ViewController, the table's protocols and the row's delegate:
    void viewDidLoad() override;
    long numberOfSections(ui::TableView&) override;
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, long section) override;
    void taskMemberShouldDelete(JTTaskDeleteMemberCell& cell) override;

private:
    JTDeleteMemberViewController() = default;

    std::shared_ptr<JTContacter> creator_;
    std::vector<std::shared_ptr<JTContacter>> memberList_;
    std::shared_ptr<ui::TableView> table_;
    std::weak_ptr<DeleteMemberViewControllerDelegate> delegate_;
};
