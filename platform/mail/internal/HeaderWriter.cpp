#include "platform/mail/internal/HeaderWriter.h"

#include "platform/foundation/Base64.h"
#include "platform/mail/internal/Charset.h"

#include <algorithm>

namespace mail::internal {

bool isPrintableAscii(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && c != '\t'))
            return false;
    }
    // Text that looks like an encoded word is encoded too, so it reads back as written.
    return text.find("=?") == std::string_view::npos;
}

std::string encodeHeaderWords(std::string_view utf8)
{
    if (isPrintableAscii(utf8))
        return std::string(utf8);
    std::string clean = sanitizeUtf8(utf8);
    // 45 bytes give 60 Base64 characters, 72 with "=?UTF-8?B?" and "?=".
    constexpr std::size_t kChunk = 45;
    std::string out;
    std::size_t pos = 0;
    while (pos < clean.size()) {
        std::size_t end = std::min(clean.size(), pos + kChunk);
        while (end < clean.size() && end > pos
            && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += ' ';
        out += "=?UTF-8?B?";
        out += foundation::Base64::encode(std::string_view(clean).substr(pos, end - pos));
        out += "?=";
        pos = end;
    }
    return out;
}

std::string foldedField(std::string_view name, std::string_view value)
{
    constexpr std::size_t kLine = 78;
    std::string out(name);
    out += ":";
    std::size_t lineLength = out.size();
    std::size_t pos = 0;
    // Words are split at spaces; a word longer than a line stays whole.
    while (pos < value.size()) {
        std::size_t space = value.find(' ', pos);
        std::size_t end = space == std::string_view::npos ? value.size() : space;
        std::string_view word = value.substr(pos, end - pos);
        pos = end == value.size() ? end : end + 1;
        if (word.empty())
            continue;
        if (lineLength + 1 + word.size() > kLine && lineLength > name.size() + 1) {
            out += "\r\n";
            lineLength = 0;
        }
        out += ' ';
        out += word;
        lineLength += 1 + word.size();
    }
    out += "\r\n";
    return out;
}

}  // namespace mail::internal
