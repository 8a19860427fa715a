/*
 * Keeps one process-wide set of urgent-letter bubbles, replaced whole by install and read by
 * reference through current.
 */
#include "app/UI/chat/JTChatUrgentBubbles.h"

namespace {

JTChatUrgentBubbles& installed()
{
    static JTChatUrgentBubbles bubbles;
    return bubbles;
}

}  // namespace

const JTChatUrgentBubbles& JTChatUrgentBubbles::current()
{
    return installed();
}

void JTChatUrgentBubbles::install(JTChatUrgentBubbles bubbles)
{
    installed() = std::move(bubbles);
}
