// The gallery opened by name, as `orbalt --open chat-bubbles` does: driven as a user would
// (tap, long press, retry, link) and rendered at the three screen sizes under
// test-artifacts/chat.
#include "app/UI/chat/ChatBubbleGallery.h"

#include "app/UI/chat/ChatScreens.h"
#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace chattest {
namespace {

// Fills the shared screen registry anew for a test and lets the tests reach the gallery by name
// through it. The registry is shared, so it is cleared on both sides of a test and no entry passes
// from one test to the next.
class ChatBubbleGalleryTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        ScreenRegistry::shared().clear();
        registerChatScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        // Goes first, while the window and the clock still exist: the gallery is let go, then the
        // clock runs out what is pending, and the base class tears down last.
        window->setRootViewController(nullptr);
        ScreenRegistry::shared().clear();
        clock_->runFor(400);  // a failed resend's late report
        clock_->runUntilIdle();
        ChatTest::TearDown();
    }
    // Finds the registered entry, lets it install its controller on the current window, and runs
    // the clock until idle before handing the controller back. A test that wants another screen
    // size must therefore replace `window` before calling this.
    std::shared_ptr<ChatBubbleGalleryViewController> open()
    {
        const ScreenEntry* entry = ScreenRegistry::shared().find("chat-bubbles");
        EXPECT_TRUE(entry);
        entry->open(*window);
        clock_->runUntilIdle();
        // The static cast checks no type: the entry must have installed a gallery as the root. A
        // null root stays null, which the callers assert against.
        return std::static_pointer_cast<ChatBubbleGalleryViewController>(
            window->rootViewController());
    }
    // Null when the row is a cell of another type, so callers check before use; an index past the
    // end throws from at().
    template <class T> std::shared_ptr<T> row(ChatBubbleGalleryViewController& g, std::size_t i)
    {
        return std::dynamic_pointer_cast<T>(g.rows().at(i));
    }
};

TEST_F(ChatBubbleGalleryTest, GesturesReachTheRecordingDelegate)
{
    auto gallery = open();
    ASSERT_TRUE(gallery);
    auto first = row<JTChatMessageBaseCell>(*gallery, 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(ui::drive::tap(*first->avatarView()));
    // The point is in the row's own coordinates, while the press below is given to the window, so
    // it is converted first.
    ui::Point text = first->convertPointTo({ 100, 45 }, nullptr);
    ui::drive::longPress(*window, text, 0.8);
    // The own failed text: its retry mark asks, "确定" sends again.
    auto failed = row<JTChatMessageBaseCell>(*gallery, 3);
    ASSERT_TRUE(failed && !failed->msgRetryBtn()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*failed->msgRetryBtn()));
    ASSERT_TRUE(ui::AlertView::current());
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    // Read before the clock is run again: the mark goes as soon as the alert is answered, and a
    // later failure report is left to TearDown.
    EXPECT_TRUE(failed->msgRetryBtn()->isHidden());
    // The link card: a tap hands over its link text.
    std::shared_ptr<JTChatMessageRichTextCell> card;
    // Stops casting after the first match, so the first link card in row order is the one tapped.
    for (auto& v : gallery->rows())
        if (!card)
            card = std::dynamic_pointer_cast<JTChatMessageRichTextCell>(v);
    ASSERT_TRUE(card);
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(card->superview());
    ASSERT_TRUE(scroll);
    // The row is a direct child of the scroll view, so its y is already a content offset; this
    // brings the card to the top of the visible area before the tap.
    scroll->setContentOffset({ 0, card->frame().y() });
    ASSERT_TRUE(ui::drive::tap(*card->subjectTextLabel()));
    // Comparing the whole list checks the order too, and that the retry between the long press and
    // the link tap recorded nothing.
    EXPECT_EQ(gallery->recorder()->calls,
        (std::vector<std::string> {
            "contact:10003", "actions:text-in", "link:www.example.com/news" }));
}

TEST_F(ChatBubbleGalleryTest, RendersAtEveryScreenSize)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        // Set before the window and the gallery are made, since neither is passed the size.
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto gallery = open();
        ASSERT_TRUE(gallery);
        EXPECT_GE(gallery->rows().size(), 18u);
        // The whole content, not only the first screen.
        auto scroll = gallery->rows().front()->superview();
        ASSERT_TRUE(scroll);
        // The bottom edge of the last row serves as the full height, which relies on the rows
        // being stacked in list order.
        double height = gallery->rows().back()->frame().maxY();
        auto sheet = std::make_shared<ui::View>(ui::Rect { 0, 0, size.width, height });
        sheet->setBackgroundColor(ui::Color::white(0.94));
        // Moves the rows out of the scroll view with their frames unchanged; the sheet starts at
        // 0, 0, so they keep their places.
        for (auto& r : gallery->rows())
            sheet->addSubview(r);
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "chat";
        std::filesystem::create_directories(dir);
        auto path = dir / ("chat-bubbles-" + std::to_string(int(size.width)) + ".png");
        EXPECT_TRUE(ui::Renderer::renderPNG(*sheet, path));
        // A coarse sign that something was drawn, not a comparison of pictures; file_size throws
        // if the file is missing.
        EXPECT_TRUE(std::filesystem::file_size(path) > 10000);
        window->setRootViewController(nullptr);
    }
}

