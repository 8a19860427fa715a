// The contact row's avatar: the drawn placeholder brings its own grey, so the view fills none;
// a picture of the person shows over the grey, clear parts included.
#include "app/UI/contacts/PXContactCell.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Renderer.h"

#include <memory>
#include <string>

namespace {

class PXContactCellTest : public ui::testing::UiTest { };

TEST_F(PXContactCellTest, AvatarShowsTheGreyBehindEveryPicture)
{
    const ui::Color grey = ui::Color::rgb(230, 230, 230);
    struct Case {
        const char* name;
        bool withPicture;  // a wholly clear picture of the person, else no picture and no URL
        bool viewFillsGrey;
    };
    for (const Case& c : { Case { "Placeholder", false, false }, Case { "Picture", true, true } }) {
        SCOPED_TRACE(c.name);
        auto cell = std::make_shared<PXContactCell>();
        cell->setFrame({ 0, 0, 375, 65 });
        auto model = std::make_shared<PXContactUIModel>();
        model->name = "张伟";
        model->visible = true;
        if (c.withPicture)
            model->image = std::make_shared<ui::Image>(90, 90, 2.0);
        cell->setupUIWithModel(model, true);
        cell->layoutIfNeeded();
        auto& avatar = cell->headImageView();
        EXPECT_EQ(avatar.backgroundColor(), c.viewFillsGrey ? grey : ui::Color::clear());
        if (!c.withPicture) {
            // The placeholder is opaque: grey in its corners, under the round clip.
            ASSERT_TRUE(avatar.image());
            EXPECT_EQ(avatar.image()->pixelColor(0, 0), grey);
        }
        // Either way the avatar's middle is not the row's white.
        auto drawn = ui::Renderer::renderImage(*cell, 2.0);
        ASSERT_TRUE(drawn);
        const ui::Point middle = avatar.convertPointTo(
            { avatar.bounds().width() / 2, avatar.bounds().height() / 2 }, cell.get());
        const ui::Color shown
            = drawn->pixelColor(static_cast<int>(middle.x * 2), static_cast<int>(middle.y * 2));
        EXPECT_NE(shown, ui::Color::white());
        if (c.withPicture) {
            EXPECT_EQ(shown, grey);
        }
    }
}

}  // namespace
