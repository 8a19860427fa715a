// Row heights: one switch over the bubble kinds, each case asking that bubble's measure with
// the same arguments the bubble lays itself out with.
#include "app/UI/chat/JTChatRowMeasure.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/UI/chat/model/JTJmxObject.h"

namespace JTChatRules {

namespace {

// Gets the height from the function that also lays out the bubble, so row and bubble cannot drift
// apart. `timeRow` is in points, 20 or 0, not a flag.
double textRow(const MessageModel& message, bool isLeft, double timeRow, const RowContext& c)
{
    return JTChatMessageTextCell::measure(message, isLeft, c.isGroup, timeRow, c.screenWidth)
        .rowHeight;
}

// A bubble that shows another text than the message's own measures a copy holding it.
double textRow(
    const MessageModel& message, std::string text, bool isLeft, double timeRow, const RowContext& c)
{
    // The replacement text goes into a copy, so the caller's message keeps its own body while its
    // other fields still take part in the measuring.
    MessageModel shown = message;
    shown.msg = std::move(text);
    return textRow(shown, isLeft, timeRow, c);
}

}  // namespace

// Picks the bubble kind and returns that bubble's height with the time row counted exactly once:
// most measures take it as an argument, the urgent and announcement cases add it here. A new case
// must keep to one of the two, or the row is 20 points off.
double rowHeight(const MessageModel& message, bool showTimeStamp, const RowContext& c)
{
    const bool isLeft = chatbubble::isLeftMessage(message);
    const double timeRow = showTimeStamp ? kTimeRowHeight : 0;
    switch (bubbleFor(message).kind) {
    case BubbleKind::Text:
    case BubbleKind::Notice:
        return textRow(message, isLeft, timeRow, c);
    case BubbleKind::TextReplaced:
        return textRow(message, kUpgradeText, isLeft, timeRow, c);
    case BubbleKind::UrgentLetter: {
        const auto& urgent = JTChatUrgentBubbles::current();
        // The installed bubble's height comes without the time row. A base of 90 with a time stamp
        // gives 110, but a base of 0 stays 0 instead of leaving a 20-point strip.
        if (urgent.isInstalled()) {
            double base = urgent.baseHeight(message, c.isGroup, c.screenWidth);
            return base > 0 ? base + timeRow : 0;
        }
        // With no urgent bubble installed the letter is measured as plain text, using the content
        // parsed from the body and not the raw body.
        JTJmxObject letter(message.msg);
        return textRow(message, letter.content.string(), isLeft, timeRow, c);
    }
    case BubbleKind::RichText:
        return JTChatMessageRichTextCell::measure(
            JTChatMessageRichTextCell::cardFromBody(message.msg), isLeft, timeRow, c.screenWidth,
            c.screenHeight)
            .rowHeight;
    case BubbleKind::Location:
        // Takes the flag instead of the points, because a time stamp also takes 10 off the
        // location row itself.
        return locationRowHeight(showTimeStamp, c.screenHeight);
    case BubbleKind::CloudFile: {
        // `model` has to outlive the call below, which gets only a raw pointer to it.
        auto model = JTChatMessageFileCell::fileModelFromBody(message.msg);
        return JTChatMessageFileCell::measure(model.get(), isLeft, timeRow, c.screenWidth)
            .rowHeight;
    }
    case BubbleKind::Picture:
        // The session id matters here: an own picture's size is read from its file in that
        // conversation's folder.
        return JTChatMessageImageCell::measure(
            JTChatMessageImageCell::sourceSize(message, isLeft, c.sessionID), isLeft, showTimeStamp,
            c.screenWidth, c.screenHeight)
            .rowHeight;
    case BubbleKind::Voice:
        // A voice message without voice data is measured with an empty duration instead of
        // dereferencing null.
        return JTChatMessageAudioCell::measure(
            message.chatVoiceData ? message.chatVoiceData->duration : std::string(), isLeft,
            c.isGroup, timeRow, c.screenWidth)
            .rowHeight;
    case BubbleKind::GroupChange:
        return JTChatMessageGroupChangeCell::measure(message.msg, timeRow, c.screenWidth).rowHeight;
    case BubbleKind::Announcement:
        // The card draws no time row of its own.
        return JTChatMessageAnnouncementCellTableViewCell::measure(message, c.screenWidth).rowHeight
            + timeRow;
    case BubbleKind::VoiceCall:
        return JTVoiceTableViewCell::measure(message, isLeft, c.isGroup, timeRow, c.screenWidth)
            .rowHeight;
    }
    // Reached only by a kind that has no case above; its row gets no height.
    return 0;
}

RowContext rowContext(bool isGroup, std::string sessionID, double screenWidth, double screenHeight)
{
    RowContext context;
    context.isGroup = isGroup;
    context.sessionID = std::move(sessionID);
    context.screenWidth = screenWidth;
    context.screenHeight = screenHeight;
    // Carrying the function in the context lets the height cache measure rows without knowing the
    // bubble classes.
    context.measure = rowHeight;
    return context;
}

}  // namespace JTChatRules
