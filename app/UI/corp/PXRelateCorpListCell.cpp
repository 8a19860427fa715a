/*
 * Builds a browse row and passes a tap on its download button to the delegate, together with the
 * id stored by the last setup. The icon is only a picture; a larger button laid over it takes the
 * tap.
 */
#include "app/UI/corp/PXRelateCorpListCell.h"

#include "app/UI/corp/internal/CorpRules.h"
#include "app/UI/corp/internal/RelateCorpRow.h"

#include "platform/ui/Image.h"

// The member count is used only for a downloaded corp: 12 members give "已下载联系人12人".
std::string PXRelateCorpListCell::detailText(const PXRelateCorpInfoModel& corp, bool hasDownloaded)
{
    return hasDownloaded ? "已下载联系人" + std::to_string(corp.corpMembersNum) + "人" : "未下载";
}

PXRelateCorpListCell::PXRelateCorpListCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    contentLabel_ = corprules::makeRelateCorpNameLabel();
    contentView().addSubview(contentLabel_);
    contentDetailLabel_ = corprules::makeRelateCorpDetailLabel();
    contentView().addSubview(contentDetailLabel_);
    downloadImageView_ = std::make_shared<ui::ImageView>(corprules::skinIcon("icon_download"));
    contentView().addSubview(downloadImageView_);
    downloadBtn_ = std::make_shared<ui::Button>();
    // The lambda holds a bare `this`, so it is registered with lifeToken_, which belongs to this
    // cell.
    downloadBtn_->addTarget(
        lifeToken_, [this](ui::Control&) { download(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(downloadBtn_);
    bottomLine_ = corprules::makeRelateCorpRowLine();
    contentView().addSubview(bottomLine_);
}

// Leaves the visibility of the button and icon alone; the caller must set it on each use.
void PXRelateCorpListCell::setupUIWithModel(const PXRelateCorpInfoModel& corp, bool hasDownloaded)
{
    contentLabel_->setText(corp.name);
    corpID_ = std::to_string(corp.id);
    contentDetailLabel_->setText(detailText(corp, hasDownloaded));
}

void PXRelateCorpListCell::download()
{
    // Does nothing once the delegate is gone.
    if (auto delegate = delegate_.lock())
        delegate->downloadBtnClickWithCorpID(corpID_);
}

void PXRelateCorpListCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView().bounds();
    corprules::layoutRelateCorpRow(b, 15, *contentLabel_, *contentDetailLabel_, *bottomLine_);
    // Icon and button share one centre. In a 65 high row the icon starts at y 20 and the button at
    // y 10, so the button reaches 10 beyond the icon on each side.
    downloadImageView_->setFrame({ b.width() - 40, (b.height() - 25) / 2, 25, 25 });
    downloadBtn_->setFrame({ b.width() - 50, (b.height() - 45) / 2, 45, 45 });
}
