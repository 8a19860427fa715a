// Binary encoding of property-list values for the user defaults and keychain files. Numbers
// keep their stored kind so a value reads back exactly as it was set. Little-endian
// throughout; lengths are LEB128 varints.
#include "platform/foundation/internal/UserDefaultsCodec.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace foundation::internal {
namespace {

// Turns a property-list value into one self-checking block of bytes and back. encodeFile() first
// writes the payload with encodeValue(), which recurses through containers, and then puts a header
// with its length and checksum in front. decodeFile() checks the header against the payload before
// a Reader parses it, so the parser runs only on bytes that match their checksum. Writer and
// reader must stay mirror images: the layout encodeValue() gives a tag is the one Reader::value()
// expects. A failure while reading comes back as nullopt through every level of nesting, never as
// a partial value.
constexpr std::uint8_t kVersion = 1;
// 17 bytes: magic at offset 0, version at 4, payload length at 5, checksum at 13. The payload
// starts at 17.
constexpr std::size_t kHeaderSize = 4 + 1 + 8 + 4;

// These numbers are the first byte of each encoded value in the file, from 0 for kNull to 13 for
// kDictionary. Inserting or reordering entries would make existing files decode as other kinds, so
// a new tag belongs at the end.
enum Tag : std::uint8_t {
    kNull = 0,
    kFalse,
    kTrue,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kFloat,
    kDouble,
    kString,
    kData,
    kDate,
    kArray,
    kDictionary,
};

// Writing ----------------------------------------------------------------------------------------

void putFixed(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Writes seven bits per byte, lowest group first, with the top bit set on all but the last byte.
// 300 becomes 0xAC 0x02: the low seven bits 0x2C with the flag, then 300 >> 7 = 2. Zero still
// takes one byte.
void putVarint(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void putBytes(std::string& out, const void* bytes, std::size_t size)
{
    putVarint(out, size);
    out.append(static_cast<const char*>(bytes), size);
}

std::uint64_t bitsOf(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

void encodeValue(std::string& out, const Value& value)
{
    switch (value.kind()) {
    case ValueKind::Absent:
    case ValueKind::Object:
        // encodeFile() asserts isStorable() before it gets here. With assertions compiled out,
        // such a value is written as null, which keeps the element counts of the enclosing
        // containers right.
        assert(false && "encodeValue: value is not storable");
        [[fallthrough]];
    case ValueKind::Null:
        out.push_back(kNull);
        return;
    case ValueKind::Bool:
        out.push_back(value.boolValue() ? kTrue : kFalse);
        return;
    case ValueKind::Int32:
        out.push_back(kInt32);
        putFixed(out, static_cast<std::uint32_t>(value.intValue()), 4);
        return;
    case ValueKind::UInt32:
        out.push_back(kUInt32);
        putFixed(out, static_cast<std::uint32_t>(value.unsignedLongLongValue()), 4);
        return;
    case ValueKind::Int64:
        out.push_back(kInt64);
        putFixed(out, static_cast<std::uint64_t>(value.longLongValue()), 8);
        return;
    case ValueKind::UInt64:
        out.push_back(kUInt64);
        putFixed(out, value.unsignedLongLongValue(), 8);
        return;
    case ValueKind::Float: {
        float f = value.floatValue();
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        out.push_back(kFloat);
        putFixed(out, bits, 4);
        return;
    }
    case ValueKind::Double:
        out.push_back(kDouble);
        putFixed(out, bitsOf(value.doubleValue()), 8);
        return;
    case ValueKind::String:
        out.push_back(kString);
        putBytes(out, value.string().data(), value.string().size());
        return;
    case ValueKind::Data:
        out.push_back(kData);
        putBytes(out, value.data().data(), value.data().size());
        return;
    case ValueKind::Date:
        out.push_back(kDate);
        putFixed(out, bitsOf(value.date().secondsSince1970), 8);
        return;
    case ValueKind::Array:
        out.push_back(kArray);
        putVarint(out, value.array().size());
        for (const Value& element : value.array())
            encodeValue(out, element);
        return;
    case ValueKind::Dictionary:
        out.push_back(kDictionary);
        putVarint(out, value.dictionary().size());
        for (const auto& [key, element] : value.dictionary()) {
            putBytes(out, key.data(), key.size());
            encodeValue(out, element);
        }
        return;
    }
}

// Reading ----------------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] bool atEnd() const { return pos_ == bytes_.size(); }
    [[nodiscard]] std::size_t left() const { return bytes_.size() - pos_; }

    std::optional<std::uint64_t> fixed(int count)
    {
        if (left() < static_cast<std::size_t>(count))
            return std::nullopt;
        std::uint64_t v = 0;
        // Each char passes through uint8_t first: where char is signed, 0x80 would otherwise widen
        // to a negative number and set all the higher bits of the result.
        for (int i = 0; i < count; ++i)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        pos_ += count;
        return v;
    }

    std::optional<std::uint64_t> varint()
    {
        std::uint64_t v = 0;
        // Ten bytes at most: the shifts run 0, 7 and so on up to 63, and a tenth byte that still
        // has its top bit set is refused. A shift of 64 or more would be undefined.
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd())
                return std::nullopt;
            auto byte = static_cast<std::uint8_t>(bytes_[pos_++]);
            v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return v;
        }
        return std::nullopt;
    }

    std::optional<std::string_view> bytes()
    {
        auto size = varint();
        // Comparing with left() avoids computing pos_ + size, which a huge length could wrap round
        // to a small number.
        if (!size || *size > left())
            return std::nullopt;
        std::string_view result = bytes_.substr(pos_, *size);
        pos_ += *size;
        return result;
    }

    // Reads one value, tag first, and leaves pos_ just behind it. `depth` is 0 for the root and
    // grows by one per container, so the recursion ends however deeply the input is nested.
    // nullopt means malformed input; a stored null is a Value of its own.
    std::optional<Value> value(int depth)
    {
        if (depth > kMaxDepth || atEnd())
            return std::nullopt;
        auto tag = static_cast<std::uint8_t>(bytes_[pos_++]);
        switch (tag) {
        case kNull:
            return Value::null();
        case kFalse:
            return Value(false);
        case kTrue:
            return Value(true);
        case kInt32:
            // The cast through int32_t restores the sign: four 0xFF bytes read as 4294967295 and
            // become -1.
            if (auto v = fixed(4))
                return Value(static_cast<int>(static_cast<std::int32_t>(*v)));
            return std::nullopt;
        case kUInt32:
            if (auto v = fixed(4))
                return Value(static_cast<unsigned>(*v));
            return std::nullopt;
        case kInt64:
            if (auto v = fixed(8))
                return Value(static_cast<long long>(*v));
            return std::nullopt;
        case kUInt64:
            if (auto v = fixed(8))
                return Value(static_cast<unsigned long long>(*v));
            return std::nullopt;
        case kFloat:
            if (auto v = fixed(4)) {
                auto bits = static_cast<std::uint32_t>(*v);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return Value(f);
            }
            return std::nullopt;
        case kDouble:
        // A date is stored as the double of its secondsSince1970, so both kinds share the same
        // eight-byte form and differ only in the tag.
        case kDate:
            if (auto v = fixed(8)) {
                double d;
                std::memcpy(&d, &*v, sizeof d);
                return tag == kDouble ? Value(d) : Value(Date{d});
            }
            return std::nullopt;
        case kString:
            if (auto s = bytes())
                return Value(std::string(*s));
            return std::nullopt;
        case kData:
            if (auto s = bytes())
                return Value(Data(s->begin(), s->end()));
            return std::nullopt;
        case kArray:
            return array(depth);
        case kDictionary:
            return dictionary(depth);
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<Value> array(int depth)
    {
        auto count = varint();
        // Every element takes at least one byte, so a larger count is a lie.
        if (!count || *count > left())
            return std::nullopt;
        Array elements;
        elements.reserve(*count);
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto element = value(depth + 1);
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
        }
        return Value(std::move(elements));
    }

    std::optional<Value> dictionary(int depth)
    {
        auto count = varint();
        // An entry takes at least two bytes, one for the key's length and one for the element's
        // tag: with 5 bytes left, a count of 2 passes and 3 is refused.
        if (!count || *count > left() / 2)
            return std::nullopt;
        Dictionary entries;
        entries.reserve(*count);
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto key = bytes();
            if (!key)
                return std::nullopt;
            auto element = value(depth + 1);
            if (!element)
                return std::nullopt;
            entries.set(std::string(*key), std::move(*element));
        }
        return Value(std::move(entries));
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::uint32_t crcOf(std::string_view bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes uInt lengths; the payloads here are far below 4 GB but feed it in slices.
    while (!bytes.empty()) {
        // 2^30 fits in a 32-bit uInt, and feeding the running value back in gives the same
        // checksum as a single call over all the bytes.
        std::size_t slice = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(slice));
        bytes.remove_prefix(slice);
    }
    return static_cast<std::uint32_t>(crc);
}

// Walks the value the way encodeValue() does and stops at the first kind without an encoding. The
// depth limit is the one Reader::value() applies, 64 allowed and 65 refused, so a value nested too
// deeply to be read back is refused before it is written.
bool isStorableAt(const Value& value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    switch (value.kind()) {
    case ValueKind::Absent:
    case ValueKind::Object:
        return false;
    case ValueKind::Array:
        for (const Value& element : value.array()) {
            if (!isStorableAt(element, depth + 1))
                return false;
        }
        return true;
    case ValueKind::Dictionary:
        for (const auto& entry : value.dictionary()) {
            if (!isStorableAt(entry.second, depth + 1))
                return false;
        }
        return true;
    default:
        return true;
    }
}

}  // namespace

bool isStorable(const Value& value) { return isStorableAt(value, 0); }

std::string encodeFile(std::string_view magic, const Value& value)
{
    assert(magic.size() == 4 && "file magic is four bytes");
    assert(isStorable(value) && "encodeFile: value is not storable");
    std::string payload;
    encodeValue(payload, value);
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.append(magic);
    out.push_back(static_cast<char>(kVersion));
    putFixed(out, payload.size(), 8);
    putFixed(out, crcOf(payload), 4);
    out += payload;
    return out;
}

std::optional<Value> decodeFile(std::string_view magic, std::string_view bytes)
{
    if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != magic)
        return std::nullopt;
    // The magic is already compared, so this reader covers the 13 bytes after it: version, length
    // and checksum, in the order encodeFile() wrote them.
    Reader header(bytes.substr(4, kHeaderSize - 4));
    auto version = header.fixed(1);
    auto size = header.fixed(8);
    auto crc = header.fixed(4);
    if (!version || *version != kVersion || !size || !crc)
        return std::nullopt;
    std::string_view payload = bytes.substr(kHeaderSize);
    // The length must match exactly, so bytes added at the end fail just as a cut-off file does.
    // It is compared first, which spares the checksum pass on a mismatch.
    if (payload.size() != *size || crcOf(payload) != *crc)
        return std::nullopt;
    Reader reader(payload);
    auto value = reader.value(0);
    // The single root value must use up the payload; leftover bytes mean that encodeValue() did
    // not write it.
    if (!value || !reader.atEnd())
        return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> setAsideCorruptFile(const std::filesystem::path& file,
                                                        std::string_view tag)
{
    auto seconds = static_cast<long long>(Clock::shared()->now());
    std::string base = file.string() + ".corrupt-" + std::to_string(seconds);
    std::filesystem::path target = base;
    std::error_code ec;
    // symlink_status() does not follow links, so a dangling link counts as a taken name. A second
    // file set aside in the same second gets base-1; the numbers stop at 999.
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, ec)) && n < 1000;
         ++n)
        target = base + "-" + std::to_string(n);
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        logError(tag, "damaged file " + file.string() + " could not be set aside: " +
                          std::generic_category().message(errno));
        return std::nullopt;
    }
    logError(tag, "damaged file " + file.string() + " set aside as " + target.string() +
                      "; starting empty");
    return target;
}

}  // namespace foundation::internal
