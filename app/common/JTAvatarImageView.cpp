// The single-contact avatar. Each request is tied to the contact asked for; the answer is
// checked against the contact shown when it arrives on the main queue.
#include "app/common/JTAvatarImageView.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTContacterAvatar.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextUnits.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace {

std::mutex gLoaderMutex;
JTAvatarImageView::Loader gLoader;

JTAvatarImageView::Loader currentLoader()
{
    std::lock_guard lock(gLoaderMutex);
    if (gLoader)
        return gLoader;
    return [](const NSUtil::AvatarContactPtr& contact, JTAvatarImageView::Completion complete) {
        NSUtil::getAvatarDataWithContacter(contact, std::move(complete));
    };
}

// The record behind an answered contact, when it came from one of ours.
std::shared_ptr<JTContacter> recordOf(const NSUtil::AvatarContactPtr& contact)
{
    auto adapter = std::dynamic_pointer_cast<JTContacterAvatar>(contact);
    return adapter ? adapter->contacter() : nullptr;
}

}  // namespace

void JTAvatarImageView::setLoader(Loader loader)
{
    std::lock_guard lock(gLoaderMutex);
    gLoader = std::move(loader);
}

JTAvatarImageView::JTAvatarImageView(const ui::Rect& frame)
    : ui::ImageView(frame)
{
}

std::shared_ptr<JTAvatarImageView> JTAvatarImageView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<JTAvatarImageView>(frame);
    view->makeRound();
    view->addTitleLabel();
    return view;
}

std::shared_ptr<JTAvatarImageView> JTAvatarImageView::createWithName(
    const ui::Rect& frame, const std::string& name)
{
    auto view = create(frame);
    view->ui::ImageView::setImage(ui::Image::named("photo_" + std::to_string(photoIndex(name))));
    view->titleLabel_->setText(shownName(name));
    return view;
}

std::shared_ptr<JTAvatarImageView> JTAvatarImageView::createWithContacter(
    const ui::Rect& frame, std::shared_ptr<JTContacter> contacter, bool isGroup)
{
    (void)isGroup;
    auto view = std::make_shared<JTAvatarImageView>(frame);
    view->makeRound();
    view->reusedWithContacter(std::move(contacter));
    return view;
}

std::shared_ptr<JTAvatarImageView> JTAvatarImageView::createWithContacterID(
    const ui::Rect& frame, const std::string& contacterID)
{
    std::shared_ptr<JTContacter> contacter;
    if (auto store = JTContactsDatabase::create())
        contacter = store->getLocalContacterWithContactID(contacterID);
    return createWithContacter(frame, std::move(contacter));
}

void JTAvatarImageView::makeRound()
{
    setUserInteractionEnabled(true);
    setCornerRadius(bounds().size.height / 2);
    setClipsToBounds(true);
}

void JTAvatarImageView::addTitleLabel()
{
    titleLabel_ = std::make_shared<ui::Label>(bounds());
    titleLabel_->setTextColor(ui::Color::white());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setFont(ui::Font::system(bounds().size.width / 2.5));
    addSubview(titleLabel_);
}

void JTAvatarImageView::reusedWithContacter(std::shared_ptr<JTContacter> contacter)
{
    contacter_ = std::move(contacter);
    setImage(nullptr);
    auto asked = JTContacterAvatar::make(contacter_);
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    currentLoader()(
        asked, [weakSelf](NSUtil::AvatarImage image, NSUtil::AvatarContactPtr answered) {
            // Every check runs on the main queue, where the shown contact changes.
            foundation::DispatchQueue::main()->async([weakSelf, image, answered] {
                auto self = std::static_pointer_cast<JTAvatarImageView>(weakSelf.lock());
                if (!self)
                    return;
                auto record = recordOf(answered);
                bool same = record == self->contacter_
                    || (answered && self->contacter_
                        && answered->contacterID() == self->contacter_->contacterID);
                if (same)
                    self->setImage(image);
            });
        });
}

void JTAvatarImageView::reusedWithName(const std::string& name)
{
    if (!titleLabel_)
        return;
    titleLabel_->setText(shownName(name));
    titleLabel_->setHidden(false);
}

void JTAvatarImageView::setImage(std::shared_ptr<ui::Image> image)
{
    ui::ImageView::setImage(std::move(image));
    if (titleLabel_)
        titleLabel_->setHidden(true);
}

std::string JTAvatarImageView::shownName(const std::string& name)
{
    std::size_t length = foundation::utf16Length(name);
    if (length < 3)
        return name;
    return foundation::substringFromIndex(name, length - 2);
}

unsigned JTAvatarImageView::photoIndex(const std::string& name)
{
    // FNV-1a: the same name picks the same picture in every run.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash % 7;
}
