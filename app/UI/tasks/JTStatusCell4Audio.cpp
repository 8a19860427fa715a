/*
 * Supplies the chat table's row for a voice message. kind() bundles a factory, a height function
 * and a reuse identifier, so a height can be had without building a row. initializeView() creates
 * the audio item and refreshView() then points it at the current status.
 */
#include "app/UI/tasks/JTStatusCell4Audio.h"

#include "app/UI/tasks/JTAudioItem.h"
#include "app/api/models/JTModels.h"

#include "platform/ui/Screen.h"

JTTaskChatViewCell::Kind JTStatusCell4Audio::kind()
{
    return { [](ui::TableViewCellStyle style,
                 std::string id) -> std::shared_ptr<JTTaskChatViewCell> {
                return std::make_shared<JTStatusCell4Audio>(style, std::move(id));
            },
        &JTStatusCell4Audio::contentHeight, kReuseIdentifier };
}

double JTStatusCell4Audio::contentHeight(const StatusPtr& status)
{
    // Equals the audio item's height in initializeView(); change both together.
    return status ? 45 : 0;
}

void JTStatusCell4Audio::initializeView()
{
    JTTaskChatViewCell::initializeView();
    // As wide as the row at creation minus 80; rows are made at the screen's width.
    audioItem_ = JTAudioItem::create({ 62, 30, ui::Screen::size().width - 80, 45 });
    content().addSubview(audioItem_);
}

void JTStatusCell4Audio::refreshView()
{
    JTTaskChatViewCell::refreshView();
    // A row without a status gets an empty address, which replaces the previous message's.
    if (audioItem_)
        audioItem_->setAudioAddress(status() ? status()->content : "");
}
