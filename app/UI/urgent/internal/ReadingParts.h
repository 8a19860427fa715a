// The reading half's pieces that tests install on their own.
#pragma once

#include "app/UI/chat/JTChatUrgentBubbles.h"

namespace urgentparts {

// The letter bubbles, row heights, refresh and unread sheet the chat screens ask for.
[[nodiscard]] JTChatUrgentBubbles readingBubbles();

}  // namespace urgentparts
