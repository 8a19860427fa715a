/*
 * Shows a picture entry and works out how tall its row must be. The row height and the drawn frame
 * both come from size4ImageWithURL, so they agree. A refresh tries the memo of sent pictures, then
 * the task media cache, then the image loader, and stops at the first that yields a picture. The
 * memo is one static map shared by all rows.
 */
#include "app/UI/tasks/JTStatusCell4Image.h"

#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"

#include "platform/foundation/DiskCache.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A handful of pictures at most (those sent while a discussion is open); main thread only.
std::map<std::string, std::shared_ptr<ui::Image>>& sentPictures()
{
    static std::map<std::string, std::shared_ptr<ui::Image>> memo;
    return memo;
}

constexpr std::size_t kMaxRemembered = 32;

}  // namespace

JTTaskChatViewCell::Kind JTStatusCell4Image::kind()
{
    return { [](ui::TableViewCellStyle style,
                 std::string id) -> std::shared_ptr<JTTaskChatViewCell> {
                return std::make_shared<JTStatusCell4Image>(style, std::move(id));
            },
        &JTStatusCell4Image::contentHeight, kReuseIdentifier };
}

// Scales down only and keeps the proportions: a 600 by 300 picture with maxWidth 298 becomes 298
// by 149, while a 200 by 400 one stays as it is. The zero check also keeps the division below
// valid.
ui::Size JTStatusCell4Image::size4ImageWithURL(std::string_view content, double maxWidth)
{
    JTTaskLogic::PictureSize size = JTTaskLogic::pictureSizeOf(content);
    if (size.width <= 0 || size.height <= 0 || maxWidth <= 0)
        return {};
    double width = std::min(size.width, maxWidth);
    return { width, width * size.height / size.width };
}

ui::Size JTStatusCell4Image::size4ImageWithURL(std::string_view content)
{
    return size4ImageWithURL(content, ui::Screen::size().width - 77);
}

double JTStatusCell4Image::contentHeight(const StatusPtr& status)
{
    return status ? std::floor(size4ImageWithURL(status->content).height) : 0;
}

void JTStatusCell4Image::rememberPicture(
    const std::string& address, std::shared_ptr<ui::Image> image)
{
    auto& memo = sentPictures();
    // Making room before the insert keeps the memo at 32 entries at most. The map is ordered by
    // address, so the one dropped has the lowest address.
    if (memo.size() >= kMaxRemembered)
        memo.erase(memo.begin());
    memo[address] = std::move(image);
}

void JTStatusCell4Image::forgetPicture(const std::string& address)
{
    sentPictures().erase(address);
}

std::shared_ptr<ui::Image> JTStatusCell4Image::rememberedPicture(const std::string& address)
{
    auto& memo = sentPictures();
    auto it = memo.find(address);
    return it == memo.end() ? nullptr : it->second;
}

void JTStatusCell4Image::initializeView()
{
    JTTaskChatViewCell::initializeView();
    contentIV_ = std::make_shared<ui::ImageView>(ui::Rect { 62, 30, 0, 0 });
    contentIV_->setContentMode(ui::ContentMode::ScaleAspectFill);
    contentIV_->setClipsToBounds(true);
    contentIV_->setBackgroundColor(ui::Color::white(235.0 / 255));
    content().addSubview(contentIV_);
}

void JTStatusCell4Image::refreshView()
{
    JTTaskChatViewCell::refreshView();
    if (!contentIV_)
        return;
    const std::string content = status() ? status()->content : "";
    ui::Size size = size4ImageWithURL(content);
    contentIV_->setFrame({ 62, 30, std::floor(size.width), std::floor(size.height) });
    contentIV_->setHidden(size.width <= 0);
    // A reused row may still have a download running for its former entry. It is cancelled and the
    // old picture cleared first, or the wrong picture could appear.
    ui::cancelCurrentImageLoad(*contentIV_);
    contentIV_->setImage(nullptr);
    if (size.width <= 0)
        return;
    const std::string address = JTTaskLogic::addressOf(content);
    if (auto image = rememberedPicture(address)) {
        contentIV_->setImage(image);
        return;
    }
    // The cache is keyed by the whole content, the memo by the address alone. Bytes that do not
    // decode fall through to the loader.
    if (auto cache = JTTaskLogic::mediaCache()) {
        if (auto bytes = cache->dataForKey(content)) {
            if (auto image = ui::Image::decode(*bytes)) {
                contentIV_->setImage(image);
                return;
            }
        }
    }
    if (JTTaskLogic::isWebLink(address))
        ui::setImageWithURL(*contentIV_, address);
}
