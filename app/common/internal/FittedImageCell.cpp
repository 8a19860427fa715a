/*
 * Keeps a single image view in the cell's content view, made once in the constructor, so setImage
 * only swaps the picture while each layout pass refits the view to the cell's bounds.
 */
#include "app/common/internal/FittedImageCell.h"

#include <utility>

namespace media {

FittedImageCell::FittedImageCell(std::string className)
    : className_(std::move(className))
    , imageView_(std::make_shared<ui::ImageView>())
{
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->setClipsToBounds(true);
    contentView().addSubview(imageView_);
}

void FittedImageCell::setImage(std::shared_ptr<ui::Image> image)
{
    imageView_->setImage(std::move(image));
}

void FittedImageCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame({ 0, 0, bounds().size.width, bounds().size.height });
}

}  // namespace media
