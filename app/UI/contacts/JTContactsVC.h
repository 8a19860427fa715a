// The department browser: the people of one department in lettered sections, its direct
// sub-departments in a last section "部门", a breadcrumb of the departments walked through and
// the global search above. A sub-department slides in from the right; the back button and the
// crumbs go up again, sliding from the left. Reads the local store only.
//
// Loads and section building run on the screen's own concurrent queue "data.queue", one barrier
// task each, off the main thread; the finished sections replace the shown ones on the main
// queue only when they answer the newest load, so a slower, older load never overwrites a newer
// department. No task on the queue waits for the main queue. Views: main thread only.
#pragma once

#include "app/UI/contacts/JTBreadCrumbNavigation.h"
#include "app/UI/contacts/internal/ContactSections.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}

class JTContactsVC : public RXBaseViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public JTBreadCrumbNavigationDelegate {
public:
    static constexpr const char* kShouldUpdateNtf = "com.contact.shouldUpdate";
    static constexpr const char* kDepartmentsKey = "部门";
    static constexpr const char* kContacterCellID = "contacterCellIdentifier";
    static constexpr const char* kDepartmentCellID = "departmentCellIdentifier";
    static constexpr double kSlideSeconds = 0.25;

    using Contacts = std::vector<std::shared_ptr<JTContacter>>;
    using Departments = std::vector<std::shared_ptr<JTDepartment>>;

    // `path`: the names leading to the department (the opener passes its one name).
    [[nodiscard]] static std::shared_ptr<JTContactsVC> create(
        std::int64_t deptID, std::vector<std::string> path);
    ~JTContactsVC() override;
    [[nodiscard]] std::string className() const override { return "JTContactsVC"; }

    // Reloads the current department (off the main thread).
    void refreshView();
    void pushNextDept(const std::shared_ptr<JTDepartment>& dept);
    void popDept();

    [[nodiscard]] std::int64_t deptID() const { return deptID_; }
    [[nodiscard]] const std::vector<std::string>& path() const { return path_; }
    [[nodiscard]] const std::vector<std::int64_t>& deptIDPath() const { return deptIDPath_; }
    // Section keys in display order ("部门" last when there are sub-departments).
    [[nodiscard]] const std::vector<std::string>& keyList() const { return keyList_; }
    [[nodiscard]] const Contacts& list4Contacter() const { return list4Contacter_; }
    [[nodiscard]] const Departments& list4Dept() const { return list4Dept_; }
    // Loads answered so far (newest or not); tests end their waits on it.
    [[nodiscard]] long loadsApplied() const { return loadsApplied_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& contactsTableView() const
    {
        return contactsTableView_;
    }
    [[nodiscard]] const std::shared_ptr<JTBreadCrumbNavigation>& breadCrumbNavBar() const
    {
        return breadCrumbNavBar_;
    }

    // Overrides of JTBreadCrumbNavigationDelegate:
    void popToIndex(long index) override;

    // Overrides of TableViewDataSource and TableViewDelegate:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::vector<std::string> sectionIndexTitles(ui::TableView&) override;
    [[nodiscard]] long sectionForSectionIndexTitle(
        ui::TableView&, const std::string&, long index) override
    {
        return index + 1;
    }
    [[nodiscard]] std::optional<double> heightForHeaderInSection(
        ui::TableView&, long section) override;
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 0.00001;
    }
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(
        ui::TableView&, long section) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Overrides of ViewControllerBase and ViewController:
    void leftBtnPressed() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    JTContactsVC(std::int64_t deptID, std::vector<std::string> path);
    [[nodiscard]] std::shared_ptr<ui::TableView> makeTable();
    [[nodiscard]] const std::shared_ptr<foundation::DispatchQueue>& dataQueue();
    // Empties what the tables show and cuts the current table off this screen before it is
    // replaced, so the leaving table never asks for rows of the department that follows.
    void leaveCurrentTable();
    void apply(long generation, Contacts people, Departments depts,
        contactsinternal::ContactSections<std::shared_ptr<JTContacter>> sections);

    std::int64_t deptID_;
    std::vector<std::string> path_;
    std::vector<std::int64_t> deptIDPath_;
    std::shared_ptr<foundation::DispatchQueue> dataQueue_;
    Contacts list4Contacter_;
    Departments list4Dept_;
    contactsinternal::ContactSections<std::shared_ptr<JTContacter>> sections_;
    std::vector<std::string> keyList_;
    long generation_ = 0;
    long loadsApplied_ = 0;
    std::shared_ptr<ui::TableView> contactsTableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<void> searchDisplayController_;
    std::shared_ptr<JTBreadCrumbNavigation> breadCrumbNavBar_;
};
