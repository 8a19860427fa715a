// The older corp address book page: the corp's root department and "我的群聊" on top, then every
// live person of the contacts store once, in lettered pinyin sections with an index. Each
// appearance rereads the store; the conversation list's contact notices start a server refresh.
//
// At most one server refresh runs at a time in the process; whatever its outcome, and even when
// the page is gone before it ends, it ends by posting "com.contact.shouldUpdate". A failed
// refresh leaves the list as it was. Sections are built on the page's own concurrent queue
// "data.queue" (one barrier task per build) and replace the shown ones on the main queue only
// when they come from the newest build; nothing on the queue waits for the main queue.
// Views: main thread only.
#pragma once

#include "app/UI/contacts/internal/ContactSections.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}

class JTContactsMainVC : public RXBaseViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
public:
    static constexpr const char* kSystemContactNtf = "xmppSystemContactNtf";
    static constexpr const char* kSystemContactUserNtf = "xmppSystemContactUserNtf";
    static constexpr const char* kShouldUpdateNtf = "com.contact.shouldUpdate";
    static constexpr const char* kContacterCellID = "contacterCellIdentifier";

    using Contacts = std::vector<std::shared_ptr<JTContacter>>;
    using Sections = contactsinternal::ContactSections<std::shared_ptr<JTContacter>>;

    [[nodiscard]] static std::shared_ptr<JTContactsMainVC> create();
    ~JTContactsMainVC() override;
    [[nodiscard]] std::string className() const override { return "JTContactsMainVC"; }

    // Whether a server refresh is running anywhere in the process.
    [[nodiscard]] static bool isRefreshing();

    // The server refresh: the notices' handler.
    void reloadData();
    // The local refresh of every appearance.
    void refreshView();
    // Regroups favoriteContactsArray off the main thread.
    void contactsTableViewReloadData();
    void refreshNavBar();
    // A refresh behind a loading box; nothing on the page starts it.
    void getCorpContactsOnline();

    [[nodiscard]] bool hasDept() const { return hasDept_; }
    [[nodiscard]] const std::shared_ptr<JTDepartment>& rootDept() const { return rootDept_; }
    [[nodiscard]] const Contacts& favoriteContactsArray() const { return favoriteContactsArray_; }
    [[nodiscard]] const Sections& sections() const { return sections_; }
    // Builds answered so far, newest or not; tests end their waits on it.
    [[nodiscard]] long buildsApplied() const { return buildsApplied_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& contactsTableView() const
    {
        return contactsTableView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }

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
    void rightBtnPressed() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    JTContactsMainVC();
    // Steps 1 and 2 of both refreshes: departments, root department and people, anew.
    void readStore();
    [[nodiscard]] bool isGroupRow(ui::IndexPath path) const;

    std::shared_ptr<foundation::DispatchQueue> dataQueue_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<void> searchDisplayController_;
    std::shared_ptr<ui::TableView> contactsTableView_;
    Sections sections_;
    Contacts favoriteContactsArray_;
    std::shared_ptr<JTDepartment> rootDept_;
    bool hasDept_ = false;
    long generation_ = 0;
    long buildsApplied_ = 0;
};
