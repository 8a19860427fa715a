/*
 * Copies a contact's avatar fields once, so later reads touch only the snapshot. A finished update
 * changes the snapshot first and then queues the store write for the main queue.
 */
#include "app/common/JTContacterAvatar.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/foundation/DispatchQueue.h"

#include <utility>

NSUtil::AvatarContactPtr JTContacterAvatar::make(const std::shared_ptr<JTContacter>& contacter)
{
    if (!contacter)
        return nullptr;
    return std::make_shared<JTContacterAvatar>(contacter);
}

JTContacterAvatar::JTContacterAvatar(std::shared_ptr<JTContacter> contacter)
    : contacter_(std::move(contacter))
{
    if (!contacter_)
        return;
    contacterID_ = contacter_->contacterID;
    if (!contacter_->name.empty())
        name_ = contacter_->name;
    avatarUpdateTime_ = double(contacter_->avatarUpdateTime);
    avatarLastTime_ = contacter_->avatarLastTime;
}

void JTContacterAvatar::updateAvatarTime()
{
    // The last time catches up with the update time, cut to whole units: 12.7 becomes 12.
    avatarLastTime_ = std::int64_t(avatarUpdateTime_);
    // The queued block owns the record itself, so the write still happens if this snapshot dies
    // first.
    auto contacter = contacter_;
    if (!contacter)
        return;
    foundation::DispatchQueue::main()->async([contacter] {
        // A failed write leaves the record as it was, so the next look-up fetches again.
        (void)JTContactsDatabase::updateAvatarTime(*contacter);
    });
}
