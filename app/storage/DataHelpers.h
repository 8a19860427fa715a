// Small data helpers the stores and screens share: file-type codes by extension, inflating
// gzip or zlib data, the JSON text of a value, the conversation id of an IM message and the
// call-stack text the base store logs. No state; any thread.
#pragma once

#include "platform/foundation/Value.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the conversation id of an IM message is read from: a record with the fields chatType
// (0 one-to-one, 1 group, 3 system and public-account notices), fileType, from and to, such as
// MessageModel. Taken by shape so that this layer does not depend on the IM data layer.
template <class M>
concept JTMessageFields = requires(const M& m)
{
    {
        m.chatType
        } -> std::convertible_to<std::int64_t>;
    {
        m.fileType
        } -> std::convertible_to<std::int64_t>;
    {
        m.from
        } -> std::convertible_to<std::string_view>;
    {
        m.to
        } -> std::convertible_to<std::string_view>;
};

namespace NSUtil {

// Inflated output larger than this is refused: a small download must not fill memory.
inline constexpr std::size_t kMaxInflatedBytes = 256u * 1024 * 1024;

// The type code of a file name by the text after its last "." (the whole name when it has
// none), in exactly lower or exactly upper case: pdf 1, txt 2, xlsx/xls 3, pptx/ppt 4,
// docx/doc 5, zip 6, rar 7, png 8, jpg 9, mp3 10, mp4 11, 3gp 12, mov 13, wma 14, wav 15,
// amr 16, rm 17, rmvb 18, avi 19, mpg 20, mpeg 21; anything else 0.
[[nodiscard]] std::uint32_t getFileTypeWithFileName(std::string_view fileName);

// The inflated bytes of a gzip or zlib stream (header detected); the input itself when it is
// empty; nullopt for a damaged or cut stream, or output past kMaxInflatedBytes.
[[nodiscard]] std::optional<foundation::Data> uncompressZippedData(const foundation::Data& bytes);
// As above with a lower cap, for tests and callers that know a smaller bound.
[[nodiscard]] std::optional<foundation::Data> uncompressZippedData(
    const foundation::Data& bytes, std::size_t maxBytes);

// The compact JSON text of `value`; nullopt when JSON cannot hold it.
[[nodiscard]] std::optional<std::string> jsonStrConvertFromObject(const foundation::Value& value);

// The conversation id of a message, given the signed-in user's IM name ("<user>_<corp>"):
// one-to-one and notices: `from` when the message was sent to the user and has a sender, else
// `to`; group: `from` for file type 7 or a message to the user, else `to`; other chat types:
// nullopt.
[[nodiscard]] std::optional<std::string> getSessionID(std::int64_t chatType, std::int64_t fileType,
    std::string_view from, std::string_view to, std::string_view ownIMName);
// The signed-in user's IM name, "<user>_<corp>", from the installed JTCurrentUserProvider.
[[nodiscard]] std::string ownIMName();

template <JTMessageFields M>
[[nodiscard]] std::optional<std::string> getSessionIDFromMessageModel(
    const M& message, std::string_view ownIMName)
{
    return getSessionID(message.chatType, message.fileType, message.from, message.to, ownIMName);
}
// The same with the own IM name of the signed-in user.
template <JTMessageFields M>
[[nodiscard]] std::optional<std::string> getSessionIDFromMessageModel(const M& message)
{
    return getSessionIDFromMessageModel(message, ownIMName());
}

// Symbols of the current call stack without this function's own frame: `count` frames after
// it, or all of them for 0 (all, too, when fewer than `count` are there).
[[nodiscard]] std::vector<std::string> callStackWithCount(std::size_t count);

}  // namespace NSUtil
