// The notices the platform sends through the IM server when membership changes: applications
// to the administrators, removals to the removed, dissolution and contact changes to the other
// members. Handlers queue them while they hold the state's lock; they leave only after the
// handler is done, so a slow IM server never holds up the platform's requests.
#include "testservers/platform/internal/State.h"

#include <utility>

namespace platformserver::internal {
namespace {

void queue(
    State& state, int64_t userId, int64_t corpId, std::string title, const wire::Json& content)
{
    state.outbox.push_back({ userId, corpId, std::move(title), content.dump() });
}

// Active members of the corp, but `except`.
std::vector<int64_t> membersBut(State& state, int64_t corpId, int64_t except)
{
    std::vector<int64_t> out;
    for (const Row& m : state.db->query(
             "SELECT user_id FROM members WHERE corp_id = ?1 AND state = ?2 ORDER BY user_id",
             { corpId, kStateActive })) {
        if (m.i("user_id") != except)
            out.push_back(m.i("user_id"));
    }
    return out;
}

}  // namespace

void noticeApplication(State& state, int64_t corpId, int64_t applicant)
{
    auto corp = state.corp(corpId);
    auto user = state.user(applicant);
    if (!corp || !user)
        return;
    const wire::Json content(wire::Json::Object { { "module", "admin" }, { "action", "apply" },
        { "res_id", std::to_string(corpId) }, { "from", std::to_string(applicant) } });
    for (const Row& admin : state.db->query("SELECT user_id FROM members WHERE corp_id = ?1 AND "
                                            "state = ?2 AND is_admin = 1 ORDER BY user_id",
             { corpId, kStateActive }))
        queue(state, admin.i("user_id"), corpId, user->s("name") + "申请加入" + corp->s("name"),
            content);
}

void noticeRemoval(State& state, int64_t corpId, int64_t removed)
{
    queue(state, removed, corpId, "",
        wire::Json(wire::Json::Object { { "module", "contact_user" }, { "action", "DELETE" },
            { "res_id", std::to_string(removed) } }));
}

void noticeDissolution(State& state, int64_t corpId, int64_t actor)
{
    const wire::Json content(
        wire::Json::Object { { "module", "corporation" }, { "action", "DELETE" },
            { "from", std::to_string(actor) }, { "res_id", std::to_string(corpId) } });
    for (int64_t member : membersBut(state, corpId, actor))
        queue(state, member, corpId, "", content);
}

void noticeContactsChanged(State& state, int64_t corpId, int64_t actor)
{
    const wire::Json content(
        wire::Json::Object { { "module", "contact" }, { "res_id", std::to_string(corpId) } });
    for (int64_t member : membersBut(state, corpId, actor))
        queue(state, member, corpId, "", content);
}

void deliverNotices(State& state)
{
    std::vector<Notice> ready;
    {
        std::lock_guard lock(state.mutex);
        ready.swap(state.outbox);
    }
    if (ready.empty())
        return;
    std::lock_guard lock(state.sinkMutex);
    if (!state.noticeSink)
        return;
    for (const Notice& notice : ready)
        state.noticeSink(notice);
}

}  // namespace platformserver::internal
