/*
 * Lays out a static page from top to bottom: the QR picture, its hint, the share caption and a row
 * of tiles. Each vertical position is derived from the one above it, so moving the picture moves
 * everything below it.
 */
#include "app/UI/sharing/PXShareVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/sharing/SharingSettings.h"
#include "app/UI/sharing/internal/ShareTiles.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

void PXShareVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    initNavigationBar("二维码名片", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    initView();
}

void PXShareVC::initView()
{
    using layout::scaled;
    qrCodeImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(107), scaled(75), scaled(160), scaled(160) });
    qrCodeImageView_->setImage(
        sharetiles::qrImage(SharingSettings::current().productSite, scaled(160)));
    view()->addSubview(qrCodeImageView_);

    // The design frame is 13 high; the label is one whole line of its 12-point font, centred on
    // it, so the glyphs are not cut.
    const ui::Font font = ui::Font::named(sharetiles::kFontName, scaled(12));
    const double lineHeight = std::ceil(font.lineHeight());
    // At a scale factor of 1 the picture ends at 235, the hint's design frame runs from 245 to
    // 258, the caption starts at 328 and the tiles at 363.
    const double designTop = qrCodeImageView_->frame().maxY() + scaled(10);
    const double designBottom = designTop + scaled(13);
    qrCodeLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 0, (designTop + designBottom - lineHeight) / 2, scaled(375), lineHeight });
    qrCodeLabel_->setText("扫描二维码，立即下载[Orbalt]");
    qrCodeLabel_->setTextColor(ui::Color::white(0.4));
    qrCodeLabel_->setFont(font);
    qrCodeLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(qrCodeLabel_);

    // The tile helpers take unscaled design positions, so the division turns the position in
    // points back into design units; without it the scale would be applied twice.
    const double captionTop = (designBottom + scaled(70)) / layout::layoutScaleFactor();
    shareLabel_ = sharetiles::addCaption(*view(), captionTop);
    // The tiles are 25 below the caption's 10-point design frame.
    sharetiles::addTileRow(*view(), captionTop + 35,
        { { "微信好友", "微信" }, { "朋友圈", "朋友圈" }, { "短信", "短信" } }, nullptr);
}
