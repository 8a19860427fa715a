// Lets the avatar helpers of Categories read a contact record: a snapshot of the fields they
// need, safe to read from the download queues while screens keep changing the record.
#pragma once

#include "app/Categories/ui/NSUtilAvatar.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class JTContacter;

class JTContacterAvatar : public foundation::Object, public AvatarContact {
public:
    // nullptr for no contact.
    [[nodiscard]] static NSUtil::AvatarContactPtr make(
        const std::shared_ptr<JTContacter>& contacter);

    explicit JTContacterAvatar(std::shared_ptr<JTContacter> contacter);

    // The record this snapshot was taken from.
    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }

    // Overrides of AvatarContact:
    [[nodiscard]] std::string contacterID() const override { return contacterID_; }
    [[nodiscard]] std::optional<std::string> name() const override { return name_; }
    [[nodiscard]] double avatarUpdateTime() const override { return avatarUpdateTime_; }
    [[nodiscard]] std::int64_t avatarLastTime() const override { return avatarLastTime_.load(); }
    // Takes effect here at once; the record and the contacts store are written on the main
    // queue, where screens own the record.
    void updateAvatarTime() override;

private:
    std::shared_ptr<JTContacter> contacter_;
    std::string contacterID_;
    std::optional<std::string> name_;
    double avatarUpdateTime_ = 0;
    std::atomic<std::int64_t> avatarLastTime_ { 0 };
};
