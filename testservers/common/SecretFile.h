// Files the stand-ins write for their owner alone (port files with control tokens, kept state).
#pragma once

#include <string>

namespace testservers {

// Writes `text` to `path` whole or not at all: into a new file of mode 0600 beside it (mkstemp
// opens with O_CREAT | O_EXCL, so nothing already there is followed or reused), then renamed
// into place, so a reader never sees half of it. False with `error` set on failure.
bool writeSecretFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace testservers
