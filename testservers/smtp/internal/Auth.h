// What the SMTP stand-in needs to check credentials: base64 both ways, the passwd-file, and
// CRAM-MD5's keyed digest. Written apart from platform/mail, so a fault there stays visible.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace smtpserver::internal {

[[nodiscard]] std::string base64Encode(std::string_view bytes);
// Strict: only the standard alphabet, padding at the end only; nothing on any other input.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

// The password of `user` (the whole address) in a Dovecot-style passwd-file, read now.
[[nodiscard]] std::optional<std::string> passwordOf(
    const std::string& passwdFile, const std::string& user);

// HMAC-MD5 of `challenge` keyed with `password`, as 32 lower-case hex digits.
[[nodiscard]] std::string cramMd5Digest(const std::string& password, const std::string& challenge);

// Compares without an early exit, so the time taken says nothing about where they differ.
[[nodiscard]] bool equalSecrets(std::string_view a, std::string_view b);

}  // namespace smtpserver::internal
