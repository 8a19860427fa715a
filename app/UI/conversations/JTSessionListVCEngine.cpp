// What the conversation list draws of its engine: row changes as table updates, badges, the
// title and its spinner, alerts whose answers go back by their tags, the loading box and
// toasts, the urgent-letter pile, and the screens the engine asks for, made by the installed
// neighbours. Main thread only.
#include "app/UI/conversations/JTSessionListVC.h"

#include "app/common/Alert.h"
#include "app/common/JTNavigationStyle.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kTag = "conversations";
// Tells an open chat to put its keyboard away before a pop-up covers it.
constexpr const char* kJMXHiddenKeyBoardNtf = "JMXHiddenKeyBoard";

// Section and row pass through unchanged, so the engine's section numbers are also the table's: {
// 2, 0 } from the engine names the first row of the table's section 2, the unpinned conversations.
ui::IndexPath toIndexPath(JTListIndexPath at)
{
    return { at.section, at.row };
}

}  // namespace

// Rows ----

void JTSessionListVC::engineDidReloadAll()
{
    // Engine callbacks can come while there is no table; they are then dropped, because the
    // conversations live in the engine's lists and not here.
    if (sessionTableView_)
        sessionTableView_->reloadData();
}

void JTSessionListVC::engineDidInsertRow(JTListIndexPath at)
{
    if (sessionTableView_)
        sessionTableView_->insertRows({ toIndexPath(at) }, ui::TableViewRowAnimation::Top);
}

void JTSessionListVC::engineDidMoveRow(JTListIndexPath from, JTListIndexPath to)
{
    if (!sessionTableView_)
        return;
    // The delete and the insert form one batch, so the table goes from the old order to the new
    // one without settling in between with a row too few. Neither edit animates.
    sessionTableView_->beginUpdates();
    sessionTableView_->deleteRows({ toIndexPath(from) }, ui::TableViewRowAnimation::None);
    sessionTableView_->insertRows({ toIndexPath(to) }, ui::TableViewRowAnimation::None);
    sessionTableView_->endUpdates();
}

void JTSessionListVC::engineDidDeleteRow(JTListIndexPath at)
{
    // The engine has taken the conversation out of its list before it calls this, so the table's
    // remaining rows match the list they are drawn from.
    if (sessionTableView_)
        sessionTableView_->deleteRows({ toIndexPath(at) }, ui::TableViewRowAnimation::Fade);
}

void JTSessionListVC::engineDidReloadRow(JTListIndexPath at)
{
    if (sessionTableView_)
        sessionTableView_->reloadRows({ toIndexPath(at) }, ui::TableViewRowAnimation::Right);
}

void JTSessionListVC::engineDidChangeNetworkRow(bool shown)
{
    (void)shown;
    // Showing and hiding the row both reload the whole table, which is why the flag is not read.
    if (sessionTableView_)
        sessionTableView_->reloadData();
}

// Badges and title ----

void JTSessionListVC::engineDidUpdateBadge(
    const std::optional<std::string>& tabText, std::int64_t icon)
{
    // The tab item is the navigation controller's, and the tab bar has to be told that its value
    // changed. No text becomes an empty badge. The icon gets the plain total: 120 unread reach
    // this method as "99+" for the tab and 120 for the icon.
    if (auto nav = navigationController()) {
        nav->tabBarItem().badgeValue = tabText.value_or("");
        if (auto tabs = nav->tabBarController())
            tabs->tabBarItemsChanged();
    }
    ui::Application::shared().setIconBadgeNumber(static_cast<long>(icon));
}

void JTSessionListVC::engineDidChangeTitle(const std::string& title, bool connecting)
{
    setNavBarWithTitle(title);
    showSpinner(connecting);
}

// Alerts, loading box, toasts, sounds ----

void JTSessionListVC::showAlert(const std::string& title, const std::string& message,
    const std::string& button, std::vector<std::string> others, long tag, bool withDelegate)
{
    // An alert made without a delegate keeps this pointer empty, so its button press is reported
    // to nobody. With one, the weak pointer keeps a waiting alert from holding the controller.
    std::weak_ptr<ui::AlertViewDelegate> delegate;
    if (withDelegate)
        delegate = std::static_pointer_cast<ui::AlertViewDelegate>(self());
    auto alert
        = std::make_shared<ui::AlertView>(title, message, delegate, button, std::move(others));
    // The tag goes on before the alert is shown, since it is all clickedButtonAtIndex has to tell
    // one alert from another.
    alert->setTag(tag);
    alert->show();
}

