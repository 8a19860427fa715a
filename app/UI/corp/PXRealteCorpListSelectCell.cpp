/*
 * Lays out and fills a selectable corp row. The row keeps its own mark in marked_, and the methods
 * that change it swap the button's image in the same step, so the two must be changed together.
 * Name, detail and line come from the shared row helpers, which keeps this row in step with the
 * browse row.
 */
#include "app/UI/corp/PXRealteCorpListSelectCell.h"

#include "app/UI/corp/PXRelateCorpListCell.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/UI/corp/internal/RelateCorpRow.h"

#include "platform/ui/Image.h"

PXRealteCorpListSelectCell::PXRealteCorpListSelectCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    selectBtn_ = std::make_shared<ui::Button>();
    selectBtn_->setUserInteractionEnabled(false);
    selectBtn_->setBackgroundImage(ui::Image::named("weixuanzhong"));
    contentView().addSubview(selectBtn_);
    contentLabel_ = corprules::makeRelateCorpNameLabel();
    contentView().addSubview(contentLabel_);
    contentDetailLabel_ = corprules::makeRelateCorpDetailLabel();
    contentView().addSubview(contentDetailLabel_);
    bottomLine_ = corprules::makeRelateCorpRowLine();
    contentView().addSubview(bottomLine_);
}

void PXRealteCorpListSelectCell::setupUIWithModel(
    const PXRelateCorpInfoModel& corp, int selectedStatus, bool hasDownloaded)
{
    contentLabel_->setText(corp.name);
    // In a reused cell, a status other than 1 or 2 would keep the previous row's mark.
    if (selectedStatus == 2)
        setMarked(true);
    else if (selectedStatus == 1)
        setMarked(false);
    // Same text as in browse mode, so switching modes does not change the detail line.
    contentDetailLabel_->setText(PXRelateCorpListCell::detailText(corp, hasDownloaded));
}

// Records the corp's id and starts the row unmarked, whatever a reused cell showed before. The
// detail line is not touched.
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
    // Called after the flip, so an unmarked row reports true. An empty function is allowed.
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
    // The text starts at 15 + 20 + 16 = 51, to the right of the mark.
    corprules::layoutRelateCorpRow(
        b, selectBtn_->frame().maxX() + 16, *contentLabel_, *contentDetailLabel_, *bottomLine_);
}
