// The one binary archive format of every store and file that keeps Values or models.
//
// Layout (all integers little-endian):
//   "OBKA"            4-byte magic
//   version           1 byte, kVersion; a newer version is refused, not guessed at
//   root value        see below
//   CRC-32            4 bytes, zlib's CRC-32 of every byte before it
// A value is a 1-byte kind tag and its payload:
//   0 absent  1 null  2 false  3 true
//   4 int32 (4 bytes)  5 uint32 (4)  6 int64 (8)  7 uint64 (8)  8 float (4)  9 double (8)
//   10 string: varint byte length, UTF-8 bytes      11 data: varint length, bytes
//   12 date: double seconds since 1970
//   13 array: varint count, values                  14 dictionary: varint count, then per
//                                                      entry a varint key length, key, value
//   15 object: varint name length, class name, then a dictionary payload (count and entries)
//      holding each property under "_" + its name
// Varints are LEB128 (7 bits a byte, low first, at most 10 bytes).
//
// Objects are archived through the ModelRegistry; decoding creates the class by name with its
// default constructor and sets only the keys present. Shared references are written once per
// reference (no identity is kept), so a cycle fails as too deep.
#pragma once

#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace foundation {

class KeyedArchiver {
public:
    static constexpr std::uint8_t kVersion = 1;
    // Containers and objects nested deeper than this fail to encode and to decode.
    static constexpr std::size_t kMaxDepth = 512;

    // The archive of `root` (any kind; objects must be of registered classes), or nullopt with
    // a reason in `error` for an unregistered class or nesting beyond kMaxDepth.
    [[nodiscard]] static std::optional<Data> archivedData(
        const Value& root, std::string* error = nullptr);

    // The value in `archive`, or nullopt with a reason in `error` when it is truncated,
    // corrupted (checksum), of a newer version, nested beyond kMaxDepth, or names an
    // unregistered class. Never reads past the given bytes.
    [[nodiscard]] static std::optional<Value> unarchive(
        std::span<const std::uint8_t> archive, std::string* error = nullptr);

    // Object shortcuts: nullptr when the archive does not decode to an object of type T.
    [[nodiscard]] static std::optional<Data> archivedObject(
        const std::shared_ptr<Object>& object, std::string* error = nullptr)
    {
        return archivedData(Value(object), error);
    }
    template <class T>
    [[nodiscard]] static std::shared_ptr<T> unarchiveObject(
        std::span<const std::uint8_t> archive, std::string* error = nullptr)
    {
        std::optional<Value> v = unarchive(archive, error);
        return v ? v->objectAs<T>() : nullptr;
    }
};

}  // namespace foundation
