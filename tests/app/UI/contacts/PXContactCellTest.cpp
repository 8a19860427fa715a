// The contact row's avatar: the drawn placeholder brings its own grey, so the view fills none;
// a picture of the person shows over the grey, clear parts included.
#include "app/UI/contacts/PXContactCell.h"

#include "app/UI/contacts/PXContactSelectCell.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Renderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The person row and the picker's person row lay out their texts alike: between the avatar and
// the row's right-hand control, never with a negative width however narrow the row.
TEST_F(PXContactCellTest, PersonRowTextsKeepTheirPlacesAtEveryWidth)
{
    struct Labels {
        ui::Label* name;
        ui::Label* phone;
        ui::Label* shortPhone;
        ui::View* avatar;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::TableViewCell>(Labels&)> make;
        double rightControl;  // the space the row's right-hand control and its gap take
    };
    const std::vector<Case> cases {
        { "Contact",
            [](Labels& l) {
                auto cell = std::make_shared<PXContactCell>();
                l = { &cell->nameLabel(), &cell->phoneLabel(), &cell->shortphoneLabel(),
                    &cell->headImageView() };
                return cell;
            },
            13.5 + 40 + 5 },
        { "Picker",
            [](Labels& l) {
                auto cell = std::make_shared<PXContactSelectCell>();
                l = { &cell->nameLabel(), &cell->phoneLabel(), &cell->shortphoneLabel(), nullptr };
                return cell;
            },
            20 + 22 + 5 },
    };
    for (const Case& c : cases) {
        for (double width : { 375.0, 100.0, 0.0 }) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width));
            Labels l {};
            auto cell = c.make(l);
            cell->setFrame({ 0, 0, width, 65 });
            cell->layoutIfNeeded();
            EXPECT_DOUBLE_EQ(l.name->frame().minX(), 70);
            EXPECT_DOUBLE_EQ(l.name->frame().minY(), 12);
            EXPECT_EQ(l.phone->frame(), (ui::Rect { 70, 36, 100, 18 }));
            EXPECT_DOUBLE_EQ(l.shortPhone->frame().minX(), 170);
            EXPECT_GE(l.name->frame().width(), 0);
            EXPECT_GE(l.shortPhone->frame().width(), 0);
            if (width == 375) {
                EXPECT_DOUBLE_EQ(l.name->frame().maxX(), width - c.rightControl);
                EXPECT_DOUBLE_EQ(l.shortPhone->frame().maxX(), width - c.rightControl);
            }
            if (l.avatar) {
                EXPECT_EQ(l.avatar->frame(), (ui::Rect { 10, 10, 45, 45 }));
            }
        }
    }
}

}  // namespace
