#include "platform/device/Pasteboard.h"

#include "platform/ui/Image.h"

#include <utility>

namespace device {
namespace {

std::mutex pasteboardMutex;
std::shared_ptr<Pasteboard> generalPasteboard;

}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::general()
{
    std::lock_guard lock(pasteboardMutex);
    if (!generalPasteboard)
        generalPasteboard = std::make_shared<Pasteboard>();
    return generalPasteboard;
}

void Pasteboard::resetGeneral()
{
    std::lock_guard lock(pasteboardMutex);
    generalPasteboard.reset();
}

std::optional<std::string> Pasteboard::string() const
{
    std::lock_guard lock(mutex_);
    return string_;
}

void Pasteboard::setString(std::string text)
{
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
    image_.reset();
    ++changeCount_;
}

std::shared_ptr<ui::Image> Pasteboard::image() const
{
    std::lock_guard lock(mutex_);
    return image_;
}

void Pasteboard::setImage(std::shared_ptr<ui::Image> image)
{
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    string_.reset();
    ++changeCount_;
}

std::int64_t Pasteboard::changeCount() const
{
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace device
