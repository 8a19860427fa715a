#include "app/UI/corp/PXRealteCorpListSelectCell.h"

#include "app/UI/corp/PXRelateCorpListCell.h"
#include "app/UI/corp/internal/CorpRules.h"

#include "platform/ui/Image.h"

PXRealteCorpListSelectCell::PXRealteCorpListSelectCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    selectBtn_ = std::make_shared<ui::Button>();
    selectBtn_->setUserInteractionEnabled(false);
    selectBtn_->setBackgroundImage(ui::Image::named("weixuanzhong"));
    contentView().addSubview(selectBtn_);
    contentLabel_ = std::make_shared<ui::Label>();
    contentLabel_->setFont(ui::Font::system(15));
    contentLabel_->setTextColor(ui::Color::rgb(47, 50, 56));
    contentView().addSubview(contentLabel_);
    contentDetailLabel_ = std::make_shared<ui::Label>();
    contentDetailLabel_->setFont(ui::Font::system(12));
    contentDetailLabel_->setTextColor(ui::Color::rgb(162, 164, 168));
    contentView().addSubview(contentDetailLabel_);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(bottomLine_);
}

void PXRealteCorpListSelectCell::setupUIWithModel(
    const PXRelateCorpInfoModel& corp, int selectedStatus, bool hasDownloaded)
{
    contentLabel_->setText(corp.name);
    if (selectedStatus == 2)
        setMarked(true);
    else if (selectedStatus == 1)
        setMarked(false);
    contentDetailLabel_->setText(PXRelateCorpListCell::detailText(corp, hasDownloaded));
}

void PXRealteCorpListSelectCell::setupUIWithModel(const PXRelateCorpInfoModel& corp)
{
    contentLabel_->setText(corp.name);
    corpID_ = std::to_string(corp.id);
    marked_ = false;
    selectBtn_->setBackgroundImage(ui::Image::named("weixuan"));
}

void PXRealteCorpListSelectCell::updateSelectStatus(const std::function<void(bool)>& changed)
{
    marked_ = !marked_;
    selectBtn_->setBackgroundImage(
        marked_ ? corprules::skinIcon("icon_chose") : ui::Image::named("weixuan"));
    if (changed)
        changed(marked_);
}

void PXRealteCorpListSelectCell::setMarked(bool marked)
{
    marked_ = marked;
    selectBtn_->setBackgroundImage(
        marked ? corprules::skinIcon("icon_select") : ui::Image::named("weixuanzhong"));
}

void PXRealteCorpListSelectCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView().bounds();
    selectBtn_->setFrame({ 15, (b.height() - 20) / 2, 20, 20 });
    const double x = selectBtn_->frame().maxX() + 16;
    // Taller than the layout's 15 points around the same centres, as in the browse row.
    contentLabel_->setFrame({ x, 12, b.width() - x - 15, 21 });
    contentDetailLabel_->setFrame({ x, 37, b.width() - x - 15, 19 });
    bottomLine_->setFrame({ 0, b.height() - 1, b.width(), 1 });
}
