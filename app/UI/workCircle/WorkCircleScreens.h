// The work circle's screens that open on their own (`--open`): the timeline full of stand-in
// moments, the timeline of a corp without moments, and the composer; and what the app installs
// once for the work circle (its toasts over the key window).
#pragma once

#include <memory>

class ScreenRegistry;
class WorkCircleTransport;

void registerWorkCircleScreens(ScreenRegistry& registry);
// The request client's toasts ("当前网络异常") go over the key window.
void installWorkCircleToasts();
// A fixture transport answering the timeline with the stand-in moments of the screens (`full`)
// or with none, and every unread request with 3 comments and 2 likes.
[[nodiscard]] std::shared_ptr<WorkCircleTransport> makeWorkCircleStandInTransport(bool full);
