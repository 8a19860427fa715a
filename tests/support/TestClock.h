// Tests reach the virtual clock through this header.
#pragma once

#include "platform/foundation/TestClock.h"

using foundation::TestClock;
