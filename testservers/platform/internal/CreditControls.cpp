// Test controls of the credits: a balance set directly, so a test need not sign in for weeks.
#include "testservers/platform/internal/State.h"

namespace platformserver::internal {

bool setUserCredits(State& state, int64_t userId, int64_t left, int64_t total)
{
    if (!state.user(userId))
        return false;
    return state.db->exec("UPDATE users SET credits = ?1, total_credit = ?2 WHERE user_id = ?3",
        { left, total, userId });
}

}  // namespace platformserver::internal
