// Up to three member avatars of a group conversation in a triangle: bottom right, bottom left,
// top centre. Members without a contact in the store are skipped; empty slots show the packaged
// "avatar_placeholder". Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

class JTSessionInfo;

class JTGroupAvatarView : public ui::View {
public:
    JTGroupAvatarView(const ui::Rect& frame, std::shared_ptr<JTSessionInfo> sessionInfo);

    [[nodiscard]] std::string className() const override { return "JTGroupAvatarView"; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& sessionInfo() const { return sessionInfo_; }

    // The contact id of an IM user name: the part before the first "_".
    [[nodiscard]] static std::string contacterIDOfUserName(const std::string& userName);

private:
    std::shared_ptr<JTSessionInfo> sessionInfo_;
};
