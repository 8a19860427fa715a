// The pieces the album grids and the picker preview share: the whole-picture cell and the
// four-a-row thumbnail grid.
#include "app/common/internal/FittedImageCell.h"
#include "app/common/internal/MediaLayout.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Searches just the direct children of the content view and gives back the first image view, or
// null when there is none, so a caller asserts the result before using it.
std::shared_ptr<ui::ImageView> imageViewOf(ui::CollectionViewCell& cell)
{
    for (const auto& view : cell.contentView().subviews())
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view))
            return image;
    return nullptr;
}

TEST(FittedImageCellTest, ShowsThePictureWholeOverTheCell)
{
    media::FittedImageCell cell("JTPhotoPreviewCell");
    EXPECT_EQ(cell.className(), "JTPhotoPreviewCell");
    auto imageView = imageViewOf(cell);
    ASSERT_TRUE(imageView);
    EXPECT_EQ(imageView->contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_TRUE(imageView->clipsToBounds());

    auto picture = std::make_shared<ui::Image>(40, 10);
    cell.setImage(picture);
    EXPECT_EQ(imageView->image(), picture);

    // The cell sits at (10, 20), yet the picture is expected at zero, since a subview's frame is
    // in its parent's coordinates. No window lays this cell out, so the test calls layoutSubviews
    // itself.
    cell.setFrame({ 10, 20, 300, 200 });
    cell.layoutSubviews();
    EXPECT_EQ(imageView->frame(), (ui::Rect { 0, 0, 300, 200 }));
}

TEST(ThumbnailGridLayoutTest, FourSquaresARowFitEveryScreenWidth)
{
    for (double width : { 320.0, 375.0, 414.0 }) {
        SCOPED_TRACE(width);
        auto layout = media::thumbnailGridLayout(width);
        double side = media::thumbnailSide(width);
        EXPECT_EQ(layout->itemSize, (ui::Size { side, side }));
        EXPECT_EQ(layout->sectionInset, (ui::EdgeInsets { 4, 4, 4, 4 }));
        EXPECT_EQ(layout->minimumInteritemSpacing, 4);
        EXPECT_EQ(layout->minimumLineSpacing, 4);
        // Four squares take three gaps plus the two side insets, the 8. At width 320 that means a
        // side of at most 75, while the check for five squares needs one above 59.2.
        double row = 4 * side + 3 * layout->minimumInteritemSpacing + 8;
        EXPECT_LE(row, width);
        EXPECT_GT(5 * side + 4 * layout->minimumInteritemSpacing + 8, width);
    }
}

}  // namespace
