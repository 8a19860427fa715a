#include "app/UI/conversations/engine/JTConversationEngine.h"
