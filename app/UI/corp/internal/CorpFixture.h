// Stand-in data for opening the corp screens on their own (`orbalt --open`): a signed-in user
// of 橙子科技有限公司 when nobody is signed in, a few colleagues in the contacts store when it
// holds none, and a phone book when the book is empty. Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include <memory>
#include <vector>

namespace corpfixture {

void ensureFixture();
// Three applicants: pending, approved and refused.
[[nodiscard]] std::vector<std::shared_ptr<JTContacter>> applicants();
// A colleague of the fixture corp with every field filled.
[[nodiscard]] std::shared_ptr<JTContacter> colleague();

}  // namespace corpfixture
