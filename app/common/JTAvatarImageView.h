// The round avatar of one contact (the contact's picture from the avatar loader, or its drawn
// placeholder) or of a bare name (a coloured picture with the name's last characters).
//
// Table and collection cells re-point one view at many contacts; an answer of the loader is
// applied only while the view still shows the contact it was asked for, so a reused view never
// shows the previous contact's picture, whichever answer comes last. Main thread only; loader
// answers may come on any thread and are moved to the main queue.
#pragma once

#include "app/Categories/ui/NSUtilAvatar.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>

class JTContacter;

class JTAvatarImageView : public ui::ImageView {
public:
    using Completion = std::function<void(NSUtil::AvatarImage, NSUtil::AvatarContactPtr)>;
    // Where pictures come from; NSUtil::getAvatarDataWithContacter unless a test installs one.
    using Loader = std::function<void(const NSUtil::AvatarContactPtr&, Completion)>;
    static void setLoader(Loader loader);

    // A round view with an empty, shown name label.
    [[nodiscard]] static std::shared_ptr<JTAvatarImageView> create(const ui::Rect& frame);
    // The name form: one of the seven background pictures, picked by the name, and the label.
    [[nodiscard]] static std::shared_ptr<JTAvatarImageView> createWithName(
        const ui::Rect& frame, const std::string& name);
    // The contact form (contact may be null); loading starts at once. `isGroup` changes nothing.
    [[nodiscard]] static std::shared_ptr<JTAvatarImageView> createWithContacter(
        const ui::Rect& frame, std::shared_ptr<JTContacter> contacter, bool isGroup = false);
    // The contact of that id in a fresh contacts store, or no contact when it has none.
    [[nodiscard]] static std::shared_ptr<JTAvatarImageView> createWithContacterID(
        const ui::Rect& frame, const std::string& contacterID);

    explicit JTAvatarImageView(const ui::Rect& frame);

    [[nodiscard]] std::string className() const override { return "JTAvatarImageView"; }

    // Re-points the view at `contacter`: the picture is cleared and asked for again.
    void reusedWithContacter(std::shared_ptr<JTContacter> contacter);
    // Fills and shows the name label; the picture stays. Nothing for a view of the contact form.
    void reusedWithName(const std::string& name);
    // As the image view's, and hides the name label.
    void setImage(std::shared_ptr<ui::Image> image);

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    void setContacter(std::shared_ptr<JTContacter> contacter) { contacter_ = std::move(contacter); }
    // Null for views of the contact form.
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    // The text the name label shows for `name`: all of it under 3 characters, else the last 2.
    [[nodiscard]] static std::string shownName(const std::string& name);
    // The background picture index (0 to 6) of a name; stable for a name.
    [[nodiscard]] static unsigned photoIndex(const std::string& name);

private:
    void makeRound();
    void addTitleLabel();

    std::shared_ptr<JTContacter> contacter_;
    std::shared_ptr<ui::Label> titleLabel_;
};
