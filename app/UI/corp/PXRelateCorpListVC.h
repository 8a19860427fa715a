// "关联单位": the current corp's related corps, downloaded ones first. Browse mode opens a
// downloaded corp's contacts or downloads another; edit mode ("编辑") selects rows for "全选",
// "下载" and "删除" on the bottom bar. Deleting asks nothing: a deleted corp can be downloaded
// again. State and server calls live in PXRelateCorpListModel. Main thread only.
#pragma once

#include "app/UI/corp/PXRelateCorpListCell.h"
#include "app/UI/corp/PXRelateCorpListModel.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>

class PXRelateCorpListVC : public RXBaseViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public PXRelateCorpListCellDownloadBtnClickDelegate {
public:
    static constexpr const char* kTitle = "关联单位";
    static constexpr long kSelectAllTag = 30000;
    static constexpr long kDownloadTag = 30001;
    static constexpr long kDeleteTag = 30002;

    // Makes the contacts page of a downloaded related corp; none by default (the app installs
    // the contacts root).
    using ContactsScreenFactory
        = std::function<std::shared_ptr<ui::ViewController>(const PXRelateCorpInfoModel&)>;
    static void setContactsScreenFactory(ContactsScreenFactory factory);

    PXRelateCorpListVC(PXRelateCorpListModel::Corps downloaded, PXRelateCorpListModel::Corps others,
        PXRelateCorpListModel::Downloader downloader = nullptr);
    [[nodiscard]] std::string className() const override { return "PXRelateCorpListVC"; }

    [[nodiscard]] const std::shared_ptr<PXRelateCorpListModel>& model() const { return model_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    [[nodiscard]] std::shared_ptr<ui::View> bottomView() const { return bottomView_; }

    void btnClick(long tag);

    // Overrides of PXRelateCorpListCellDownloadBtnClickDelegate:
    void downloadBtnClickWithCorpID(const std::string& corpID) override;
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override { return 2; }
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override
    {
        return PXRelateCorpListCell::kHeight;
    }
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override
    {
        return 0.0;
    }
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override
    {
        return 20.0;
    }
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    std::shared_ptr<PXRelateCorpListModel> model_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> bottomView_;
};
