// The `--open` screens of the notifications and a person's moments, opened through their
// registry entries at the three sizes and rendered for a look.
#include "app/UI/workCircle/WorkCirclePersonScreens.h"

#include "app/UI/workCircle/InformationMainVC.h"
#include "app/UI/workCircle/personWorkCricleViewController.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/ui/NavigationController.h"

#include <string>

namespace {

using namespace wcui;

class WorkCirclePersonScreensTest : public WorkCircleUiTest {
protected:
    template <typename Screen> std::shared_ptr<Screen> top()
    {
        // Gives null when the root is no navigation controller or when its top screen is of
        // another class. The test relies on the second case to tell the two kinds of screen apart.
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        return nav ? std::dynamic_pointer_cast<Screen>(nav->topViewController()) : nullptr;
    }
};

// The expected row counts are the same at each size, since the size may change the layout but not
// the data.
TEST_F(WorkCirclePersonScreensTest, TheScreensOpenWithTheirRowsAtThreeSizes)
{
    ScreenRegistry registry;
    registerWorkCirclePersonScreens(registry);
    struct Case {
        const char* name;
        std::size_t rows;  // notifications shown, or a person's rows under the header
    };
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        // Screen and window get the size before an entry opens, so the screen is built for it.
        ui::Screen::setSize(size);
        window->setFrame({ 0, 0, size.width, size.height });
        const std::string suffix
            = "-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        for (const Case& c : { Case { "work-circle-notifications", 3 },
                 Case { "work-circle-notifications-history", 2 },
                 Case { "work-circle-notifications-empty", 0 }, Case { "work-circle-person", 4 },
                 Case { "work-circle-person-scrolled", 4 },
                 Case { "work-circle-person-own-empty", 1 },
                 Case { "work-circle-person-empty", 1 } }) {
            SCOPED_TRACE(std::string(c.name) + suffix);
            const ScreenEntry* entry = registry.find(c.name);
            ASSERT_TRUE(entry);
            entry->open(*window);
            settle();
            window->layoutIfNeeded();
            // A stage is optional. It acts on a screen that is already open and laid out, so a
            // second settle and layout must follow before the rows are counted and the picture is
            // saved.
            if (entry->stage) {
                entry->stage(*window);
                settle();
                window->layoutIfNeeded();
            }
            // The class of the top screen decides which model is counted; if it is neither, the
            // case fails instead of passing unchecked.
            if (auto notes = top<InformationMainVC>())
                EXPECT_EQ(notes->model()->shownRows().size(), c.rows);
            else if (auto person = top<personWorkCricleViewController>())
                EXPECT_EQ(person->model()->rows().size(), c.rows);
            else
                ADD_FAILURE() << "no screen";
            saveArtifact(*window, c.name + suffix, "workcircle");
            // Lets go of this screen and its pending work before the next entry opens in the same
            // window.
            window->setRootViewController(nullptr);
            settle();
        }
    }
}

}  // namespace
