// The static QR download page: its layout at the three sizes, the QR picture of the download
// address, and tiles that do nothing.
#include "app/UI/sharing/PXShareVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "tests/app/UI/sharing/SharingTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace sharingtest {
namespace {

class PXShareVCTest : public SharingTest { };

TEST_F(PXShareVCTest, LayoutAtEachScreenSize)
{
    // The expected frames are written out instead of computed from the layout factor, so a wrong
    // factor is caught too. They follow a 375-wide design: at 320 the left edge is 107 * 320 / 375
    // = 91.31, and at 414 the top is 75 * 414 / 375 = 82.8.
    struct Case {
        ui::Size size;
        double qrX, qrY, qrSide, captionWidth;
    };
    for (const Case& c :
        { Case { { 375, 667 }, 107, 75, 160, 375 }, Case { { 320, 568 }, 91.31, 64, 136.53, 320 },
            Case { { 414, 736 }, 118.13, 82.8, 176.64, 414 } }) {
        SCOPED_TRACE(c.size.height);
        ui::Screen::setSize(c.size);
        // Made after the size is set, so that the page does not inherit a window of the previous
        // size.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto page = std::make_shared<PXShareVC>();
        open(page);
        const ui::Rect qr = page->qrCodeImageView()->frame();
        EXPECT_NEAR(qr.minX(), c.qrX, 0.01);
        EXPECT_NEAR(qr.minY(), c.qrY, 0.01);
        EXPECT_NEAR(qr.width(), c.qrSide, 0.01);
        EXPECT_NEAR(page->qrCodeLabel()->frame().width(), c.captionWidth, 0.01);
        const double f = layout::layoutScaleFactor();
        // Half of a 13-unit line is taken off the label's centre to get the top of the text. At
        // factor 1 the centre is 16.5 below the picture.
        EXPECT_NEAR(page->qrCodeLabel()->frame().midY() - 6.5 * f - qr.maxY(), 10 * f, 0.01);
        // From the bottom of the 13-unit line to the top of the 10-unit one: 81.5 from centre to
        // centre at factor 1.
        EXPECT_NEAR(page->shareLabel()->frame().midY() - 5 * f
                - (page->qrCodeLabel()->frame().midY() + 6.5 * f),
            70 * f, 0.05);
        EXPECT_EQ(page->title(), "二维码名片");
        saveArtifact(
            *window, "qr-download-" + std::to_string(static_cast<int>(c.size.width)), "sharing");
        nav.reset();
    }
}

TEST_F(PXShareVCTest, QrIsTheDownloadAddressAndNothingReactsToTaps)
{
    auto page = std::make_shared<PXShareVC>();
    open(page);
    EXPECT_EQ(readQr(*page->qrCodeImageView()->image()), std::vector<std::string> { site });
    EXPECT_TRUE(ui::drive::findAllOf<ui::Button>(*page->view()).empty()) << "plain views only";
    EXPECT_EQ(ui::drive::findByText(*page->view(), "微信好友").size(), 1u);
    // The results of the taps are dropped on purpose: whether a plain view takes a tap is not the
    // point, only that nothing follows. front() needs each text to be on the page.
    for (const char* text : { "微信好友", "朋友圈", "短信", "扫描二维码，立即下载[Orbalt]" })
        (void)ui::drive::tap(*ui::drive::findByText(*page->view(), text).front());
    (void)ui::drive::tap(*page->qrCodeImageView());
    // Gives a delayed share time to show up before the lists are checked for being empty.
    clock->runUntilIdle();
    EXPECT_TRUE(device::ShareSdk::shared()->posts().empty());
    EXPECT_TRUE(device::SmsComposer::shared()->composedMessages().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(alertTitle(), "");
}

}  // namespace
}  // namespace sharingtest
