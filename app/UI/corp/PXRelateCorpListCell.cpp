#include "app/UI/corp/PXRelateCorpListCell.h"

#include "app/UI/corp/internal/CorpRules.h"

#include "platform/ui/Image.h"

std::string PXRelateCorpListCell::detailText(const PXRelateCorpInfoModel& corp, bool hasDownloaded)
{
    return hasDownloaded ? "已下载联系人" + std::to_string(corp.corpMembersNum) + "人" : "未下载";
}

PXRelateCorpListCell::PXRelateCorpListCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    contentLabel_ = std::make_shared<ui::Label>();
    contentLabel_->setFont(ui::Font::system(15));
    contentLabel_->setTextColor(ui::Color::rgb(47, 50, 56));
    contentView().addSubview(contentLabel_);
    contentDetailLabel_ = std::make_shared<ui::Label>();
    contentDetailLabel_->setFont(ui::Font::system(12));
    contentDetailLabel_->setTextColor(ui::Color::rgb(162, 164, 168));
    contentView().addSubview(contentDetailLabel_);
    downloadImageView_ = std::make_shared<ui::ImageView>(corprules::skinIcon("icon_download"));
    contentView().addSubview(downloadImageView_);
    downloadBtn_ = std::make_shared<ui::Button>();
    downloadBtn_->addTarget(
        lifeToken_, [this](ui::Control&) { download(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(downloadBtn_);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(bottomLine_);
}

void PXRelateCorpListCell::setupUIWithModel(const PXRelateCorpInfoModel& corp, bool hasDownloaded)
{
    contentLabel_->setText(corp.name);
    corpID_ = std::to_string(corp.id);
    contentDetailLabel_->setText(detailText(corp, hasDownloaded));
}

void PXRelateCorpListCell::download()
{
    if (auto delegate = delegate_.lock())
        delegate->downloadBtnClickWithCorpID(corpID_);
}

void PXRelateCorpListCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView().bounds();
    // Taller than the 15 points of the layout around the same centres: a line of Chinese
    // needs more than its point size.
    contentLabel_->setFrame({ 15, 12, b.width() - 30, 21 });
    contentDetailLabel_->setFrame({ 15, 37, b.width() - 30, 19 });
    downloadImageView_->setFrame({ b.width() - 40, (b.height() - 25) / 2, 25, 25 });
    downloadBtn_->setFrame({ b.width() - 50, (b.height() - 45) / 2, 45, 45 });
    bottomLine_->setFrame({ 0, b.height() - 1, b.width(), 1 });
}
