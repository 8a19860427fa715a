// The moment detail on its own (`--open work-circle-detail`): 李娜's moment with text, an
// address and two pictures, comments with replies and likers, answered from fixtures.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include <memory>

class ScreenRegistry;
class WorkCircleTransport;

void registerWorkCircleDetailScreens(ScreenRegistry& registry);
// Fixture answers of the stand-in detail: 12 comments (two replies) and 4 likers.
[[nodiscard]] std::shared_ptr<WorkCircleTransport> makeWorkCircleDetailStandInTransport();
// The stand-in moment (id 11, by 李娜, user 10002), with `comments` and `likes` as its counts.
[[nodiscard]] std::shared_ptr<EcircleMoment> workCircleDetailStandInMoment(
    int comments = 12, int likes = 4);