// Every one-line label of every bubble is tall enough for its font's glyphs, and every time
// row wide enough for its text, at each screen size.
TEST_F(ChatBubbleGalleryTest, NoOneLineLabelCutsItsGlyphs)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto gallery = open();
        ASSERT_TRUE(gallery);
        int checked = 0;
        // A std::function so that the lambda can call itself; the row number is carried along for
        // the failure message.
        std::function<void(const ui::View&, std::size_t)> visit = [&](const ui::View& v,
                                                                      std::size_t row) {
            auto label = dynamic_cast<const ui::Label*>(&v);
            // A label of no size draws nothing (the ring's centre label before it shows).
            if (label && !label->isHidden() && label->numberOfLines() == 1 && !label->text().empty()
                && label->frame().height() > 0) {
                SCOPED_TRACE(testing::Message() << "row " << row << " \"" << label->text() << "\"");
                ++checked;
                // The small allowance absorbs rounding: for a line height of 16.8, a frame of
                // 16.7999999 passes and one of 16.7 fails.
                EXPECT_GE(label->frame().height() + 1e-6, label->font().lineHeight());
            }
            // Goes on below hidden views as well, so a label hidden merely through its parent is
            // still measured.
            for (const auto& sub : v.subviews())
                visit(*sub, row);
        };
        for (std::size_t i = 0; i < gallery->rows().size(); ++i)
            visit(*gallery->rows()[i], i);
        // Keeps the test from passing because the walk found hardly any labels.
        EXPECT_GT(checked, 10);
        // The time rows show their whole text.
        for (const auto& r : gallery->rows()) {
            auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(r);
            if (!cell || !cell->timeStampLabel())
                continue;
            const auto& time = *cell->timeStampLabel();
            SCOPED_TRACE(time.text());
            ui::TextLayoutOptions o;
            o.numberOfLines = 1;
            EXPECT_GE(time.frame().width(),
                ui::TextMeasurer::shared().measure(time.text(), time.font(), o).width);
            // The time is centred on the screen: 187.5 at a width of 375.
            EXPECT_DOUBLE_EQ(time.frame().midX(), size.width / 2);
            EXPECT_DOUBLE_EQ(time.frame().midY(), 15);
        }
        window->setRootViewController(nullptr);
    }
}

// At every screen size each bubble's avatar shows whole above the bubble, and no text of the
// bubble comes closer to it than a small gap (glyphs may reach a little past their frame).
TEST_F(ChatBubbleGalleryTest, AvatarsShowWholeAndNoTextRunsUnderThem)
{
    constexpr double kGap = 5;
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto gallery = open();
        ASSERT_TRUE(gallery);
        int checked = 0;
        for (std::size_t i = 0; i < gallery->rows().size(); ++i) {
            auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(gallery->rows()[i]);
            if (!cell || !cell->avatarView() || cell->avatarView()->isHidden())
                continue;
            SCOPED_TRACE(testing::Message() << "row " << i);
            ++checked;
            // The avatar's parent is the common coordinate space for the comparisons below.
            ui::View& content = *cell->avatarView()->superview();
            const ui::Rect avatar = cell->avatarView()->frame();
            // Subviews are listed back to front, so siblings after the avatar are drawn over it
            // and must not overlap its frame.
            bool above = false;
            for (const auto& sub : content.subviews()) {
                if (sub == cell->avatarView()) {
                    above = true;
                    continue;
                }
                if (above && !sub->isHidden()) {
                    EXPECT_FALSE(sub->frame().intersects(avatar)) << sub->className();
                }
            }
            // Returning early skips the whole subtree of a hidden view, of the avatar and of the
            // name.
            std::function<void(const ui::View&)> visit = [&](const ui::View& v) {
                // The group member's name belongs under the avatar.
                if (v.isHidden() || &v == cell->avatarView().get() || &v == cell->nameLabel().get())
                    return;
                auto label = dynamic_cast<const ui::Label*>(&v);
                if (label && !label->text().empty()) {
                    // A label's frame is in its parent's coordinates, so the conversion starts
                    // from the parent.
                    ui::Rect at = v.superview()->convertRectTo(v.frame(), &content);
                    // True when the two overlap vertically. With an avatar from y 30 to 70, a
                    // label from 60 to 75 counts, while one starting at 70 does not.
                    bool beside = at.maxY() > avatar.y() && at.y() < avatar.maxY();
                    SCOPED_TRACE(label->text());
                    if (beside && cell->isLeft()) {
                        // With the avatar ending at x 50, text may start at 55 but not at 54; the
                        // other branch mirrors this for an avatar on the right.
                        EXPECT_GE(at.x() + 1e-6, avatar.maxX() + kGap);
                    } else if (beside) {
                        EXPECT_LE(at.maxX(), avatar.x() - kGap + 1e-6);
                    }
                }
                for (const auto& sub : v.subviews())
                    visit(*sub);
            };
            for (const auto& sub : content.subviews())
                visit(*sub);
        }
        EXPECT_GT(checked, 10);
        window->setRootViewController(nullptr);
    }
}

}  // namespace
}  // namespace chattest
