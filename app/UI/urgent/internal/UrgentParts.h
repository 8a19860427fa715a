// The two halves of the urgent letters' start-up: writing and sending, and reading.
#pragma once

class ScreenRegistry;

namespace urgentparts {

void registerSendingScreens(ScreenRegistry& registry);
void registerReadingScreens(ScreenRegistry& registry);
void installSending();
void installReading();

}  // namespace urgentparts
