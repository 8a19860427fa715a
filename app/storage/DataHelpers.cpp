// File-type codes, inflating, JSON text, conversation ids and call stacks. Inflating runs on
// downloaded bytes, so its output is capped: a few kilobytes of crafted input can otherwise
// expand to gigabytes.
#include "app/storage/DataHelpers.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"

#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace NSUtil {

// The text after the last dot decides: "a.tar.zip" gives 6, a bare "pdf" gives 1, and a trailing
// dot or mixed case such as "Pdf" gives 0.
std::uint32_t getFileTypeWithFileName(std::string_view fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? fileName : fileName.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 22> kTypes = { {
        { "pdf", 1 },
        { "txt", 2 },
        { "xlsx", 3 },
        { "xls", 3 },
        { "pptx", 4 },
        { "ppt", 4 },
        { "docx", 5 },
        { "doc", 5 },
        { "zip", 6 },
        { "rar", 7 },
        { "png", 8 },
        { "jpg", 9 },
        { "mp3", 10 },
        { "mp4", 11 },
        { "3gp", 12 },
        { "mov", 13 },
        { "wma", 14 },
        { "wav", 15 },
        { "amr", 16 },
        { "rm", 17 },
        { "rmvb", 18 },
        { "avi", 19 },
    } };
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 2> kMore = { {
        { "mpg", 20 },
        { "mpeg", 21 },
    } };
    // Changes ASCII letters only, whatever the locale; digits stay, so "3gp" is also matched as
    // "3GP".
    auto upper = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    };
    auto match = [&](std::string_view name) { return ext == name || ext == upper(name); };
    for (const auto& [name, code] : kTypes) {
        if (match(name))
            return code;
    }
    for (const auto& [name, code] : kMore) {
        if (match(name))
            return code;
    }
    return 0;
}

std::optional<foundation::Data> uncompressZippedData(const foundation::Data& bytes)
{
    return uncompressZippedData(bytes, kMaxInflatedBytes);
}

std::optional<foundation::Data> uncompressZippedData(
    const foundation::Data& bytes, std::size_t maxBytes)
{
    // An empty payload counts as success and never reaches the inflater, so nullopt is left to
    // mean a real failure.
    if (bytes.empty())
        return bytes;
    return foundation::inflateData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxBytes);
}

std::optional<std::string> jsonStrConvertFromObject(const foundation::Value& value)
{
    return foundation::Json::write(value, false);
}

std::optional<std::string> getSessionID(std::int64_t chatType, std::int64_t fileType,
    std::string_view from, std::string_view to, std::string_view ownIMName)
{
    // Both directions of a one-to-one chat must give the same id, the other party's name. With own
    // name "7_1", a message from "9_1" to "7_1" gives "9_1", and so does the reply from "7_1" to
    // "9_1".
    switch (chatType) {
    case 0:
    case 3:
        // Without a sender the id falls back to `to`, here the user's own name.
        if (to == ownIMName && !from.empty())
            return std::string(from);
        return std::string(to);
    case 1:
        // A group message addressed to the user is filed under `from`; an empty `from` is returned
        // as it is.
        if (fileType == 7 || to == ownIMName)
            return std::string(from);
        return std::string(to);
    default:
        return std::nullopt;
    }
}

std::string ownIMName()
{
    // With no provider installed the result is "_", the same as for an empty user and corp, so
    // callers never get an empty string.
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->userID() + "_" + provider->corpID() : std::string("_");
}

// Must not be inlined: the function's own frame has to exist at index 0, because the slice below
// starts at 1 to skip it.
__attribute__((noinline)) std::vector<std::string> callStackWithCount(std::size_t count)
{
    // Stacks deeper than 128 frames are cut at the outer end.
    std::array<void*, 128> frames {};
    int n = backtrace(frames.data(), static_cast<int>(frames.size()));
    // backtrace_symbols returns one malloc'd block holding both the pointers and the texts, so a
    // single free releases it; the texts are copied into strings before that. It gives null when
    // memory runs out, and the result is then empty.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames.data(), n), std::free);
    std::vector<std::string> all;
    if (!symbols)
        return all;
    for (int i = 0; i < n; ++i)
        all.emplace_back(symbols.get()[i]);
    if (all.size() == count)
        return all;
    std::size_t first = 1;
    // Example with 10 frames: count 3 gives frames 1 to 3, count 0 gives 1 to 9, and count 20 is
    // limited to 1 to 9.
    std::size_t last = count == 0 ? all.size() : std::min(all.size(), first + count);
    // Keeps the range from running backwards when no frame was captured.
    if (first >= last)
        return {};
    return { all.begin() + static_cast<std::ptrdiff_t>(first),
        all.begin() + static_cast<std::ptrdiff_t>(last) };
}

}  // namespace NSUtil
