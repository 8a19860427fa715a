// The mail tab's home screen: opens the current mail account of the signed-in user and corp,
// lists its folders (the cached list at once, whatever the server answers, then the server's)
// and leads to the mailbox list, the composer, the account settings and the providers. Follows
// every successful account check, whichever screen started it. Made with the tab bar; it makes the
// engine at once (which only reads the account list), so a sign-out always finds one to delete the
// accounts. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/ImapFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class JTContacter;

class JTMailMainVC : public RXBaseViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "邮箱";
    static constexpr double kTabBarHeight = 49;

    // Observes sign-out, kick-off and the request to mail a colleague from now on.
    [[nodiscard]] static std::shared_ptr<JTMailMainVC> create();
    ~JTMailMainVC() override;
    [[nodiscard]] std::string className() const override { return "JTMailMainVC"; }

    // State, for tests ----
    [[nodiscard]] const std::string& currentUserName() const { return currentUserName_; }
    [[nodiscard]] const std::vector<mail::ImapFolder>& folders() const { return folders_; }
    [[nodiscard]] const std::shared_ptr<JTContacter>& waitingContact() const { return waiting_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& addAccountButton() const { return addButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& retryButton() const { return retryButton_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& folderTable() const { return table_; }
    // The names the rows show, in order.
    [[nodiscard]] std::vector<std::string> folderNames() const;

    // Actions ----
    void addAccountAction();
    void retryAction();
    // With an account stored: the composer to the waiting colleague; without: the providers.
    void sendMailWithContacts();
    // Shows `folders` as the open account's, as the cached list does (for screens by name).
    void showFolders(const std::string& userName, const std::vector<mail::ImapFolder>& folders);

    // Overrides of ViewControllerBase:
    void leftBtnPressed() override;
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Overrides of TableViewDataSource:
    long numberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override;
    // Overrides of TableViewDelegate:
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath p) override;

private:
    JTMailMainVC() = default;
    void observeAtCreation();
    void observeEngine();

    // Opens the account, or asks for its password first when the keychain holds none.
    void openAccount(const std::string& userName);
    // The account's cached folders, from its cache opened ahead of the server's answer.
    void showCachedFolders(const std::string& userName);
    void askPassword(const std::string& userName);
    void accountOpened(const foundation::Notification& n);
    void accountFailed(const foundation::Notification& n);
    void localFoldersArrived(const foundation::Notification& n);
    void serverFoldersArrived(const foundation::Notification& n);
    void serverFoldersFailed(const foundation::Notification& n);
    void resetToNoAccount();
    void sendMailNotified(const foundation::Notification& n);
    void showTitle(bool accountOpen);
    void openComposerToWaitingContact();
    [[nodiscard]] bool isCurrent(const foundation::Notification& n) const;

    std::string currentUserName_;
    // The account whose check this screen started and waits for; empty when none.
    std::string opening_;
    std::vector<mail::ImapFolder> folders_;
    std::shared_ptr<JTContacter> waiting_;
    bool foldersShown_ = false;
    // The account now opened was shown from its cache already: no pop back to this screen.
    bool keepStack_ = false;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::Button> retryButton_;
    std::shared_ptr<ui::TableView> table_;
};
