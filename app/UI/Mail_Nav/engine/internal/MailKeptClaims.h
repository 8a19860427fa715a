// Kept drafts and Sent copies whose APPEND is under way, for the whole process. A kept row
// belongs to its cache file, not to the engine that read it: an engine made after a sign-out
// and a sign-in again opens the same file while the old one's append still runs, and must not
// append the same row a second time. Rows are named by the cache's database path and their id
// (ids are never reused within a file). Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mailkept {

// One append's hold on a row: released by release() or, should the append's completion be
// dropped without running, when the last copy goes.
class Claim {
public:
    // Nullptr when an append of the row is under way already.
    [[nodiscard]] static std::shared_ptr<Claim> take(std::string databasePath, std::int64_t id);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    void release();

private:
    Claim(std::string databasePath, std::int64_t id);
    std::string databasePath_;
    std::int64_t id_;
    bool held_ = true;
};

[[nodiscard]] bool isClaimed(const std::string& databasePath, std::int64_t id);

}  // namespace mailkept
