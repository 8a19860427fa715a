// Stand-in data for opening the contacts screens on their own: a signed-in user with every
// flag when nobody is signed in, a small corp in the contacts store when it holds none, and a
// phone book of a few people when the book is empty.
#pragma once

#include <memory>

class JTContacter;
class PXContactUIModel;

namespace contactsinternal {

void ensureFixture();
// A colleague of the fixture corp with every number filled.
[[nodiscard]] std::shared_ptr<JTContacter> fixtureColleague();

}  // namespace contactsinternal
