// Logging with levels. Lines go to the console (stderr) or to a sink a test installs; secrets
// never reach either: containers print with secret keys masked, and callers pass secrets
// through redact helpers, never raw.
#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <string>
#include <string_view>

namespace foundation {

enum class LogLevel { Verbose = 0, Debug, Info, Warning, Error, Off };

using LogSink = std::function<void(LogLevel level, std::string_view tag, std::string_view message)>;

// Lines below `level` are dropped. Default: Info (Debug when ORBALT_LOG=debug is set).
void setLogLevel(LogLevel level);
[[nodiscard]] LogLevel logLevel();
// Replaces the console with `sink`; nullptr restores the console. Thread-safe.
void setLogSink(LogSink sink);

void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logDebug(std::string_view tag, std::string_view m)
{
    log(LogLevel::Debug, tag, m);
}
inline void logInfo(std::string_view tag, std::string_view m)
{
    log(LogLevel::Info, tag, m);
}
inline void logWarning(std::string_view tag, std::string_view m)
{
    log(LogLevel::Warning, tag, m);
}
inline void logError(std::string_view tag, std::string_view m)
{
    log(LogLevel::Error, tag, m);
}

// True for keys whose values are secrets (password, passwd, token, access_token, refresh_token,
// secret, cookie, authorization, jssionid, JSESSIONID, verify_code, …), compared without case.
[[nodiscard]] bool isSecretKey(std::string_view key);
// A one-line description of `value` for logs, with the values of secret keys replaced by "***"
// at any depth.
[[nodiscard]] std::string redactedDescription(const Value& value);
// Masks `key=value` and `"key":"value"` pairs of secret keys inside free text (query strings,
// form bodies, JSON text, header lines such as "Authorization: Bearer …").
[[nodiscard]] std::string redactText(std::string_view text);

}  // namespace foundation
