// The sending side's screens that open on their own: the introduction and the composer over a
// stand-in chat page, for 张伟 (10001 in corp 1001) writing to 李娜. Letters handed over are
// listed on the page instead of being sent.
#pragma once

class ScreenRegistry;

namespace sendingscreens {

void registerScreens(ScreenRegistry& registry);

}  // namespace sendingscreens
