// A group conversation's composite picture, built on a serial queue of its own
// ("avatarMake.queue"): the first three members found in the contacts store, their pictures and
// the composite are all made off the main thread. The finished picture comes back to the main
// queue, where it is stored in the conversation's folder (JTSaveImage) unless it is stale by
// then: a newer build was started, the member list the screen shows has changed since the build
// began, or the maker is gone because the screen closed.
//
// make() on the main thread only; `members` and `done` are called there too.
#pragma once

#include "app/common/JTAvatarNewImageView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
class DispatchQueue;
}

class JTContacter;

class GroupPictureMaker : public std::enable_shared_from_this<GroupPictureMaker> {
public:
    static constexpr const char* kQueueLabel = "avatarMake.queue";
    static constexpr std::size_t kPictured = 3;

    // The user names of the members the screen shows now, owner first (main thread).
    using Members = std::function<std::vector<std::string>()>;
    // A contact by its id, or null; runs on the maker's queue. The standard one opens a fresh
    // contacts store per build.
    using Lookup = std::function<std::shared_ptr<JTContacter>(const std::string& contacterID)>;
    // How a build ended, on the main queue.
    enum class Outcome {
        NoPicture,  // no looked-up member has a picture of his own: nothing is built
        Saved,
        SaveFailed,
        Dropped,  // stale when it came back: nothing is stored
    };
    using Done = std::function<void(Outcome)>;

    // `loader` fetches one contact's picture (empty: the avatar view's installed loader);
    // `lookup` empty: the contacts store.
    [[nodiscard]] static std::shared_ptr<GroupPictureMaker> create(std::string sessionID,
        Members members, JTAvatarNewImageView::Loader loader = {}, Lookup lookup = {});
    GroupPictureMaker(const GroupPictureMaker&) = delete;
    GroupPictureMaker& operator=(const GroupPictureMaker&) = delete;

    // Starts a build over the members shown now; a build still running becomes stale.
    // `done` (may be null) is told how it ended, unless the maker is gone by then.
    void make(Done done = nullptr);

    // The contacts a build pictures: walking `memberNames` from the front, each one found by
    // its contact id (the user name up to the first "_"), at most kPictured. `anyPicture` tells
    // whether one of the looked-up members has a non-zero avatar time.
    struct Picked {
        std::vector<std::shared_ptr<JTContacter>> contacts;
        bool anyPicture = false;
    };
    [[nodiscard]] static Picked pick(
        const std::vector<std::string>& memberNames, const Lookup& lookup);

private:
    struct Passkey { };

public:
    GroupPictureMaker(Passkey, std::string sessionID, Members members,
        JTAvatarNewImageView::Loader loader, Lookup lookup);

private:
    struct Build;
    static void compose(const std::shared_ptr<Build>& build);
    void finish(const Build& build, const NSUtil::AvatarImage& picture);

    std::string sessionID_;
    Members members_;
    JTAvatarNewImageView::Loader loader_;
    Lookup lookup_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::uint64_t generation_ = 0;
};
