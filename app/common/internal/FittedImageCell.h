// A collection cell that shows one picture whole (aspect fit), filling the cell. The image
// browser's album grid and the picker's preview pages both use it. Main thread only.
#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>

namespace media {

class FittedImageCell : public ui::CollectionViewCell {
public:
    // `className` is the name the cell answers to in view lookups.
    explicit FittedImageCell(std::string className);

    [[nodiscard]] std::string className() const override { return className_; }
    void setImage(std::shared_ptr<ui::Image> image);

    // Overrides of ui::View:
    void layoutSubviews() override;

private:
    std::string className_;
    std::shared_ptr<ui::ImageView> imageView_;
};

}  // namespace media
