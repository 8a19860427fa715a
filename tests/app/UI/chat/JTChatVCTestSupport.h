// The chat screen tests' set-up over ChatModelTest: a chat pushed over a list screen as the
// list opens it, with sends the test answers by hand, a delegate that records what the chat
// hands back, and helpers that type and find rows on the screen.
#pragma once

#include "app/UI/chat/JTChatVC.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chatmodeltest {

struct RecordingChatDelegate : JTChatDelegate {
    std::vector<std::shared_ptr<JTSessionInfo>> handed;
    void willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session) override
    {
        handed.push_back(session);
    }
};

class ChatScreenTest : public ChatModelTest {
protected:
    void TearDown() override
    {
        chat.reset();
        nav.reset();
        ChatModelTest::TearDown();
    }

    // Pushes a chat on `session` over a list screen, as the list opens it.
    void openScreen(const std::shared_ptr<JTSessionInfo>& session)
    {
        auto list = std::make_shared<ui::ViewController>();
        list->setTitle("消息");
        nav = ui::NavigationController::create(list);
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*session), held.bridge());
        chat->setDelegate(delegate);
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
        clock_->runFor(0.5);
    }

    [[nodiscard]] long rows() const { return chat->chatTableView()->numberOfRowsInSection(0); }

    // Types `text` into the bar, which raises the keyboard, and lets the keyboard settle.
    void type(const std::string& text)
    {
        chat->toolbar()->switchInputType(1);
        clock_->runFor(0.5);
        ASSERT_TRUE(window->typeText(text));
    }

    // The bottom of `row` on the chat's view; the table's frame carries its translation.
    [[nodiscard]] double rowBottomOnScreen(long row) const
    {
        auto table = chat->chatTableView();
        ui::Rect r = table->rectForRow({ 0, row });
        return table->frame().y() + r.maxY() - table->contentOffset().y;
    }

    // Presses the settings button, which must show its picture (`picture`), not a title.
    void pressSettings(const std::string& picture)
    {
        auto item = chat->navigationItem().rightBarButtonItem;
        ASSERT_TRUE(item);
        auto button = std::dynamic_pointer_cast<ui::Button>(item->customView);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->currentImage(), ui::Image::namedIfExists(picture)) << picture;
        EXPECT_TRUE(button->currentImage()) << picture << " is in resources/images";
        button->sendActions(ui::ControlEvent::TouchUpInside);
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
    std::shared_ptr<RecordingChatDelegate> delegate = std::make_shared<RecordingChatDelegate>();
};

}  // namespace chatmodeltest
