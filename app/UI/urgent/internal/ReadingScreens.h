// The reading half's screens for `orbalt --open`: the letter bubbles, the read pop-ups and the
// unread sheet, each over stand-in data (the fixture user 张伟, 10001 in corp 1001).
#pragma once

class ScreenRegistry;

namespace urgentparts {

void registerReadingScreenEntries(ScreenRegistry& registry);

}  // namespace urgentparts
