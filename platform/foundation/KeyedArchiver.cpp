// Encoder and decoder of the archive format described in KeyedArchiver.h. Both recurse at
// most KeyedArchiver::kMaxDepth deep; the decoder checks every length and count against the
// bytes left before it allocates, so garbage cannot make it reserve more than the input size.
#include "platform/foundation/KeyedArchiver.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace foundation {

namespace {

constexpr std::uint8_t kMagic[4] = { 'O', 'B', 'K', 'A' };
constexpr std::size_t kHeaderBytes = 5;
constexpr std::size_t kChecksumBytes = 4;
// Prefix of every property's key in an object's entries.
constexpr std::string_view kArchivePrefix = "_";

enum Tag : std::uint8_t {
    kAbsent = 0,
    kNull = 1,
    kFalse = 2,
    kTrue = 3,
    kInt32 = 4,
    kUInt32 = 5,
    kInt64 = 6,
    kUInt64 = 7,
    kFloat = 8,
    kDouble = 9,
    kString = 10,
    kData = 11,
    kDate = 12,
    kArray = 13,
    kDictionary = 14,
    kObject = 15,
};

std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt: feed large inputs in pieces.
    while (size > 0) {
        auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, piece);
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// Writes into `out` through a size of its own: the vector is kept a little longer than the
// bytes written, so appending a tag or a key is a bounds check and a copy, not a vector insert.
// Capacity grows geometrically, but only a step ahead of the writing is zero-filled, so a large
// archive does not touch the unused half of its last allocation.
class Encoder {
public:
    explicit Encoder(Data& out)
        : out_(out)
        , size_(out.size())
    {
        extend(0);
    }
    // Trims the buffer to the bytes written.
    ~Encoder() { out_.resize(size_); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool value(const Value& v, std::size_t depth);
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kMinStep = 512;
    static constexpr std::size_t kMaxStep = 64 * 1024;

    std::uint8_t* room(std::size_t n)
    {
        if (out_.size() - size_ < n)
            extend(n);
        std::uint8_t* at = out_.data() + size_;
        size_ += n;
        return at;
    }
    // Out of line so that room() stays small enough to inline into every write.
    [[gnu::noinline]] void extend(std::size_t n)
    {
        std::size_t step = std::clamp(size_ / 4, kMinStep, kMaxStep);
        std::size_t want = size_ + std::max(n, step);
        if (want > out_.capacity())
            out_.reserve(std::max(out_.capacity() * 2, want));
        out_.resize(want);
    }
    void byte(std::uint8_t b) { *room(1) = b; }
    template <class T> void fixed(T v)
    {
        std::memcpy(room(sizeof(T)), &v, sizeof(T));  // the build targets little-endian only
    }
    void varint(std::uint64_t v)
    {
        std::uint8_t* at = room(varintLength(v));
        while (v >= 0x80) {
            *at++ = static_cast<std::uint8_t>(v | 0x80);
            v >>= 7;
        }
        *at = static_cast<std::uint8_t>(v);
    }
    static std::size_t varintLength(std::uint64_t v)
    {
        std::size_t n = 1;
        for (; v >= 0x80; v >>= 7)
            ++n;
        return n;
    }
    void raw(const void* p, std::size_t n)
    {
        if (n > 0)
            std::memcpy(room(n), p, n);
    }
    void bytes(const void* p, std::size_t n)
    {
        varint(n);
        raw(p, n);
    }
    bool entries(const Dictionary& d, std::size_t depth);
    bool object(const Object& object, std::size_t depth);

    Data& out_;
    std::size_t size_;
    std::string error_;
};

bool Encoder::entries(const Dictionary& d, std::size_t depth)
{
    varint(d.size());
    for (const auto& [key, item] : d) {
        bytes(key.data(), key.size());
        if (!value(item, depth + 1))
            return false;
    }
    return true;
}

// The object's archive dictionary written straight from its properties, without building it:
// the same entries in the same order, absent values left out.
bool Encoder::object(const Object& object, std::size_t depth)
{
    std::shared_ptr<const ClassInfo> info = ModelRegistry::shared().classOf(object);
    if (!info) {
        error_ = "cannot archive an object of an unregistered class";
        return false;
    }
    byte(kObject);
    bytes(info->name().data(), info->name().size());

    // The count comes first but is known only at the end: room for the largest possible
    // count now, closed up afterwards if the real one is shorter.
    const std::vector<PropertyInfo>& properties = info->properties();
    const std::size_t countAt = size_;
    const std::size_t countRoom = varintLength(properties.size());
    room(countRoom);
    std::size_t count = 0;
    for (const PropertyInfo& p : properties) {
        Value item = p.get(object);
        if (item.isAbsent())
            continue;
        varint(kArchivePrefix.size() + p.name.size());
        raw(kArchivePrefix.data(), kArchivePrefix.size());
        raw(p.name.data(), p.name.size());
        if (!value(item, depth + 1))
            return false;
        ++count;
    }

    const std::size_t countLength = varintLength(count);
    std::uint8_t* at = out_.data() + countAt;
    if (countLength < countRoom) {
        std::memmove(at + countLength, at + countRoom, size_ - countAt - countRoom);
        size_ -= countRoom - countLength;
    }
    std::uint64_t v = count;
    for (; v >= 0x80; v >>= 7)
        *at++ = static_cast<std::uint8_t>(v | 0x80);
    *at = static_cast<std::uint8_t>(v);
    return true;
}

bool Encoder::value(const Value& v, std::size_t depth)
{
    switch (v.kind()) {
    case ValueKind::Absent:
        byte(kAbsent);
        return true;
    case ValueKind::Null:
        byte(kNull);
        return true;
    case ValueKind::Bool:
        byte(v.boolValue() ? kTrue : kFalse);
        return true;
    case ValueKind::Int32:
        byte(kInt32);
        fixed(v.intValue());
        return true;
    case ValueKind::UInt32:
        byte(kUInt32);
        fixed(static_cast<std::uint32_t>(v.unsignedLongLongValue()));
        return true;
    case ValueKind::Int64:
        byte(kInt64);
        fixed(v.longLongValue());
        return true;
    case ValueKind::UInt64:
        byte(kUInt64);
        fixed(v.unsignedLongLongValue());
        return true;
    case ValueKind::Float:
        byte(kFloat);
        fixed(v.floatValue());
        return true;
    case ValueKind::Double:
        byte(kDouble);
        fixed(v.doubleValue());
        return true;
    case ValueKind::String:
        byte(kString);
        bytes(v.string().data(), v.string().size());
        return true;
    case ValueKind::Data:
        byte(kData);
        bytes(v.data().data(), v.data().size());
        return true;
    case ValueKind::Date:
        byte(kDate);
        fixed(v.date().secondsSince1970);
        return true;
    default:
        break;
    }
    if (depth >= KeyedArchiver::kMaxDepth) {
        error_ = "nesting deeper than the archive limit (or a reference cycle)";
        return false;
    }
    if (v.isArray()) {
        byte(kArray);
        varint(v.array().size());
        for (const Value& item : v.array()) {
            if (!value(item, depth + 1))
                return false;
        }
        return true;
    }
    if (v.isDictionary()) {
        byte(kDictionary);
        return entries(v.dictionary(), depth);
    }
    return object(*v.object(), depth);
}

class Decoder {
public:
    Decoder(const std::uint8_t* p, std::size_t n)
        : p_(p)
        , end_(p + n)
    {
    }

