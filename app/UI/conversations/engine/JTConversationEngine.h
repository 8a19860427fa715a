// The conversation engine: everything the conversation list does except drawing.
#pragma once

class JTConversationEngine;
