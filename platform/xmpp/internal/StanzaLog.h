// What the stream writes to the log for an element: SASL payloads, and the values of elements
// and attributes with secret names (password, token, …), are replaced by "***".
#pragma once

#include "platform/xmpp/XmlElement.h"

#include <string>

namespace xmpp::internal {

[[nodiscard]] XmlElement redactedForLog(const XmlElement& element);
// The redacted element as text, cut at 2,000 characters.
[[nodiscard]] std::string describeForLog(const XmlElement& element);

}  // namespace xmpp::internal
