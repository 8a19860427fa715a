// Console logging with levels and redaction of secrets. One line per call; the sink is swapped
// under a lock so tests can capture lines from any thread.
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace foundation {
namespace {

// Unrecognised values fall through to Info, the same as an unset variable. The match is exact and
// case-sensitive, so "DEBUG" also gives Info.
LogLevel initialLevel()
{
    const char* env = std::getenv("ORBALT_LOG");
    if (!env)
        return LogLevel::Info;
    std::string_view v(env);
    if (v == "verbose")
        return LogLevel::Verbose;
    if (v == "debug")
        return LogLevel::Debug;
    if (v == "warning")
        return LogLevel::Warning;
    if (v == "error")
        return LogLevel::Error;
    if (v == "off")
        return LogLevel::Off;
    return LogLevel::Info;
}

// The environment is read once, when this initialiser runs; later changes to the variable have no
// effect and setLogLevel() is the way to move the level. Atomic, so log() can drop a line without
// taking the sink mutex.
std::atomic<LogLevel> gLevel { initialLevel() };
std::mutex gSinkMutex;
LogSink gSink;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Verbose:
        return "V";
    case LogLevel::Debug:
        return "D";
    case LogLevel::Info:
        return "I";
    case LogLevel::Warning:
        return "W";
    case LogLevel::Error:
        return "E";
    case LogLevel::Off:
        return "-";
    }
    return "?";
}

// Entries must be lowercase, because isSecretKey() and redactText() both search text that has been
// lowercased first. A word matches anywhere inside a key, so "token" also covers "access_token"
// and a short entry masks many keys.
constexpr std::array kSecretWords = {
    "password",
    "passwd",
    "pwd",
    "token",
    "secret",
    "cookie",
    "authorization",
    "jssionid",
    "jsessionid",
    "verify_code",
    "verifycode",
    "credential",
    "mypassword",
    "sasl",
};

// Appends to `out` recursively, so one string is grown for the whole tree. The root is depth 0;
// anything nested at depth 65 or deeper prints as "…", which bounds the recursion.
void describe(const Value& value, std::string& out, int depth)
{
    if (depth > 64) {
        out += "…";
        return;
    }
    switch (value.kind()) {
    case ValueKind::Array: {
        out += "[";
        bool first = true;
        for (const Value& v : value.array()) {
            if (!first)
                out += ", ";
            first = false;
            describe(v, out, depth + 1);
        }
        out += "]";
        break;
    }
    case ValueKind::Dictionary: {
        out += "{";
        bool first = true;
        for (const auto& [key, v] : value.dictionary()) {
            if (!first)
                out += ", ";
            first = false;
            out += key;
            out += " = ";
            // The test comes before the recursion, so a secret key hides its whole value, nested
            // containers included.
            if (isSecretKey(key))
                out += "***";
            else
                describe(v, out, depth + 1);
        }
        out += "}";
        break;
    }
    case ValueKind::String:
        out += '"';
        out += value.string();
        out += '"';
        break;
    // Only the size is printed, never the bytes, which may be binary or private.
    case ValueKind::Data:
        out += "<" + std::to_string(value.data().size()) + " bytes>";
        break;
    default:
        out += value.description();
    }
}

}  // namespace

void setLogLevel(LogLevel level)
{
    gLevel.store(level);
}

LogLevel logLevel()
{
    return gLevel.load();
}

// Takes the mutex that log() holds while it calls the sink, so once this returns no thread is
// still running the previous one.
void setLogSink(LogSink sink)
{
    std::lock_guard lock(gSinkMutex);
    gSink = std::move(sink);
}

void log(LogLevel level, std::string_view tag, std::string_view message)
{
    // With the level at Off, the first test drops everything below Off; the second drops lines
    // logged at Off itself, which would otherwise pass at any level.
    if (level < gLevel.load() || level == LogLevel::Off)
        return;
    // Held across the sink call, so lines arrive one at a time. The mutex is not recursive: a sink
    // must not call log() or setLogSink().
    std::lock_guard lock(gSinkMutex);
    if (gSink) {
        gSink(level, tag, message);
        return;
    }
    // The explicit lengths are needed because a string_view need not end in a NUL.
    std::fprintf(stderr, "%s [%.*s] %.*s\n", levelName(level), static_cast<int>(tag.size()),
        tag.data(), static_cast<int>(message.size()), message.data());
}

bool isSecretKey(std::string_view key)
{
    std::string k = asciiLowercase(key);
    for (const char* word : kSecretWords) {
        if (k.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::string redactedDescription(const Value& value)
{
    std::string out;
    describe(value, out, 0);
    return out;
}

std::string redactText(std::string_view text)
{
    // Scans for a secret key followed by '=', ':' or '":"' and masks the value up to the next
    // separator ('&', ',', '"', whitespace, end of line; for header lines the whole rest).
    std::string out;
    out.reserve(text.size());
    // Positions found in `lowered` are used to index `text`, so lowercasing must keep every byte
    // in place.
    std::string lowered = asciiLowercase(text);
    std::size_t i = 0;
    while (i < text.size()) {
        bool masked = false;
        for (const char* word : kSecretWords) {
            std::string_view w(word);
            // Near the end of the text compare() sees fewer characters than the word has, which
            // counts as a mismatch, not an error.
            if (lowered.compare(i, w.size(), w) != 0)
                continue;
            // Extend over the rest of the key name (access_token, save_login_passwd).
            std::size_t keyEnd = i + w.size();
            while (keyEnd < text.size()
                && (std::isalnum(static_cast<unsigned char>(text[keyEnd])) || text[keyEnd] == '_'))
                ++keyEnd;
            std::size_t j = keyEnd;
            bool quotedKey = j < text.size() && text[j] == '"';
            if (quotedKey)
                ++j;
            while (j < text.size() && text[j] == ' ')
                ++j;
            // No separator means this is an ordinary word, as in "token expired"; the remaining
            // words are still tried at this position.
            if (j >= text.size() || (text[j] != '=' && text[j] != ':'))
                continue;
            char sep = text[j];
            ++j;
            while (j < text.size() && text[j] == ' ')
                ++j;
            bool quotedValue = j < text.size() && text[j] == '"';
            if (quotedValue)
                ++j;
            std::size_t end = j;
            // An unquoted "key: value" is masked to the end of the line, since "Authorization:
            // Bearer abc" holds a space inside the secret. With '=' or a quoted key, the value
            // ends at the first delimiter.
            bool headerLine = sep == ':' && !quotedKey && !quotedValue;
            while (end < text.size()) {
                char c = text[end];
                if (c == '\n' || c == '\r')
                    break;
                if (quotedValue ? c == '"'
                                : (!headerLine
                                    && (c == '&' || c == ',' || c == ' ' || c == ';' || c == '"'
                                        || c == '}')))
                    break;
                ++end;
            }
            // Key, separator and opening quote are copied as written. "access_token=abc&x=1"
            // becomes "access_token=***&x=1": "access_" was already copied character by character
            // before "token" matched.
            out.append(text.substr(i, j - i));
            out += "***";
            // Resumes on the delimiter, not after it, so the closing quote or '&' is kept. `end`
            // is always past `i`, even for an empty value, so the loop advances.
            i = end;
            masked = true;
            break;
        }
        if (!masked) {
            out += text[i];
            ++i;
        }
    }
    return out;
}

}  // namespace foundation
