// The urgent letters' read side of the stand-in (LetterReads.cpp). Callers hold the state's
// mutex.
#pragma once

#include "testservers/platform/internal/State.h"

#include <optional>
#include <string>

namespace platformserver::internal {

// GET msgs/jimao/{jid}?action=read|read_later.
[[nodiscard]] Reply readLetter(State& state, Request& request);
// Counts the members of letters older than 180 s who have not read them as reached and
// reports that to each creator once.
void reachOverdueLetters(State& state);
[[nodiscard]] std::optional<LetterMembers> letterMembers(State& state, const std::string& jid);
[[nodiscard]] wire::Json letterMembersJson(const LetterMembers& members);

}  // namespace platformserver::internal
