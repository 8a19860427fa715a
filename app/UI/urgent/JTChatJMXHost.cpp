/*
 * Connects the two JMX views of a chat, the introduction and the composer, to the sender that
 * delivers their messages. The views call the host, which passes messages on to the sender and
 * closing to the given block.
 */
#include "app/UI/urgent/JTChatJMXHost.h"

#include "app/UI/chat/JTChatVC.h"

#include "platform/ui/Screen.h"

#include <utility>

JTChatJMXHost::JTChatJMXHost(std::shared_ptr<JTSessionInfo> session, JTJMXSender::Host host,
    std::function<void()> closeComposer)
    : sender_(JTJMXSender::create(std::move(session), std::move(host)))
    , closeComposer_(std::move(closeComposer))
{
}

std::shared_ptr<ui::View> JTChatJMXHost::entry(
    bool introduction, const std::shared_ptr<JTSessionInfo>& session, std::weak_ptr<JTChatVC> chat)
{
    // The chat is held weakly, so an open view does not keep it alive, and closing after it is
    // gone does nothing.
    auto host = std::make_shared<JTChatJMXHost>(session, JTJMXSender::chatHost(chat), [chat] {
        if (auto c = chat.lock())
            c->JMXClosed();
    });
    const ui::Rect screen = ui::Screen::bounds();
    if (introduction) {
        auto view = JTChatJMXIntroduction::create(screen, host);
        view->keep(host);
        return view;
    }
    const double h = JTChatJMXView::preferredHeight();
    // Sits at the bottom edge: a screen 800 high and a composer of 300 give y = 500.
    auto composer = JTChatJMXView::create({ 0, screen.height() - h, screen.width(), h }, host);
    composer->keep(host);
    return composer;
}

void JTChatJMXHost::sendJMXMessage(const foundation::Dictionary& content, const std::string& type)
{
    sender_->sendJMXMessage(content, type);
}

void JTChatJMXHost::JMXClosed()
{
    if (closeComposer_)
        closeComposer_();
}

void JTChatJMXHost::sendJMXText(const foundation::Dictionary& content, const std::string& type)
{
    sender_->sendJMXText(content, type);
}
