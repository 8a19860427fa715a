/*
 * Holds one process-wide set of claimed rows behind a mutex. take() enters a row and hands out the
 * object that removes it again, through release() or its destructor.
 */
#include "app/UI/Mail_Nav/engine/internal/MailKeptClaims.h"

#include <mutex>
#include <set>
#include <utility>

namespace mailkept {
namespace {

struct Claims {
    std::mutex lock;
    std::set<std::pair<std::string, std::int64_t>> rows;
};

Claims& claims()
{
    static Claims all;
    return all;
}

}  // namespace

Claim::Claim(std::string databasePath, std::int64_t id)
    : databasePath_(std::move(databasePath))
    , id_(id)
{
}

std::shared_ptr<Claim> Claim::take(std::string databasePath, std::int64_t id)
{
    Claims& c = claims();
    std::lock_guard guard(c.lock);
    // Test and entry are one step under the lock, so two callers cannot both get the row.
    if (!c.rows.emplace(databasePath, id).second)
        return nullptr;
    return std::shared_ptr<Claim>(new Claim(std::move(databasePath), id));
}

Claim::~Claim()
{
    release();
}

void Claim::release()
{
    // After release() another claim may take the same row; without this check the destructor would
    // remove that claim's entry.
    if (!held_)
        return;
    held_ = false;
    Claims& c = claims();
    std::lock_guard guard(c.lock);
    c.rows.erase({ databasePath_, id_ });
}

bool isClaimed(const std::string& databasePath, std::int64_t id)
{
    Claims& c = claims();
    std::lock_guard guard(c.lock);
    return c.rows.contains({ databasePath, id });
}

}  // namespace mailkept
