// Thumbnail sizes come from the payload for received pictures, so the row's height is known
// before the picture arrives. A refill with another message (or the same one not yet shown,
// or moved) makes a new picture view, so nothing of the previous message (picture, ring,
// download) can show in it; a refill of the same message whose picture shows keeps its view,
// which keeps the picture it composed into the bubble's shape. The own side's file is decoded
// again only when it changed.
#include "app/UI/chat/JTChatMessageImageCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kTag = "chat";

float readFloat(const std::string& text)
{
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // A peer's "nan" or "inf" would give the row and the picture no size at all.
    return ec == std::errc() && std::isfinite(value) ? value : 0;
}

std::string sizeText(ui::Size s)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%f,%f)", s.width, s.height);
    return buffer;
}

}  // namespace

ui::Size JTChatMessageImageCell::resizeOfImage(ui::Size size, double screenHeight)
{
    if (screenHeight <= 0)
        screenHeight = ui::Screen::bounds().height();
    float w = float(size.width), h = float(size.height);
    float outW = w, outH = h;
    if (float(int(w - h)) < 1) {
        if (h > 165) {
            outW = std::max(70.0f, w * 165 / h);
            // The tallest screen gets the lowest picture; the height is not derived from w.
            outH = screenHeight == 736 ? 131.88f : screenHeight == 568 ? 139.4f : 135.0f;
        } else if (h < 165) {
            outW = outH = 70;
        }
    } else {
        if (w > 154) {
            outH = std::max(70.0f, h * 154 / w);
            outW = 154;
        } else if (w < 70) {
            outW = outH = 70;
        }
    }
    ui::Size result { double(outW), double(outH) };
    foundation::logInfo(kTag, "原始图片大小:" + sizeText(size));
    foundation::logInfo(kTag, "当前图片大小:" + sizeText(result));
    return result;
}

ui::Size JTChatMessageImageCell::resizeOfImage1(ui::Size size)
{
    float w = float(size.width), h = float(size.height);
    float factor = (w > 0 && h > 0) ? std::min(154 / w, 142.5f / h) : 1;
    ui::Size result = factor < 1 ? ui::Size { double(w * factor), double(h * factor) } : size;
    foundation::logInfo(kTag, "原始图片大小:" + sizeText(size));
    foundation::logInfo(kTag, "当前图片大小:" + sizeText(result));
    return result;
}

JTChatMessageImageCell::Geometry JTChatMessageImageCell::measure(
    ui::Size source, bool isLeft, bool showTimeStamp, double screenWidth, double screenHeight)
{
    ui::Size s = resizeOfImage(source, screenHeight);
    double u = showTimeStamp ? 20 : 10;
    Geometry g;
    // The thumbnail is the bubble's body; the picture view also holds the bubble's tail and its
    // margin beside the avatar.
    double w = s.width + JTShapedImageView::kAvatarSideAllowance;
    g.picture = { isLeft ? 37 : screenWidth - 37 - w, u + 6, w, s.height };
    g.rowHeight = s.height + 26 + (showTimeStamp ? 10 : 0);
    return g;
}

ui::Size JTChatMessageImageCell::sourceSize(
    const MessageModel& message, bool isLeft, const std::string& sessionID)
{
    if (isLeft) {
        if (!message.imageChatData)
            return { 0, 0 };
        return { readFloat(message.imageChatData->width),
            readFloat(message.imageChatData->height) };
    }
    auto folder = chatbubble::conversationFolder(sessionID);
    if (!folder || !message.imageChatData
        || !chatbubble::isSafeFileName(message.imageChatData->imageName))
        return { 0, 0 };
    auto image = ui::Image::contentsOfFile(
        std::filesystem::path(*folder) / message.imageChatData->imageName);
    return image ? image->size() : ui::Size { 0, 0 };
}

std::shared_ptr<JTChatMessageImageCell> JTChatMessageImageCell::create(std::string reuseIdentifier,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::weak_ptr<JTChatMessageImageCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatMessageImageCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTChatMessageImageCell::JTChatMessageImageCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

void JTChatMessageImageCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageImageCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    fill(message, session, isShowTimeStamp);
    heightForCell = picture_ ? picture_->frame().height() + 12 : 12;
    foundation::logInfo(kTag, std::string("isShowTimeStamp:") + (isShowTimeStamp ? "1" : "0"));
}

