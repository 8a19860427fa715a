// A related corp in browse mode: its name, "已下载联系人N人" or "未下载", and, for a corp not
// downloaded, the download button, which tells the delegate (held weakly) the corp's id.
// Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class PXRelateCorpListCellDownloadBtnClickDelegate {
public:
    virtual ~PXRelateCorpListCellDownloadBtnClickDelegate() = default;
    virtual void downloadBtnClickWithCorpID(const std::string& corpID) = 0;
};

class PXRelateCorpListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "PXRelateCorpListCellID";
    static constexpr double kHeight = 65;

    // The detail line of a row: the local contact count when downloaded.
    [[nodiscard]] static std::string detailText(
        const PXRelateCorpInfoModel& corp, bool hasDownloaded);

    PXRelateCorpListCell();
    [[nodiscard]] std::string className() const override { return "PXRelateCorpListCell"; }

    void setupUIWithModel(const PXRelateCorpInfoModel& corp, bool hasDownloaded);
    void setDelegate(std::weak_ptr<PXRelateCorpListCellDownloadBtnClickDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    void download();

    [[nodiscard]] const std::string& corpID() const { return corpID_; }
    [[nodiscard]] std::shared_ptr<ui::Label> contentLabel() const { return contentLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> contentDetailLabel() const
    {
        return contentDetailLabel_;
    }
    [[nodiscard]] std::shared_ptr<ui::Button> downloadBtn() const { return downloadBtn_; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> downloadImageView() const
    {
        return downloadImageView_;
    }

    // Overrides of View:
    void layoutSubviews() override;

private:
    std::weak_ptr<PXRelateCorpListCellDownloadBtnClickDelegate> delegate_;
    std::string corpID_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> contentDetailLabel_;
    std::shared_ptr<ui::Button> downloadBtn_;
    std::shared_ptr<ui::ImageView> downloadImageView_;
    std::shared_ptr<ui::View> bottomLine_;
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};
