/*
 * Holds the one installed provider of neighbouring screens and supplies the default answers behind
 * it. Callers go through current(), which yields the installed object or, when there is none, a
 * plain instance of the base class. The base methods are those defaults: most log what was asked
 * for and return null or empty, so callers must test what they get. A provider overrides just the
 * entries it can serve.
 */
#include "app/UI/conversations/JTConversationNeighbours.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Geometry.h"

#include <string>
#include <utility>

namespace {

// Returned by reference because install() writes through it while current() and isInstalled() read
// it.
std::shared_ptr<JTConversationNeighbours>& installed()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* neighbours = new std::shared_ptr<JTConversationNeighbours>();
    return *neighbours;
}

constexpr const char* kTag = "conversations";

void missing(const char* what)
{
    foundation::logInfo(kTag, std::string("nothing installed for the ") + what);
}

}  // namespace

JTConversationNeighbours& JTConversationNeighbours::current()
{
    // Kept apart from the installed pointer, so isInstalled() stays false while this one answers.
    static JTConversationNeighbours stand_in;
    auto& neighbours = installed();
    return neighbours ? *neighbours : stand_in;
}

bool JTConversationNeighbours::isInstalled()
{
    return installed() != nullptr;
}

void JTConversationNeighbours::install(std::shared_ptr<JTConversationNeighbours> neighbours)
{
    // Replacing the pointer lets go of the former object, which may destroy it: don't keep a
    // reference from current() across this call. Passing nullptr makes isInstalled() false again.
    installed() = std::move(neighbours);
}

JTChatScreen JTConversationNeighbours::makeChat(
    const std::shared_ptr<JTSessionInfo>& copy, std::int64_t timeDifference)
{
    missing("chat screen");
    // Both the screen and the chat are null; the global search, for one, tests the screen before
    // pushing it.
    return {};
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeJoinApplications(
    const std::shared_ptr<JTSessionInfo>& system)
{
    missing("join applications screen");
    return nullptr;
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeMyGroups()
{
    missing("group list");
    return nullptr;
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeContactDetail(
    const std::shared_ptr<JTContacter>& contact)
{
    missing("contact page");
    return nullptr;
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeTaskDiscussion(
    const std::shared_ptr<JTTaskInfo>& task)
{
    missing("task discussion");
    return nullptr;
}

void JTConversationNeighbours::openPeoplePicker(
    const std::shared_ptr<ui::ViewController>& presenter, const JTContacterMap& disabled, int limit,
    JTPeoplePickedBlock picked)
{
    // The picked block is dropped without a call, so a caller can't count on an answer.
    missing("people picker");
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeWorkCircleTimeline()
{
    missing("work circle");
    return nullptr;
}

bool JTConversationNeighbours::isWorkCircleTimeline(const ui::ViewController& screen) const
{
    // Matches makeWorkCircleTimeline() above: the default makes no timeline, so no screen can be
    // one.
    return false;
}

void JTConversationNeighbours::requestWorkCircleUnread(JTWorkCircleUnreadBlock done)
{
    // The done block is not called, not even with nullopt, which is kept for a failed request.
    missing("work circle count");
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeConferenceList()
{
    missing("conference list");
    return nullptr;
}

std::pair<std::shared_ptr<ui::ViewController>, std::shared_ptr<JTConferenceScreen>>
JTConversationNeighbours::makeConference(const std::string& conferenceID)
{
    missing("conference screen");
    // A pair of two null pointers: neither a screen to show nor a handle for the engine.
    return {};
}

std::shared_ptr<ui::ViewController> JTConversationNeighbours::makeMemberConference(
    const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID)
{
    missing("member conference screen");
    return nullptr;
}

std::shared_ptr<JTJMXReadPopup> JTConversationNeighbours::makeUrgentLetterPopup(
    const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
    ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
{
    missing("urgent-letter pop-up");
    return nullptr;
}

// Silent, unlike its siblings: with no pop-up made there is no voice to stop.
void JTConversationNeighbours::stopUrgentLetterVoice() { }

void JTConversationNeighbours::playIncomingSound()
{
    missing("incoming sound");
}
