// An avatar that may be a composite of several people: the conversation list and the group
// settings build a group conversation's picture with it and get it back with the session id.
//
// Main thread only. The loader's answers come on its download queues, in any order; they are
// collected under a lock and composed on the main queue.
#pragma once

#include "app/Categories/ui/NSUtilAvatar.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContacter;

class JTAvatarNewImageView : public ui::ImageView {
public:
    using Success = std::function<void(NSUtil::AvatarImage, const std::string& sessionID)>;
    using Failure = std::function<void()>;
    using Completion = std::function<void(NSUtil::AvatarImage, NSUtil::AvatarContactPtr, bool)>;
    // Where pictures come from; NSUtil::getAvatarDataWithContacter (the variant with a
    // placeholder step, given none) unless a test installs one.
    using Loader = std::function<void(const NSUtil::AvatarContactPtr&, Completion)>;
    static void setLoader(Loader loader);
    // The loader installed, or the standard one; for builds of a picture without a view.
    [[nodiscard]] static Loader currentLoader();

    // Round and empty.
    [[nodiscard]] static std::shared_ptr<JTAvatarNewImageView> create(const ui::Rect& frame);
    // Round; the contact of that id in a fresh contacts store, under the session id
    // "<id>_<corp>"; stays empty when the store has no such contact.
    [[nodiscard]] static std::shared_ptr<JTAvatarNewImageView> createWithContacterID(
        const ui::Rect& frame, const std::string& contacterID);
    // Not rounded (the pictures are round themselves); one contact, session "<id>_<corp>".
    [[nodiscard]] static std::shared_ptr<JTAvatarNewImageView> createWithContacter(
        const ui::Rect& frame, std::shared_ptr<JTContacter> contacter, bool isGroup);
    // Not rounded; shows makeDefaultAvatarImage of the name.
    [[nodiscard]] static std::shared_ptr<JTAvatarNewImageView> createWithName(
        const ui::Rect& frame, const std::optional<std::string>& name);

    explicit JTAvatarNewImageView(const ui::Rect& frame);

    [[nodiscard]] std::string className() const override { return "JTAvatarNewImageView"; }

    // Builds and shows the picture of `contacters`: with three or more the group composite of
    // the first three answers to arrive, else the first answer; a missing picture counts as the
    // unknown person's. `success` (may be null) gets the picture and `sessionID` on the main
    // queue. An empty list completes at once with the default group picture. `failure` is
    // never called.
    void refreshAvatarWithcontacterArray(
        const std::vector<std::shared_ptr<JTContacter>>& contacters, const std::string& sessionID,
        Success success, Failure failure = nullptr);

    // A disc in one of the seven colours with the name's last characters, sized to this view's
    // frame at creation; group style draws one character larger. Empty names read "未知".
    [[nodiscard]] NSUtil::AvatarImage makeDefaultAvatarImage(
        const std::optional<std::string>& name);
    // 3 or more: the composite of the first three; 1 or 2: the first; none: null.
    [[nodiscard]] static NSUtil::AvatarImage makeAvatarImage(
        const std::vector<NSUtil::AvatarImage>& images);
    // The seven default colours; the first and the last are the same.
    [[nodiscard]] const std::vector<ui::Color>& randomColor();

    [[nodiscard]] bool isGroup() const { return isGroup_; }

private:
    void makeRound();

    ui::Rect frame_;  // the frame at creation: every drawing size comes from it
    bool isGroup_ = false;
    std::vector<ui::Color> colorArray_;
};