double JTChatMessageImageCell::avatarTop() const
{
    return (timeStampLabel() ? 20 : 10) + 11;
}

std::string JTChatMessageImageCell::localPath() const
{
    const auto& message = *messageModel();
    auto folder = chatbubble::conversationFolder(sessionInfo() ? sessionInfo()->sessionID : "");
    if (!folder || !message.imageChatData
        || !chatbubble::isSafeFileName(message.imageChatData->imageName))
        return {};
    return (std::filesystem::path(*folder) / message.imageChatData->imageName).string();
}

std::shared_ptr<ui::Image> JTChatMessageImageCell::ownPicture(const std::string& path)
{
    std::error_code timeError, sizeError;
    auto time = path.empty() ? std::filesystem::file_time_type()
                             : std::filesystem::last_write_time(path, timeError);
    auto bytes = path.empty() ? 0 : std::filesystem::file_size(path, sizeError);
    if (path.empty() || timeError || sizeError) {
        ownFile_ = {};
        return nullptr;
    }
    if (ownFile_.image && ownFile_.path == path && ownFile_.time == time && ownFile_.bytes == bytes)
        return ownFile_.image;
    ownFile_ = { path, time, bytes, ui::Image::contentsOfFile(path) };
    return ownFile_.image;
}

ui::Rect JTChatMessageImageCell::layoutContent()
{
    const auto& message = messageModel();
    std::string sessionID = sessionInfo() ? sessionInfo()->sessionID : std::string();
    std::shared_ptr<ui::Image> file;
    ui::Size source;
    if (isLeft()) {
        source = sourceSize(*message, true, sessionID);
    } else {
        file = ownPicture(localPath());
        source = file ? file->size() : ui::Size { 0, 0 };
    }
    Geometry g = measure(source, isLeft(), static_cast<bool>(timeStampLabel()), screenWidth());
    const std::string link = message->imageChatData ? message->imageChatData->middleLink : "";
    const std::string name = message->imageChatData ? message->imageChatData->imageName : "";

    bool same = picture_ && picture_->messageID == message->messageID
        && picture_->isLeft() == isLeft() && picture_->frame() == g.picture && picture_->image()
        && (file ? picture_->image() == file : shownLink_ == link);
    if (same) {
        picture_->timeStamp = message->timeStamp;
        return g.picture;
    }
    if (picture_)
        picture_->removeFromSuperview();
    picture_ = JTShapedImageView::create(g.picture, isLeft());
    picture_->messageID = message->messageID;
    picture_->timeStamp = message->timeStamp;
    shownLink_ = file ? std::string() : link;
    if (file)
        picture_->setImage(file);
    else
        picture_->setImageURL(link, name, sessionID);
    std::weak_ptr<ui::View> weak = weak_from_this();
    picture_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTChatMessageImageCell>(weak.lock()))
                self->imageViewAction();
        },
        ui::ControlEvent::TouchUpInside);
    contentView().addSubview(picture_);
    return g.picture;
}

std::shared_ptr<JTChatMessageCommonDelegate> JTChatMessageImageCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatMessageImageCell::imageViewAction()
{
    auto d = delegate_.lock();
    if (!d || !picture_)
        return;
    // The browser zooms from the picture itself, not from the bubble's tail beside it.
    ui::Rect shown = picture_->pictureRect();
    if (shown.isEmpty())
        shown = picture_->bodyRect();
    d->showImageBrowserWithMessageModel(messageModel(), picture_->convertRectTo(shown, nullptr));
}

void JTChatMessageImageCell::forward()
{
    if (auto d = delegate_.lock())
        d->forwardMessage(messageModel());
}

void JTChatMessageImageCell::remove()
{
    if (auto d = delegate_.lock())
        d->removeMessage(messageModel());
}

void JTChatMessageImageCell::resend()
{
    const auto& message = messageModel();
    // A picture to oneself has no peer to upload for; the mark stays so the state is visible.
    if (message->to == chatbubble::myIMUserName()) {
        foundation::logInfo(kTag, "picture to oneself not sent again: " + message->messageID);
        return;
    }
    msgRetryBtn()->setHidden(true);
    resendImage(message, localPath());
}