// Each kind is given a tag that clickedButtonAtIndex turns back into a kind. Button order matters
// too: for KickOff the engine takes index 0 as signing out and any other index as signing in
// again, so the two texts must not change places.
void JTSessionListVC::engineShowAlert(JTEngineAlert kind, const std::string& text)
{
    switch (kind) {
    case JTEngineAlert::KickOff:
        showAlert("", text, "退出", { "重新登录" }, kKickOffTag, true);
        return;
    case JTEngineAlert::ReloginFailed:
        showAlert(text, "", "确定", {}, kReloginFailedTag, true);
        return;
    case JTEngineAlert::Removed:
        showAlert("提示", text, "好的，知道了", {}, kSignOutTag, true);
        return;
    case JTEngineAlert::Dissolved:
        showAlert("", text, "知道了", {}, kSignOutTag, true);
        return;
    case JTEngineAlert::ContactsMissing:
        // No delegate here: the engine does nothing with this answer either.
        showAlert("", text, "确定", {}, kContactsMissingTag, false);
        return;
    }
}

void JTSessionListVC::clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    if (!engine_)
        return;
    // Removed and Dissolved share kSignOutTag and come back as Removed, which loses nothing
    // because the engine answers both alike. Any tag without a case ends here as well, and that
    // answer deletes the user's documents folder, so a new alert with a delegate needs its own tag
    // and its own case.
    JTEngineAlert kind = JTEngineAlert::Removed;
    switch (alert.tag()) {
    case kKickOffTag:
        kind = JTEngineAlert::KickOff;
        break;
    case kReloginFailedTag:
        kind = JTEngineAlert::ReloginFailed;
        break;
    case kContactsMissingTag:
        kind = JTEngineAlert::ContactsMissing;
        break;
    default:
        break;
    }
    engine_->alertAnswered(kind, static_cast<int>(index));
}

namespace {

// The box covers the list when it is on screen, else whatever the window shows.
std::shared_ptr<ui::View> feedbackContainer(const std::shared_ptr<ui::View>& list)
{
    if (list && list->window())
        return list;
    auto window = ui::Application::shared().keyWindow();
    // Without a key window the list's view is returned as it came, off screen or null.
    return window ? std::static_pointer_cast<ui::View>(window) : list;
}

}  // namespace

void JTSessionListVC::engineShowLoading(const std::string& text)
{
    Alert::showLoadingView(feedbackContainer(view()), text);
}

void JTSessionListVC::engineDismissLoading()
{
    Alert::dismissLoadingView();
}

void JTSessionListVC::engineShowToast(const std::string& text)
{
    Alert::showPopInfoWithTimeout(feedbackContainer(view()), text);
}

void JTSessionListVC::enginePlayIncomingSound()
{
    JTConversationNeighbours::current().playIncomingSound();
}

// Urgent-letter pile ----

void JTSessionListVC::enginePopUpUrgentLetter(const std::shared_ptr<MessageModel>& letter,
    const std::shared_ptr<JTSessionInfo>& session, int slot)
{
    ui::Size screen = ui::Screen::size();
    ui::Point centre = SessionListLetterPile::slotCentre(slot, screen);
    // The pop-up reports its closing through this weak pointer, so an open letter does not keep
    // the list alive.
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate
        = std::static_pointer_cast<JTJMXReadPopupViewDelegate>(self());
    // A maker set on this controller goes before the installed neighbours' one.
    auto popup = popupMaker_ ? popupMaker_(letter, session, centre, delegate)
                             : JTConversationNeighbours::current().makeUrgentLetterPopup(
                                 letter, session, centre, delegate);
    // A pop-up without a view counts as no pop-up. Leaving here keeps it out of the pile and
    // leaves the keyboard as it was.
    auto popupView = popup ? popup->view() : nullptr;
    if (!popupView) {
        foundation::logInfo(kTag, "an urgent letter arrived but no pop-up shows it");
        return;
    }
    pile_.add(popup, screen);
    view()->endEditing(true);

    auto chatScreen = chatScreen_.lock();
    ui::Window* window = nullptr;
    // With a chat open the letter belongs in the chat's window. isViewLoaded() is asked first so
    // that looking for the window does not itself load the chat's view.
    if (engine_ && engine_->chatVC()) {
        foundation::NotificationCenter::defaultCenter().post(kJMXHiddenKeyBoardNtf);
        if (chatScreen && chatScreen->isViewLoaded())
            window = chatScreen->view()->window();
    } else {
        // Without an open chat the pop-up's view is stretched over the whole screen; over a chat
        // it keeps the frame it was made with.
        popupView->setFrame(ui::Screen::bounds());
        window = view()->window();
    }
    // Reached when the chat's screen is gone or not loaded, or when the chosen view is in no
    // window.
    if (!window)
        window = ui::Application::shared().keyWindow().get();
    if (!window)
        return;
    // The view goes into the window and not into the list's view, so it lies above whatever screen
    // is showing.
    window->addSubview(popupView);
    window->bringSubviewToFront(popupView.get());
}

