// Secret values in what the IM stand-in records (received()): SASL data, passwords and
// verification codes in stanzas, password and token keys in JSON and form bodies are written
// as "***", so a log that tests print or scripts/run keeps leaks no credential.
#pragma once

#include "testservers/im/internal/Xml.h"

#include <string>
#include <string_view>

namespace imserver::internal {

inline constexpr const char* kRedacted = "***";

// True for the names of secret fields and keys, compared without regard to ASCII case:
// password, pwd, passwd, oldPassword, newPassword, phonecode, client_secret, access_token,
// refresh_token, token.
[[nodiscard]] bool isSecretName(std::string_view name);
// The stanza's XML text with SASL payloads and secret elements and form fields masked.
[[nodiscard]] std::string redactedStanza(const Element& stanza);
// The body with the values of secret keys masked: JSON at any depth, or a URL-encoded form when
// the content type says so. Other bodies are returned unchanged.
[[nodiscard]] std::string redactedBody(const std::string& body, std::string_view contentType);

}  // namespace imserver::internal
