// The viewer's state opened by name (`orbalt --open`) for its picture: a mail whose body is not
// cached while the server cannot be reached shows its header with the failure and 点击重试.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/MailScreens.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

class MailViewerScreensTest : public MailUiTest {
protected:
    // The fixture installs the clients of each screen itself.
    JTMailClientFactory clients() override { return {}; }
};

TEST_F(MailViewerScreensTest, TheFailedViewerShowsItsHeaderTheFailureAndRetry)
{
    ScreenRegistry registry;
    registerMailScreens(registry);
    const ScreenEntry* entry = registry.find("mail-viewer-failed");
    ASSERT_TRUE(entry);
    entry->open(*window_);
    window_->layoutIfNeeded();
    settle();
    entry->stage(*window_);
    settle();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window_->rootViewController());
    ASSERT_TRUE(nav);
    auto viewer = std::dynamic_pointer_cast<JTMessageVC>(nav->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isBodyFailed());
    EXPECT_FALSE(viewer->activityIndicator()->isAnimating());
    const auto texts = ui::drive::shownTexts(*window_);
    for (const std::string text : { "季度报告", "加载失败，请稍后重试", "点击重试", "标记" })
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    window_->setRootViewController(nullptr);
}

}  // namespace
}  // namespace mailuitest
