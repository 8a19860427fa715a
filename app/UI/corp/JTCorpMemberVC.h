// "团队成员管理": the members of the current corp's contacts store in sections (see
// CorpMemberSections), an edit button per row, "添加成员" at the bottom and the global search
// on top. Every appearance reads the store and then refreshes from the server. Reading and
// grouping run on the screen's own serial queue; the finished grouping is swapped in on the
// main thread just before the reload, and a load counter drops a result that an older
// appearance started. Main thread only, but for that queue.
#pragma once

#include "app/UI/corp/CorpMemberSections.h"
#include "app/UI/corp/JTCorpMemberCell.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class JTContactsDatabase;

class JTCorpMemberVC : public RXBaseViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public JTCorpMemberCellDelegate {
public:
    static constexpr const char* kTitle = "团队成员管理";
    static constexpr const char* kLoadingText = "通讯录";

    // Attaches the app's global search to the screen's search bar and returns what the screen
    // keeps for as long as it lives (the search display); the shell installs it, with the
    // conversations layer's search. None by default.
    using SearchAttacher = std::function<std::shared_ptr<void>(
        std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents)>;
    static void setSearchAttacher(SearchAttacher attacher);
    [[nodiscard]] static const SearchAttacher& installedSearchAttacher();
    // Makes the phone-book invitation screen that "添加成员" pushes; none by default.
    using InviteScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    static void setInviteScreenFactory(InviteScreenFactory factory);

    explicit JTCorpMemberVC(foundation::Value adminArray);
    // The members held are freed on a background queue.
    ~JTCorpMemberVC() override;
    [[nodiscard]] std::string className() const override { return "JTCorpMemberVC"; }

    [[nodiscard]] const CorpMemberSections& sections() const { return sections_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> membersTableView() const { return table_; }
    [[nodiscard]] std::shared_ptr<ui::View> addMembersView() const { return addMembersView_; }
    [[nodiscard]] std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_; }
    // True from an appearance until its store read and server refresh have both landed.
    [[nodiscard]] bool isLoading() const
    {
        return refreshing_ || swappedGeneration_ != loadGeneration_;
    }

    void addMemberPress();

    // Overrides of JTCorpMemberCellDelegate:
    void corpMemberAction(const std::shared_ptr<JTContacter>& member) override;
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
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override
    {
        return std::nullopt;
    }

private:
    // Reads `store` and groups its members on the data queue, then swaps on main.
    void loadFrom(std::shared_ptr<JTContactsDatabase> store);
    void getCorpContactsOnline(bool silent);

    foundation::Value adminArray_;
    std::shared_ptr<foundation::DispatchQueue> dataQueue_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t swappedGeneration_ = 0;
    bool refreshing_ = false;
    CorpMemberSections sections_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<void> searchDisplay_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> addMembersView_;
};
