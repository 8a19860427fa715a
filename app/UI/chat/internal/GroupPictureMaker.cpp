// The group picture's build: the look-ups and the composite run on the maker's serial queue,
// the member pictures arrive from the loader on whatever thread it answers on and are counted
// under the build's own lock, and only the store of the finished picture runs on the main
// queue. Each build carries its generation and the member list it started from, so a picture
// that comes back after a newer build, a change of members or the screen's end is dropped.
#include "app/UI/chat/internal/GroupPictureMaker.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTContacterAvatar.h"
#include "app/common/JTSaveImage.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cassert>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kTag = "group";

}  // namespace

struct GroupPictureMaker::Build {
    std::uint64_t generation = 0;
    std::vector<std::string> members;
    std::weak_ptr<GroupPictureMaker> maker;
    Done done;
    std::shared_ptr<foundation::DispatchQueue> queue;
    JTAvatarNewImageView::Loader loader;
    Lookup lookup;

    std::mutex mutex;  // guards `pictures`: the loader answers on any thread
    std::vector<NSUtil::AvatarImage> pictures;
    std::size_t expected = 0;
};

std::shared_ptr<GroupPictureMaker> GroupPictureMaker::create(
    std::string sessionID, Members members, JTAvatarNewImageView::Loader loader, Lookup lookup)
{
    return std::make_shared<GroupPictureMaker>(
        Passkey {}, std::move(sessionID), std::move(members), std::move(loader), std::move(lookup));
}

GroupPictureMaker::GroupPictureMaker(Passkey, std::string sessionID, Members members,
    JTAvatarNewImageView::Loader loader, Lookup lookup)
    : sessionID_(std::move(sessionID))
    , members_(std::move(members))
    , loader_(std::move(loader))
    , lookup_(std::move(lookup))
    , queue_(foundation::DispatchQueue::createSerial(kQueueLabel))
{
    assert(members_ && "a group picture maker needs the members the screen shows");
}

GroupPictureMaker::Picked GroupPictureMaker::pick(
    const std::vector<std::string>& memberNames, const Lookup& lookup)
{
    Picked picked;
    if (!lookup)
        return picked;
    for (const std::string& name : memberNames) {
        if (picked.contacts.size() == kPictured)
            break;
        std::string id = name.substr(0, name.find('_'));
        auto contact = id.empty() ? nullptr : lookup(id);
        if (!contact)
            continue;
        picked.anyPicture = picked.anyPicture || contact->avatarUpdateTime != 0;
        picked.contacts.push_back(std::move(contact));
    }
    return picked;
}

void GroupPictureMaker::make(Done done)
{
    assert(foundation::RunLoop::isMainThread() && "group pictures start on the main thread");
    auto build = std::make_shared<Build>();
    build->generation = ++generation_;
    build->members = members_();
    build->maker = weak_from_this();
    build->done = std::move(done);
    build->queue = queue_;
    build->loader = loader_ ? loader_ : JTAvatarNewImageView::currentLoader();
    build->lookup = lookup_;

    queue_->async([build] {
        Picked picked;
        if (build->lookup) {
            picked = pick(build->members, build->lookup);
        } else {
            // A store of this queue's own: the screen's connection stays on the main thread.
            auto store = JTContactsDatabase::create();
            picked = pick(build->members, [&store](const std::string& id) {
                return store ? store->getLocalContacterWithContactID(id) : nullptr;
            });
        }
        if (!picked.anyPicture) {
            foundation::DispatchQueue::main()->async([build] {
                if (auto maker = build->maker.lock(); maker && build->done)
                    build->done(Outcome::NoPicture);
            });
            return;
        }
        build->expected = picked.contacts.size();
        for (const auto& contact : picked.contacts) {
            build->loader(JTContacterAvatar::make(contact),
                [build](NSUtil::AvatarImage picture, NSUtil::AvatarContactPtr, bool) {
                    {
                        std::lock_guard lock(build->mutex);
                        build->pictures.push_back(std::move(picture));
                        if (build->pictures.size() != build->expected)
                            return;
                    }
                    // The last answer may come on a download queue: the drawing goes back to
                    // the maker's own.
                    build->queue->async([build] { compose(build); });
                });
        }
    });
}

void GroupPictureMaker::compose(const std::shared_ptr<Build>& build)
{
    std::vector<NSUtil::AvatarImage> pictures;
    {
        std::lock_guard lock(build->mutex);
        pictures = build->pictures;
    }
    // A member without a picture shows the unknown person's placeholder.
    const bool group = build->expected > 2;
    for (auto& picture : pictures) {
        if (!picture)
            picture = NSUtil::makeDefaultAvatarImage(std::nullopt, group);
    }
    NSUtil::AvatarImage composite = JTAvatarNewImageView::makeAvatarImage(pictures);
    foundation::DispatchQueue::main()->async([build, composite] {
        if (auto maker = build->maker.lock())
            maker->finish(*build, composite);
    });
}

void GroupPictureMaker::finish(const Build& build, const NSUtil::AvatarImage& picture)
{
    Outcome outcome;
    if (build.generation != generation_ || build.members != members_()) {
        // Built from a list the screen no longer shows.
        outcome = Outcome::Dropped;
    } else {
        const bool saved = picture && JTSaveImage::saveImage(picture, sessionID_);
        foundation::logInfo(kTag, saved ? "群头像更新成功" : "群头像更新失败");
        outcome = saved ? Outcome::Saved : Outcome::SaveFailed;
    }
    if (build.done)
        build.done(outcome);
}
