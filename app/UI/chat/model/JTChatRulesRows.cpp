// Row heights kept per message id; what a row measures is the view side's to say.
#include "app/UI/chat/model/JTChatRulesRows.h"

#include "app/EIM_XMPP/Model/MessageModel.h"

namespace JTChatRules {

double locationRowHeight(bool showTimeStamp, double screenHeight)
{
    double base = screenHeight == 736 ? 169.52 : screenHeight == 568 ? 136.93 : 156;
    return showTimeStamp ? base - 10 + kTimeRowHeight : base;
}

double RowHeightCache::height(
    const MessageModel& message, bool showTimeStamp, const RowContext& context)
{
    const double timeRow = showTimeStamp ? kTimeRowHeight : 0;
    if (!context.measure)
        return 0;
    if (message.messageID.empty()) {
        ++measured_;
        return context.measure(message, showTimeStamp, context);
    }
    auto it = base_.find(message.messageID);
    if (it == base_.end()) {
        ++measured_;
        double row = context.measure(message, showTimeStamp, context);
        // An empty row (a letter of no known type) stays empty with or without a time row.
        it = base_.emplace(message.messageID, row > 0 ? row - timeRow : kEmptyRow).first;
    }
    return it->second == kEmptyRow ? 0 : it->second + timeRow;
}

std::optional<double> RowHeightCache::known(const MessageModel& message, bool showTimeStamp) const
{
    auto it = base_.find(message.messageID);
    if (message.messageID.empty() || it == base_.end())
        return std::nullopt;
    if (it->second == kEmptyRow)
        return 0;
    return it->second + (showTimeStamp ? kTimeRowHeight : 0);
}

}  // namespace JTChatRules