    std::optional<Value> value(std::size_t depth);
    bool atEnd() const { return p_ == end_; }
    const std::string& error() const { return error_; }

private:
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool fail(const char* why)
    {
        if (error_.empty())
            error_ = why;
        return false;
    }
    template <class T> bool fixed(T& v)
    {
        if (left() < sizeof(T))
            return fail("archive truncated");
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return true;
    }
    bool varint(std::uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_)
                return fail("archive truncated");
            std::uint8_t b = *p_++;
            if (shift == 63 && b > 1)
                return fail("archive length out of range");
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return fail("archive length out of range");
    }
    // A length or count no larger than the bytes left (each element takes at least one).
    bool size(std::size_t& n)
    {
        std::uint64_t v;
        if (!varint(v))
            return false;
        if (v > left())
            return fail("archive truncated");
        n = static_cast<std::size_t>(v);
        return true;
    }
    // A length-prefixed text, viewed in place.
    bool text(std::string_view& s)
    {
        std::size_t n;
        if (!size(n))
            return false;
        s = std::string_view(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    bool text(std::string& s)
    {
        std::string_view view;
        if (!text(view))
            return false;
        s.assign(view);
        return true;
    }
    bool entries(Dictionary& d, std::size_t depth);
    std::optional<Value> object(std::size_t depth);

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::string error_;
};

bool Decoder::entries(Dictionary& d, std::size_t depth)
{
    std::size_t count;
    if (!size(count))
        return false;
    std::vector<Dictionary::Entry> read;
    read.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string key;
        if (!text(key))
            return false;
        std::optional<Value> item = value(depth + 1);
        if (!item)
            return false;
        read.emplace_back(std::move(key), std::move(*item));
    }
    d = Dictionary::fromEntries(std::move(read));
    return true;
}

std::optional<Value> Decoder::value(std::size_t depth)
{
    std::uint8_t tag;
    if (!fixed(tag))
        return std::nullopt;
    switch (tag) {
    case kAbsent:
        return Value();
    case kNull:
        return Value::null();
    case kFalse:
        return Value(false);
    case kTrue:
        return Value(true);
    case kInt32: {
        std::int32_t v;
        return fixed(v) ? std::optional<Value>(Value(v)) : std::nullopt;
    }
    case kUInt32: {
        std::uint32_t v;
        return fixed(v) ? std::optional<Value>(Value(v)) : std::nullopt;
    }
    case kInt64: {
        std::int64_t v;
        return fixed(v) ? std::optional<Value>(Value(static_cast<long long>(v))) : std::nullopt;
    }
    case kUInt64: {
        std::uint64_t v;
        return fixed(v) ? std::optional<Value>(Value(static_cast<unsigned long long>(v)))
                        : std::nullopt;
    }
    case kFloat: {
        float v;
        return fixed(v) ? std::optional<Value>(Value(v)) : std::nullopt;
    }
    case kDouble: {
        double v;
        return fixed(v) ? std::optional<Value>(Value(v)) : std::nullopt;
    }
    case kDate: {
        double v;
        return fixed(v) ? std::optional<Value>(Value(Date { v })) : std::nullopt;
    }
    case kString: {
        std::string_view s;
        return text(s) ? std::optional<Value>(Value(s)) : std::nullopt;
    }
    case kData: {
        std::size_t n;
        if (!size(n))
            return std::nullopt;
        Data d(p_, p_ + n);
        p_ += n;
        return Value(std::move(d));
    }
    default:
        break;
    }
    if (tag > kObject) {
        fail("unknown kind in archive");
        return std::nullopt;
    }
    if (depth >= KeyedArchiver::kMaxDepth) {
        fail("archive nested too deep");
        return std::nullopt;
    }
    if (tag == kArray) {
        std::size_t count;
        if (!size(count))
            return std::nullopt;
        Array a;
        a.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<Value> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    if (tag == kDictionary) {
        Dictionary d;
        if (!entries(d, depth))
            return std::nullopt;
        return Value(std::move(d));
    }
    return object(depth);
}

// The property a key of an object's entries names, or nullptr. Entries come in property
// order, minus the absent ones, so the few properties after the last match are tried before
// the class's index.
const PropertyInfo* propertyForKey(const ClassInfo& info, std::string_view key, std::size_t& next)
{
    constexpr std::size_t kLookAhead = 8;
    if (key.size() <= kArchivePrefix.size() || !key.starts_with(kArchivePrefix))
        return nullptr;
    key.remove_prefix(kArchivePrefix.size());
    const std::vector<PropertyInfo>& properties = info.properties();
    for (std::size_t i = next, end = std::min(next + kLookAhead, properties.size()); i < end; ++i) {
        if (properties[i].name == key) {
            next = i + 1;
            return &properties[i];
        }
    }
    const PropertyInfo* p = info.property(key);
    if (p != nullptr)
        next = static_cast<std::size_t>(p - properties.data()) + 1;
    return p;
}

// An object's entries are applied as they are read, with no dictionary in between. That
// gives what applying the decoded dictionary would: absent values set nothing, and of a
// repeated key the last value stays.
std::optional<Value> Decoder::object(std::size_t depth)
{
    std::string_view className;
    if (!text(className))
        return std::nullopt;
    std::shared_ptr<const ClassInfo> info = ModelRegistry::shared().classNamed(className);
    std::shared_ptr<Object> object = info ? info->create() : nullptr;
    std::size_t count;
    if (!size(count))
        return std::nullopt;
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view key;
        if (!text(key))
            return std::nullopt;
        std::optional<Value> item = value(depth + 1);
        if (!item)
            return std::nullopt;
        if (!object || item->isAbsent())
            continue;
        if (const PropertyInfo* p = propertyForKey(*info, key, next))
            p->set(*object, *item);
    }
    // Checked after the entries, so a malformed body reports what is wrong with it first.
    if (!object) {
        error_ = "archive names an unknown class: " + std::string(className);
        return std::nullopt;
    }
    return Value(std::move(object));
}

void setError(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
}

}  // namespace

std::optional<Data> KeyedArchiver::archivedData(const Value& root, std::string* error)
{
    Data out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    {
        Encoder encoder(out);
        if (!encoder.value(root, 0)) {
            setError(error, encoder.error());
            return std::nullopt;
        }
    }
    std::uint32_t crc = crc32Of(out.data(), out.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return out;
}

std::optional<Value> KeyedArchiver::unarchive(
    std::span<const std::uint8_t> archive, std::string* error)
{
    if (archive.size() < kHeaderBytes + 1 + kChecksumBytes
        || std::memcmp(archive.data(), kMagic, 4) != 0) {
        setError(error, "not an archive");
        return std::nullopt;
    }
    if (archive[4] != kVersion) {
        setError(error,
            archive[4] > kVersion ? "archive from a newer version" : "unknown archive version");
        return std::nullopt;
    }
    std::size_t body = archive.size() - kChecksumBytes;
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(archive[body + i]) << (8 * i);
    if (crc32Of(archive.data(), body) != stored) {
        setError(error, "archive checksum mismatch");
        return std::nullopt;
    }
    Decoder decoder(archive.data() + kHeaderBytes, body - kHeaderBytes);
    std::optional<Value> root = decoder.value(0);
    if (!root) {
        setError(error, decoder.error());
        return std::nullopt;
    }
    if (!decoder.atEnd()) {
        setError(error, "trailing bytes after the archived value");
        return std::nullopt;
    }
    return root;
}

}  // namespace foundation