void JTSessionListVC::JMXReadPopupViewClosedWith(
    const std::shared_ptr<JTSessionInfo>& session, const JTJMXReadPopup* popup)
{
    // The engine lowers the conversation's unread count first. The pile is told even when there is
    // no engine, or it would go on counting a closed letter.
    if (engine_)
        engine_->JMXReadPopupViewClosedWith(session);
    pile_.closed(popup, ui::Screen::size());
}

// Screens ----

void JTSessionListVC::engineSwitchToMessagesTab(bool popToList)
{
    auto nav = navigationController();
    if (auto tabs = tabBarController()) {
        const auto& all = tabs->viewControllers();
        // The tab holds the navigation controller when the list sits in one, else the list itself.
        // If neither is among the tabs, the selection stays as it is.
        std::shared_ptr<ui::ViewController> mine = nav;
        if (!mine)
            mine = self();
        auto it = std::find(all.begin(), all.end(), mine);
        if (it != all.end())
            tabs->setSelectedIndex(static_cast<int>(it - all.begin()));
    }
    if (popToList && nav)
        nav->popToRootViewController(false);
}

std::shared_ptr<JTOpenChat> JTSessionListVC::engineOpenChat(
    const std::shared_ptr<JTSessionInfo>& copy)
{
    // Nothing sets the urgent-letter clock offset: chats get 0.
    constexpr std::int64_t kJimaoTimeDifference = 0;
    JTChatScreen chat = JTConversationNeighbours::current().makeChat(copy, kJimaoTimeDifference);
    // The screen is remembered weakly for engineBackToOpenChat and the letter pop-ups; the chat
    // handle goes back to the engine, which uses it to hand over messages.
    chatScreen_ = chat.screen;
    push(chat.screen);
    return chat.chat;
}

void JTSessionListVC::engineBackToOpenChat()
{
    auto nav = navigationController();
    auto chat = chatScreen_.lock();
    // A chat that was closed meanwhile no longer locks, and then nothing is popped.
    if (nav && chat)
        nav->popToViewController(chat, true);
}

void JTSessionListVC::engineOpenJoinApplications(const std::shared_ptr<JTSessionInfo>& system)
{
    auto screen = JTConversationNeighbours::current().makeJoinApplications(system);
    systemSessionVC_ = screen;
    push(screen);
}

void JTSessionListVC::engineOpenPeoplePicker(
    const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked)
{
    JTConversationNeighbours::current().openPeoplePicker(
        self(), disabled, limit, std::move(picked));
}

void JTSessionListVC::presentInNavigation(const std::shared_ptr<ui::ViewController>& screen)
{
    // A neighbour may have no such screen; null presents nothing, not an empty navigation
    // controller.
    if (screen)
        presentViewController(JTNavigationStyle::navigationController(screen), true);
}

void JTSessionListVC::engineOpenConferenceList()
{
    presentInNavigation(JTConversationNeighbours::current().makeConferenceList());
}

std::shared_ptr<JTConferenceScreen> JTSessionListVC::engineOpenConference(
    const std::string& conferenceID)
{
    auto [screen, handle] = JTConversationNeighbours::current().makeConference(conferenceID);
    presentInNavigation(screen);
    return handle;
}

void JTSessionListVC::engineOpenMemberConference(
    const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID)
{
    auto& neighbours = JTConversationNeighbours::current();
    auto member = neighbours.makeMemberConference(presentor, conferenceID);
    if (!member)
        return;
    // The member's screen goes on top of a conference list, so leaving it lands there.
    auto list = neighbours.makeConferenceList();
    // Without a list the member's screen is itself the root, and the push below is skipped because
    // the screen is already in the stack. With one, the push is not animated, so the presentation
    // opens straight on the member's screen.
    auto nav = JTNavigationStyle::navigationController(list ? list : member);
    if (list)
        nav->pushViewController(member, false);
    presentViewController(nav, true);
}
