// The composite avatar. A refresh asks the loader for every contact at once; the answers are
// counted under a lock shared by that refresh only, so a later refresh never mixes with an
// earlier one's late answers, and the last answer composes on the main queue.
#include "app/common/JTAvatarNewImageView.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTContacterAvatar.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/GraphicsContext.h"

#include <mutex>
#include <utility>

namespace {

std::mutex gLoaderMutex;
JTAvatarNewImageView::Loader gLoader;

}  // namespace

JTAvatarNewImageView::Loader JTAvatarNewImageView::currentLoader()
{
    std::lock_guard lock(gLoaderMutex);
    if (gLoader)
        return gLoader;
    return [](const NSUtil::AvatarContactPtr& contact, JTAvatarNewImageView::Completion complete) {
        NSUtil::getAvatarDataWithContacter(contact, nullptr, std::move(complete));
    };
}

namespace {

std::string sessionIDOf(const std::string& contacterID)
{
    auto user = JTCurrentUserProvider::current();
    return contacterID + "_" + (user ? user->corpID() : std::string());
}

// What one refresh has collected so far.
struct Collected {
    std::mutex mutex;
    std::vector<NSUtil::AvatarImage> images;
};

}  // namespace

void JTAvatarNewImageView::setLoader(Loader loader)
{
    std::lock_guard lock(gLoaderMutex);
    gLoader = std::move(loader);
}

JTAvatarNewImageView::JTAvatarNewImageView(const ui::Rect& frame)
    : ui::ImageView(frame)
    , frame_(frame)
{
}

std::shared_ptr<JTAvatarNewImageView> JTAvatarNewImageView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<JTAvatarNewImageView>(frame);
    view->makeRound();
    return view;
}

std::shared_ptr<JTAvatarNewImageView> JTAvatarNewImageView::createWithContacterID(
    const ui::Rect& frame, const std::string& contacterID)
{
    auto view = create(frame);
    std::shared_ptr<JTContacter> contacter;
    if (auto store = JTContactsDatabase::create())
        contacter = store->getLocalContacterWithContactID(contacterID);
    if (contacter)
        view->refreshAvatarWithcontacterArray({ contacter }, sessionIDOf(contacterID), nullptr);
    return view;
}

std::shared_ptr<JTAvatarNewImageView> JTAvatarNewImageView::createWithContacter(
    const ui::Rect& frame, std::shared_ptr<JTContacter> contacter, bool isGroup)
{
    (void)isGroup;
    auto view = std::make_shared<JTAvatarNewImageView>(frame);
    if (contacter) {
        std::string session = sessionIDOf(contacter->contacterID);
        view->refreshAvatarWithcontacterArray({ std::move(contacter) }, session, nullptr);
    }
    return view;
}

std::shared_ptr<JTAvatarNewImageView> JTAvatarNewImageView::createWithName(
    const ui::Rect& frame, const std::optional<std::string>& name)
{
    auto view = std::make_shared<JTAvatarNewImageView>(frame);
    view->setImage(view->makeDefaultAvatarImage(name));
    return view;
}

void JTAvatarNewImageView::makeRound()
{
    setUserInteractionEnabled(true);
    setCornerRadius(bounds().size.height / 2);
    setClipsToBounds(true);
}

void JTAvatarNewImageView::refreshAvatarWithcontacterArray(
    const std::vector<std::shared_ptr<JTContacter>>& contacters, const std::string& sessionID,
    Success success, Failure failure)
{
    (void)failure;
    isGroup_ = contacters.size() > 2;
    if (contacters.empty()) {
        // Nothing will answer: a caller waiting for the picture still gets one.
        isGroup_ = true;
        NSUtil::AvatarImage image = makeDefaultAvatarImage(std::nullopt);
        setImage(image);
        if (success)
            success(image, sessionID);
        return;
    }
    auto collected = std::make_shared<Collected>();
    std::size_t expected = contacters.size();
    bool group = isGroup_;
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    Loader loader = currentLoader();
    for (const auto& contacter : contacters) {
        loader(JTContacterAvatar::make(contacter),
            [collected, expected, group, weakSelf, success, sessionID](
                NSUtil::AvatarImage image, NSUtil::AvatarContactPtr, bool) {
                if (!image)
                    image = NSUtil::makeDefaultAvatarImage(std::nullopt, group);
                std::vector<NSUtil::AvatarImage> all;
                {
                    std::lock_guard lock(collected->mutex);
                    collected->images.push_back(std::move(image));
                    if (collected->images.size() != expected)
                        return;
                    all = collected->images;
                }
                foundation::DispatchQueue::main()->async([weakSelf, all, success, sessionID] {
                    NSUtil::AvatarImage composite = makeAvatarImage(all);
                    if (auto self = weakSelf.lock())
                        std::static_pointer_cast<JTAvatarNewImageView>(self)->setImage(composite);
                    if (success)
                        success(composite, sessionID);
                });
            });
    }
}

NSUtil::AvatarImage JTAvatarNewImageView::makeAvatarImage(
    const std::vector<NSUtil::AvatarImage>& images)
{
    if (images.size() >= 3)
        return NSUtil::drawGroupAvatarWithIMGs(images);
    if (images.empty())
        return nullptr;
    return images.front();
}

const std::vector<ui::Color>& JTAvatarNewImageView::randomColor()
{
    if (colorArray_.empty())
        colorArray_ = { ui::Color::rgb(129, 197, 216), ui::Color::rgb(229, 163, 70),
            ui::Color::rgb(229, 175, 41), ui::Color::rgb(158, 193, 47),
            ui::Color::rgb(46, 196, 189), ui::Color::rgb(41, 165, 215),
            ui::Color::rgb(129, 197, 216) };
    return colorArray_;
}

NSUtil::AvatarImage JTAvatarNewImageView::makeDefaultAvatarImage(
    const std::optional<std::string>& name)
{
    std::string shown = name && !name->empty() ? *name : std::string("未知");
    std::size_t length = foundation::utf16Length(shown);
    std::size_t keep = isGroup_ ? 1 : 2;
    std::string text = length >= (isGroup_ ? 2u : 3u)
        ? foundation::substringFromIndex(shown, length - keep)
        : shown;
    double n = double(foundation::utf16Length(text));
    double k = isGroup_ ? 0.6 : 0.3;
    double shift = isGroup_ ? 2 : 4;
    double w = frame_.size.width, h = frame_.size.height;
    if (w <= 0)
        return nullptr;

    ui::ImageContext canvas({ 2 * w, 2 * w }, 1.0);
    ui::GraphicsContext& g = canvas.context();
    g.fillEllipse({ 0, 0, 2 * w, 2 * w }, randomColor()[JTAvatarImageView::photoIndex(shown)]);
    ui::Rect rect { w - w * k * n - 5 + shift, h - w * k - 5, 2 * w * k * n + 10, 2 * w * k + 10 };
    ui::TextLayoutOptions options;
    options.numberOfLines = 1;
    options.lineBreak = ui::LineBreakMode::Clip;
    g.save();
    g.clipToRect(rect);
    g.drawText(text, rect, ui::Font::system(2 * w * k), ui::Color::white(),
        ui::TextAlignment::Center, options);
    g.restore();
    return canvas.makeImage()->withScale(2.0);
}
