// The messages of one folder of one mail account, newest first: the cached page at once, then
// the server's newest ten (a sync over a cache, a fetch without one), ten more at a time under
// "更多邮件", a pull that refreshes the newest page, swipe delete (to the trash, or for good in
// the trash, junk and draft folders) and a tap that opens the viewer, or the composer on a
// draft. Every engine answer is taken only when it names this account and folder; the page
// arithmetic is MailListPaging's. The drafts folder also lists, above the server's rows in a
// section of their own, the drafts kept on this device that the server has not taken (marked
// "未保存到服务器"): a tap opens one in the composer, a swipe discards it. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/JTMailListCell.h"
#include "app/UI/Mail_Nav/MailRefreshTableHeaderView.h"
#include "app/UI/Mail_Nav/engine/JTMailKeptMessage.h"
#include "app/UI/Mail_Nav/model/MailListPaging.h"
#include "app/common/RXBaseViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/mail/ImapFolder.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {
class Button;
}

class JTMailListVC : public RXBaseViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public MailRefreshTableHeaderDelegate {
public:
    static constexpr const char* kMoreTitle = "更多邮件";
    static constexpr const char* kLoadingTitle = "加载中...";
    static constexpr const char* kNoMoreText = "没有更多邮件了";
    static constexpr const char* kNetworkAlertText = "网络连接失败，请检查网络设置";
    static constexpr const char* kFirstLoadText = "首次获取邮件";
    static constexpr const char* kDeleteFailedText = "删除失败";
    // A refresh ends this long after its answer.
    static constexpr double kEndRefreshDelaySeconds = 0.5;
    // How far above its top the list is put to start the first refresh over a cache.
    static constexpr double kAutoRefreshPull = 66;

    // Nothing happens until the view loads. `sources` feed the rows (the engine's by default).
    JTMailListVC(std::string userName, mail::ImapFolder folder,
        std::optional<MailRowSources> sources = std::nullopt);
    ~JTMailListVC() override;
    [[nodiscard]] std::string className() const override { return "JTMailListVC"; }

    [[nodiscard]] const std::string& currentUserName() const { return userName_; }
    [[nodiscard]] const mail::ImapFolder& imapFolder() const { return folder_; }
    [[nodiscard]] const std::string& folderName() const { return folderName_; }
    [[nodiscard]] const MailListPaging& paging() const { return paging_; }
    // A kept draft's row: its kept id and the header read from it.
    struct KeptRow {
        std::int64_t id = 0;
        mail::ImapMessage message;
    };
    [[nodiscard]] const std::vector<KeptRow>& keptRows() const { return kept_; }
    // Section 0 holds the kept drafts when there are any; the server's rows follow.
    [[nodiscard]] long serverSection() const { return kept_.empty() ? 0 : 1; }
    [[nodiscard]] bool isReloading() const { return reloading_; }
    // The kept drafts are being read.
    [[nodiscard]] bool isLoadingKept() const { return keptLoading_; }
    [[nodiscard]] std::uint32_t localMaxUid() const { return localMaxUid_; }
    [[nodiscard]] int networkStatus() const { return networkStatus_; }

    [[nodiscard]] const std::shared_ptr<ui::TableView>& mailTableView() const { return table_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& getMoreMailBtn() const { return moreButton_; }
    [[nodiscard]] const std::shared_ptr<MailRefreshTableHeaderView>& refreshHeaderView() const
    {
        return header_;
    }
    [[nodiscard]] const std::shared_ptr<foundation::Reachability>& hostReach() const
    {
        return hostReach_;
    }

    // The footer button's action.
    void getMoreMail();
    // Ends the running refresh: the header lets go of its inset.
    void doneLoadingTableViewData();

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void rightBtnPressed() override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return kept_.empty() ? 1 : 2; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] bool canEditRow(ui::TableView&, ui::IndexPath) override { return true; }
    void commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, ui::IndexPath) override;

    // Overrides of ui::TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<std::string> titleForDeleteConfirmationButton(
        ui::TableView&, ui::IndexPath) override
    {
        return "删除";
    }
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override;

    // Overrides of MailRefreshTableHeaderDelegate:
    void egoRefreshTableHeaderDidTriggerRefresh(MailRefreshTableHeaderView&) override;
    [[nodiscard]] bool egoRefreshTableHeaderDataSourceIsLoading(
        MailRefreshTableHeaderView&) override
    {
        return reloading_;
    }
    [[nodiscard]] std::optional<foundation::Date> egoRefreshTableHeaderDataSourceLastUpdated(
        MailRefreshTableHeaderView&) override;

private:
    enum class Request { FolderInfo, Fetch, Sync };

    void buildViews();
    void loadCachedPage();
    void observeFailures();
    void watchNetwork();
    [[nodiscard]] std::shared_ptr<JTMailListVC> self();

    // Requests and their answers ----
    // True when `n` is about this account and folder.
    [[nodiscard]] bool isOurs(const foundation::Notification& n) const;
    void observeOnce(Request request, const char* name,
        void (JTMailListVC::*handler)(const foundation::Notification&));
    void stopObserving(Request request);
    void requestFolderInfo();
    void folderInfoArrived(const foundation::Notification& n);
    void fetchArrived(const foundation::Notification& n);
    void syncArrived(const foundation::Notification& n);
    void folderInfoFailed(const foundation::Notification& n);
    void fetchFailed(const foundation::Notification& n);
    void syncFailed(const foundation::Notification& n);
    void messageDeleted(const foundation::Notification& n);
    void deleteFailed(const foundation::Notification& n);
    void draftAdded(const foundation::Notification& n);
    // The kept drafts of this folder, read again from the engine off the main thread.
    void loadKept();
    void keptArrived(std::vector<JTMailKeptRow> rows);
    [[nodiscard]] bool isKeptSection(long section) const { return !kept_.empty() && section == 0; }
    void openKeptDraft(std::int64_t id);
    void reachabilityChanged();

    void endRefreshLater();
    void enableMoreButton();
    void showNetworkAlert();
    void removeRow(std::size_t index);
    void openComposer(bool draft, const mail::ImapMessage* message);

    std::string userName_;
    mail::ImapFolder folder_;
    std::string folderName_;
    MailRowSources sources_;
    MailListPaging paging_;
    std::vector<KeptRow> kept_;
    bool keptLoading_ = false;
    bool keptAgain_ = false;
    std::uint32_t localMaxUid_ = 0;
    bool reloading_ = false;
    int networkStatus_ = 0;
    // UIDs this list or another screen deleted and the server has not refused yet.
    std::set<std::uint32_t> pendingDeletes_;

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> footer_;
    std::shared_ptr<ui::Button> moreButton_;
    std::shared_ptr<MailRefreshTableHeaderView> header_;
    std::shared_ptr<foundation::Reachability> hostReach_;
    std::optional<foundation::ObservationID> folderInfoObservation_;
    std::optional<foundation::ObservationID> fetchObservation_;
    std::optional<foundation::ObservationID> syncObservation_;
    std::set<foundation::TimerID> endTimers_;
};
