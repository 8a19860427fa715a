// Fixture data of the cloud history screen for `orbalt --open cloud-history`: a one-to-one
// conversation with 10003 ("王强", as the contacts fixture names him) and a page source that
// answers requests from 45 stored messages the way the history service does (newest first, before
// the begin guid, 20 a page).
#pragma once

#include "app/UI/chat/model/HistoryPager.h"

#include <memory>

class JTSessionInfo;

namespace historyfixture {

// Signs the fixture user 10001 of corp 1001 in when nobody is.
[[nodiscard]] std::shared_ptr<JTSessionInfo> conversation();
// Answers on the main queue. `count` messages, alternating sides, 90 seconds apart.
[[nodiscard]] HistoryPager::Request pages(int count = 45);

}  // namespace historyfixture
