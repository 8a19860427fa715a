// The shipped emoticon pictures: each key's picture loads at 64 x 64 pixels, draws something,
// and differs from every other. The whole set is rendered into one contact sheet
// (<build>/test-artifacts/categories/emoticons.png) for a look by eye.
#include "app/Categories/NSUtilEmotion.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class EmotionPicturesTest : public ui::testing::UiTest {
protected:
    // Resets the emotion state and empties the named-image cache once the base fixture is ready,
    // so pictures loaded by an earlier test cannot answer for this one.
    void SetUp() override
    {
        UiTest::SetUp();
        NSUtilEmotionTestApi::reset();
        ui::Image::clearNamedCache();
    }
};

TEST_F(EmotionPicturesTest, EveryPictureLoadsAndDiffersFromTheOthers)
{
    foundation::Value order = NSUtil::loadEmotionArray();
    foundation::Value dic = NSUtil::loadEmotionDic();
    ASSERT_EQ(order.count(), 126u);

    constexpr int kColumns = 14;
    constexpr double kCell = 40;
    // Rounds up to whole rows: (126 + 13) / 14 gives 9, for a sheet of 560 × 360 points.
    int rows = int((order.count() + kColumns - 1) / kColumns);
    auto sheet = std::make_shared<ui::View>(ui::Rect { 0, 0, kColumns * kCell, rows * kCell });
    sheet->setBackgroundColor(ui::Color::white());

    std::map<std::vector<std::uint8_t>, std::string> seen;
    for (std::size_t i = 0; i < order.count(); ++i) {
        const std::string& key = order[i].string();
        SCOPED_TRACE(key);
        std::shared_ptr<ui::Image> image = ui::Image::namedIfExists(dic[key].string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 64);
        EXPECT_EQ(image->pixelHeight(), 64);
        EXPECT_EQ(image->scale(), 2.0);

        std::vector<std::uint8_t> pixels(image->pixels(), image->pixels() + 64 * 64 * 4);
        int opaque = 0;
        // Alpha is the fourth byte of each pixel. More than 409 of the 4096 pixels must be over
        // half opaque.
        for (std::size_t p = 3; p < pixels.size(); p += 4)
            opaque += pixels[p] > 128;
        EXPECT_GT(opaque, 64 * 64 / 10) << "hardly anything drawn";
        // The raw pixels are the map key. On a duplicate, emplace keeps the older entry, so
        // it->second names the key that had the picture first.
        auto [it, fresh] = seen.emplace(std::move(pixels), key);
        EXPECT_TRUE(fresh) << "same picture as " << it->second;

        // 64 pixels at scale 2 are 32 points, centred in a 40-point cell by a margin of 4. Picture
        // 15 lands in column 1, row 1, at (44, 44).
        auto view = std::make_shared<ui::ImageView>(image);
        view->setFrame(
            { (double(i % kColumns)) * kCell + 4, double(i / kColumns) * kCell + 4, 32, 32 });
        sheet->addSubview(view);
    }
    saveArtifact(*sheet, "emoticons", "categories");
}

}  // namespace
