// Value and Dictionary. Scalars live inline in the Value; strings, data, containers and object
// references live in one refcounted heap box each, shared by copies and copied on write.
// Destruction and equality walk with explicit work lists, so a Value nested 100,000 deep is
// destroyed and compared without deep recursion.
#include "platform/foundation/Value.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <new>
#include <limits>
#include <random>

namespace foundation {

namespace {

// Boxes come from 64 KiB chunks carved by a per-thread bump pointer: parsing a large answer
// makes a million of them, and malloc/free per box was most of the time. A chunk counts its
// live boxes and goes back to malloc when the last one dies, so a surviving box pins at most
// its own chunk. Boxes may die on any thread.
class BoxChunks {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    static void* allocate(std::size_t size)
    {
        size = (size + 7) & ~std::size_t{7};
        Current& c = current;
        if (c.cursor == nullptr || c.cursor + size > c.end)
            c.start();
        void* p = c.cursor;
        c.cursor += size;
        ++c.allocated;
        if (c.exited)
            c.retire();  // past this thread's exit clean-up: nothing would retire it later
        return p;
    }

    static void release(void* p) noexcept { releaseMany(p, 1); }

    // Releases `count` boxes of the chunk holding `p` with one atomic update.
    static void releaseMany(void* p, std::uint64_t count) noexcept
    {
        Header* chunk = headerOf(p);
        if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) == count)
            std::free(chunk);
    }

    // Gathers box releases while a tree is torn down: neighbours in a tree were allocated
    // together, so most releases land in the chunk of the one before.
    class Batch {
    public:
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch() { flush(); }
        void add(void* p) noexcept
        {
            Header* chunk = headerOf(p);
            if (chunk != chunk_) {
                flush();
                chunk_ = chunk;
            }
            ++count_;
        }
        void flush() noexcept
        {
            if (count_ > 0)
                releaseMany(chunk_, count_);
            chunk_ = nullptr;
            count_ = 0;
        }

    private:
        void* chunk_ = nullptr;
        std::uint64_t count_ = 0;
    };

private:
    // While a chunk is some thread's current chunk its count carries kBias, so frees cannot
    // bring it to zero; retiring it trades the bias for the number of boxes handed out.
    static constexpr std::uint64_t kBias = std::uint64_t{1} << 40;

    struct alignas(16) Header {
        std::atomic<std::uint64_t> live;
    };
    static Header* headerOf(void* p) noexcept
    {
        return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(p)
                                         & ~(std::uintptr_t{kChunkBytes} - 1));
    }

    struct Current {
        char* cursor = nullptr;
        char* end = nullptr;
        Header* chunk = nullptr;
        std::uint64_t allocated = 0;

        void retire() noexcept
        {
            if (chunk == nullptr)
                return;
            std::uint64_t delta = kBias - allocated;
            if (chunk->live.fetch_sub(delta, std::memory_order_acq_rel) == delta)
                std::free(chunk);
            chunk = nullptr;
            cursor = end = nullptr;
        }
        void start()
        {
            retire();
            touchExitGuard();
            void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
            if (memory == nullptr)
                throw std::bad_alloc();
            chunk = new (memory) Header{};
            chunk->live.store(kBias, std::memory_order_relaxed);
            cursor = static_cast<char*>(memory) + sizeof(Header);
            end = static_cast<char*>(memory) + kChunkBytes;
            allocated = 0;
        }
        bool exited = false;
    };
    // Trivially destructible so that it stays usable by destructors that run after this
    // thread's exit clean-up; the guard below retires its chunk at exit.
    static thread_local Current current;
    struct ExitGuard {
        ~ExitGuard()
        {
            current.retire();
            current.exited = true;
        }
    };
    static thread_local ExitGuard exitGuard;

public:
    static void touchExitGuard() noexcept { (void)&exitGuard; }
};

thread_local BoxChunks::Current BoxChunks::current;
thread_local BoxChunks::ExitGuard BoxChunks::exitGuard;

}  // namespace

struct Value::Storage {
    std::atomic<std::uint32_t> refs{1};
};

template <class T>
struct Value::Box final : Value::Storage {
    template <class... A>
    explicit Box(A&&... args) : v(std::forward<A>(args)...)
    {
    }
    static void* operator new(std::size_t size) { return BoxChunks::allocate(size); }
    static void operator delete(void* p) noexcept { BoxChunks::release(p); }
    T v;
};

namespace {

bool isHeapKind(ValueKind k) noexcept
{
    switch (k) {
    case ValueKind::String:
    case ValueKind::Data:
    case ValueKind::Array:
    case ValueKind::Dictionary:
    case ValueKind::Object:
        return true;
    default:
        return false;
    }
}

const std::string& emptyString() noexcept
{
    static const std::string s;
    return s;
}
const Data& emptyData() noexcept
{
    static const Data d;
    return d;
}
const Array& emptyArray() noexcept
{
    static const Array a;
    return a;
}
const Dictionary& emptyDictionary() noexcept
{
    static const Dictionary d;
    return d;
}
const std::shared_ptr<Object>& nullObject() noexcept
{
    static const std::shared_ptr<Object> o;
    return o;
}

// Saturating conversions used by every numeric accessor.
template <class I>
I saturate(double d) noexcept
{
    if (std::isnan(d))
        return 0;
    // The upper bound as a double rounds up to 2^N, so ">=" catches it.
    if (d >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    return static_cast<I>(d);
}

template <class I>
I clampWide(__int128 v) noexcept
{
    if (v > static_cast<__int128>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    if (v < static_cast<__int128>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}

std::string_view skipBlanks(std::string_view s) noexcept
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'
                            || s[i] == '\v' || s[i] == '\f'))
        ++i;
    return s.substr(i);
}

// Text to integer as the platform reads it: blanks, a sign, digits; anything else stops the scan.
__int128 parseInteger(std::string_view text) noexcept
{
    std::string_view s = skipBlanks(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    __int128 v = 0;
    constexpr __int128 kCap = static_cast<__int128>(1) << 100;  // far past any 64-bit bound
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        if (v < kCap)
            v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

double parseDouble(std::string_view text) noexcept
{
    std::string_view s = skipBlanks(text);
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves d untouched on overflow; answer the saturated value.
        bool negative = !s.empty() && s[0] == '-';
        std::string_view digits = s.substr(negative ? 1 : 0);
        bool tiny = digits.find_first_of("eE") != std::string_view::npos
            && digits.find("e-") != std::string_view::npos;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    (void)ptr;
    return ec == std::errc() ? d : 0.0;
}

// The platform's boolValue of text: true when the first significant character is Y, T or 1-9.
bool parseBool(std::string_view text) noexcept
{
    std::string_view s = skipBlanks(text);
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    while (!s.empty() && s[0] == '0')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::uint64_t hashSeed() noexcept
{
    static const std::uint64_t seed = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    return seed;
}

std::uint32_t hashKey(std::string_view key) noexcept
{
    static const std::uint64_t seed = hashSeed();
    std::uint64_t h = seed ^ (key.size() * 0x9E3779B97F4A7C15ull);
    const char* p = key.data();
    std::size_t n = key.size();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        // Fixed-size loads only: a memcpy of variable length here became a library call.
        std::uint64_t w;
        if (n >= 4) {
            std::uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            w = lo | (static_cast<std::uint64_t>(hi) << 32);
        } else {
            auto* u = reinterpret_cast<const unsigned char*>(p);
            w = u[0] | (static_cast<std::uint64_t>(u[n / 2]) << 8)
                | (static_cast<std::uint64_t>(u[n - 1]) << 16);
        }
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

// Construction ------------------------------------------------------------------------------

Value::Value() noexcept : u_(0) {}
Value::Value(std::nullptr_t) noexcept : u_(0) {}

Value Value::null()
{
    Value v;
    v.kind_ = ValueKind::Null;
    return v;
}

Value::Value(bool v) : kind_(ValueKind::Bool), u_(0) { b_ = v; }
Value::Value(int v) : kind_(ValueKind::Int32), i_(v) {}
Value::Value(unsigned v) : kind_(ValueKind::UInt32), u_(v) {}
Value::Value(long v) : kind_(ValueKind::Int64), i_(v) {}
Value::Value(unsigned long v) : kind_(ValueKind::UInt64), u_(v) {}
Value::Value(long long v) : kind_(ValueKind::Int64), i_(v) {}
Value::Value(unsigned long long v) : kind_(ValueKind::UInt64), u_(v) {}
Value::Value(float v) : kind_(ValueKind::Float), d_(v) {}
Value::Value(double v) : kind_(ValueKind::Double), d_(v) {}

Value::Value(const char* v) : u_(0)
{
    if (v != nullptr) {
        kind_ = ValueKind::String;
        p_ = new Box<std::string>(v);
    }
}
Value::Value(std::string v) : kind_(ValueKind::String), p_(new Box<std::string>(std::move(v))) {}
Value::Value(std::string_view v) : kind_(ValueKind::String), p_(new Box<std::string>(v)) {}
Value::Value(Data v) : kind_(ValueKind::Data), p_(new Box<Data>(std::move(v))) {}
Value::Value(Date v) : kind_(ValueKind::Date), d_(v.secondsSince1970) {}
Value::Value(Array v) : kind_(ValueKind::Array), p_(new Box<Array>(std::move(v))) {}
Value::Value(Dictionary v) : kind_(ValueKind::Dictionary), p_(new Box<Dictionary>(std::move(v)))
{
}
Value::Value(std::shared_ptr<Object> v) : u_(0)
{
    if (v) {
        kind_ = ValueKind::Object;
        p_ = new Box<std::shared_ptr<Object>>(std::move(v));
    }
}

Value::Value(const Value& o) : kind_(o.kind_), u_(o.u_)
{
    if (isHeapKind(kind_))
        p_->refs.fetch_add(1, std::memory_order_relaxed);
}

Value::Value(Value&& o) noexcept : kind_(o.kind_), u_(o.u_)
{
    o.kind_ = ValueKind::Absent;
    o.u_ = 0;
}

Value& Value::operator=(const Value& o)
{
    if (this == &o)
        return *this;
    if (isHeapKind(o.kind_))
        o.p_->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    kind_ = o.kind_;
    u_ = o.u_;
    return *this;
}

Value& Value::operator=(Value&& o) noexcept
{
    if (this == &o)
        return *this;
    release();
    kind_ = o.kind_;
    u_ = o.u_;
    o.kind_ = ValueKind::Absent;
    o.u_ = 0;
    return *this;
}

Value::~Value() { release(); }

// Destruction -------------------------------------------------------------------------------

void Value::release() noexcept
{
    if (!isHeapKind(kind_))
        return;
    Storage* s = p_;
    ValueKind k = kind_;
    kind_ = ValueKind::Absent;
    u_ = 0;
    // A count of 1 is our own reference: nobody else can add one, so skip the atomic update.
    if (s->refs.load(std::memory_order_acquire) != 1
        && s->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;

    switch (k) {
    case ValueKind::String:
        delete static_cast<Box<std::string>*>(s);
        return;
    case ValueKind::Data:
        delete static_cast<Box<Data>*>(s);
        return;
    case ValueKind::Object:
        delete static_cast<Box<std::shared_ptr<Object>>*>(s);
        return;
    default:
        break;
    }

    // A container: detach children whose last reference this is and delete them from this loop
    // rather than from their parent's destructor, so depth costs heap instead of stack. Texts
    // and data are destroyed on the spot, their memory released in per-chunk batches.
    std::vector<std::pair<ValueKind, Storage*>> work;
    work.emplace_back(k, s);
    BoxChunks::Batch batch;
    auto detach = [&work, &batch](Value& child) {
        ValueKind kind = child.kind_;
        if (kind != ValueKind::Array && kind != ValueKind::Dictionary
            && kind != ValueKind::String && kind != ValueKind::Data)
            return;  // scalars need nothing; objects run their own destructors
        Storage* box = child.p_;
        child.kind_ = ValueKind::Absent;
        child.u_ = 0;
        if (box->refs.load(std::memory_order_acquire) != 1
            && box->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (kind == ValueKind::String) {
            static_cast<Box<std::string>*>(box)->~Box();
            batch.add(box);
        } else if (kind == ValueKind::Data) {
            static_cast<Box<Data>*>(box)->~Box();
            batch.add(box);
        } else {
            work.emplace_back(kind, box);
        }
    };
    // Children's boxes are scattered and usually out of cache by now: prefetching a few
    // entries ahead hides much of that latency.
    constexpr std::size_t kAhead = 16;
    auto prefetch = [](const Value& v) {
        if (isHeapKind(v.kind_))
            __builtin_prefetch(v.p_, 1);
    };
    while (!work.empty()) {
        auto [kind, box] = work.back();
        work.pop_back();
        if (kind == ValueKind::Array) {
            auto* a = static_cast<Box<Array>*>(box);
            Array& items = a->v;
            for (std::size_t i = 0; i < std::min(kAhead, items.size()); ++i)
                prefetch(items[i]);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i + kAhead < items.size())
                    prefetch(items[i + kAhead]);
                detach(items[i]);
            }
            a->~Box();
        } else {
            auto* d = static_cast<Box<Dictionary>*>(box);
            auto& entries = d->v.entries_;
            for (std::size_t i = 0; i < std::min(kAhead, entries.size()); ++i)
                prefetch(entries[i].second);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i + kAhead < entries.size())
                    prefetch(entries[i + kAhead].second);
                detach(entries[i].second);
            }
            d->~Box();
        }
        batch.add(box);
    }
}

// Kind and scalars --------------------------------------------------------------------------

ValueKind Value::kind() const noexcept { return kind_; }

bool Value::isNumber() const noexcept
{
    return kind_ >= ValueKind::Bool && kind_ <= ValueKind::Double;
}

bool Value::isIntegral() const noexcept
{
    return kind_ >= ValueKind::Bool && kind_ <= ValueKind::UInt64;
}

bool Value::boolValue() const noexcept
{
    switch (kind_) {
    case ValueKind::Bool:
        return b_;
    case ValueKind::Int32:
    case ValueKind::Int64:
        return i_ != 0;
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        return u_ != 0;
    case ValueKind::Float:
    case ValueKind::Double:
        return d_ != 0;
    case ValueKind::String:
        return parseBool(string());
    default:
        return false;
    }
}

namespace {

template <class I>
I integerOf(const Value& v) noexcept
{
    switch (v.kind()) {
    case ValueKind::Bool:
        return v.boolValue() ? 1 : 0;
    case ValueKind::Float:
    case ValueKind::Double:
        return saturate<I>(v.doubleValue());
    case ValueKind::String:
        return clampWide<I>(parseInteger(v.string()));
    default:
        break;
    }
    if (v.kind() == ValueKind::Int32 || v.kind() == ValueKind::Int64)
        return clampWide<I>(v.longLongValue());
    if (v.kind() == ValueKind::UInt32 || v.kind() == ValueKind::UInt64)
        return clampWide<I>(static_cast<__int128>(v.unsignedLongLongValue()));
    return 0;
}

}  // namespace

std::int32_t Value::intValue() const noexcept { return integerOf<std::int32_t>(*this); }

std::int64_t Value::longLongValue() const noexcept
{
    if (kind_ == ValueKind::Int32 || kind_ == ValueKind::Int64)
        return i_;
    return integerOf<std::int64_t>(*this);
}

std::uint64_t Value::unsignedLongLongValue() const noexcept
{
    if (kind_ == ValueKind::UInt32 || kind_ == ValueKind::UInt64)
        return u_;
    return integerOf<std::uint64_t>(*this);
}

double Value::doubleValue() const noexcept
{
    switch (kind_) {
    case ValueKind::Bool:
        return b_ ? 1.0 : 0.0;
    case ValueKind::Int32:
    case ValueKind::Int64:
        return static_cast<double>(i_);
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        return static_cast<double>(u_);
    case ValueKind::Float:
    case ValueKind::Double:
        return d_;
    case ValueKind::String:
        return parseDouble(string());
    default:
        return 0;
    }
}

float Value::floatValue() const noexcept { return static_cast<float>(doubleValue()); }

// Strings, data, dates ----------------------------------------------------------------------

const std::string& Value::string() const noexcept
{
    return kind_ == ValueKind::String ? static_cast<Box<std::string>*>(p_)->v : emptyString();
}

std::size_t Value::length() const noexcept
{
    return kind_ == ValueKind::String ? utf16Length(string()) : 0;
}

const Data& Value::data() const noexcept
{
    return kind_ == ValueKind::Data ? static_cast<Box<Data>*>(p_)->v : emptyData();
}

Date Value::date() const noexcept
{
    return kind_ == ValueKind::Date ? Date{d_} : Date{};
}

// Containers --------------------------------------------------------------------------------

const Array& Value::array() const noexcept
{
    return kind_ == ValueKind::Array ? static_cast<Box<Array>*>(p_)->v : emptyArray();
}

const Dictionary& Value::dictionary() const noexcept
{
    return kind_ == ValueKind::Dictionary ? static_cast<Box<Dictionary>*>(p_)->v
                                          : emptyDictionary();
}

Array& Value::mutableArray()
{
    if (kind_ != ValueKind::Array) {
        release();
        p_ = new Box<Array>();
        kind_ = ValueKind::Array;
    } else if (p_->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = new Box<Array>(static_cast<Box<Array>*>(p_)->v);
        release();
        p_ = copy;
        kind_ = ValueKind::Array;
    }
    return static_cast<Box<Array>*>(p_)->v;
}

Dictionary& Value::mutableDictionary()
{
    if (kind_ != ValueKind::Dictionary) {
        release();
        p_ = new Box<Dictionary>();
        kind_ = ValueKind::Dictionary;
    } else if (p_->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = new Box<Dictionary>(static_cast<Box<Dictionary>*>(p_)->v);
        release();
        p_ = copy;
        kind_ = ValueKind::Dictionary;
    }
    return static_cast<Box<Dictionary>*>(p_)->v;
}

const std::shared_ptr<Object>& Value::object() const noexcept
{
    return kind_ == ValueKind::Object ? static_cast<Box<std::shared_ptr<Object>>*>(p_)->v
                                      : nullObject();
}

const Value& Value::operator[](std::string_view key) const noexcept
{
    return kind_ == ValueKind::Dictionary ? dictionary().get(key) : absent();
}

const Value& Value::operator[](std::size_t index) const noexcept
{
    if (kind_ != ValueKind::Array)
        return absent();
    const Array& a = array();
    return index < a.size() ? a[index] : absent();
}

std::size_t Value::count() const noexcept
{
    if (kind_ == ValueKind::Array)
        return array().size();
    if (kind_ == ValueKind::Dictionary)
        return dictionary().size();
    return 0;
}

const Value& Value::absent() noexcept
{
    static const Value v;
    return v;
}

// Equality ----------------------------------------------------------------------------------

namespace {

__int128 wideInteger(const Value& v) noexcept
{
    if (v.kind() == ValueKind::UInt32 || v.kind() == ValueKind::UInt64)
        return static_cast<__int128>(v.unsignedLongLongValue());
    return v.longLongValue();
}

bool numbersEqual(const Value& a, const Value& b) noexcept
{
    if (a.isIntegral() && b.isIntegral())
        return wideInteger(a) == wideInteger(b);
    if (!a.isIntegral() && !b.isIntegral()) {
        double x = a.doubleValue(), y = b.doubleValue();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    const Value& integral = a.isIntegral() ? a : b;
    double d = a.isIntegral() ? b.doubleValue() : a.doubleValue();
    // Compare exactly: a double equals an integer only if it is that whole number.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 0x1p100)
        return false;
    return static_cast<__int128>(d) == wideInteger(integral);
}

// Compares pairs from a work list, so depth costs heap, not stack.
bool equalPairs(std::vector<std::pair<const Value*, const Value*>>& work) noexcept
{
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->isNumber() || b->isNumber()) {
            if (!a->isNumber() || !b->isNumber() || !numbersEqual(*a, *b))
                return false;
            continue;
        }
        if (a->kind() != b->kind())
            return false;
        switch (a->kind()) {
        case ValueKind::Absent:
        case ValueKind::Null:
            break;
        case ValueKind::String:
            if (a->string() != b->string())
                return false;
            break;
        case ValueKind::Data:
            if (a->data() != b->data())
                return false;
            break;
        case ValueKind::Date:
            if (a->date() != b->date())
                return false;
            break;
        case ValueKind::Array: {
            const Array& x = a->array();
            const Array& y = b->array();
            if (&x == &y)
                break;
            if (x.size() != y.size())
                return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                work.emplace_back(&x[i], &y[i]);
            break;
        }
        case ValueKind::Dictionary: {
            const Dictionary& x = a->dictionary();
            const Dictionary& y = b->dictionary();
            if (&x == &y)
                break;
            if (x.size() != y.size())
                return false;
            for (const auto& [key, value] : x) {
                const Value* other = y.find(key);
                if (other == nullptr)
                    return false;
                work.emplace_back(&value, other);
            }
            break;
        }
        case ValueKind::Object: {
            const auto& x = a->object();
            const auto& y = b->object();
            if (x != y && !x->isEqual(*y))
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) noexcept
{
    std::vector<std::pair<const Value*, const Value*>> work;
    work.emplace_back(&a, &b);
    return equalPairs(work);
}

// Description -------------------------------------------------------------------------------

namespace {

constexpr int kMaxDescriptionDepth = 128;

void appendNumber(std::string& out, const Value& v)
{
    char buf[64];
    std::to_chars_result r{};
    switch (v.kind()) {
    case ValueKind::Bool:
        out += v.boolValue() ? '1' : '0';
        return;
    case ValueKind::Int32:
    case ValueKind::Int64:
        r = std::to_chars(buf, buf + sizeof buf, v.longLongValue());
        break;
    case ValueKind::UInt32:
    case ValueKind::UInt64:
        r = std::to_chars(buf, buf + sizeof buf, v.unsignedLongLongValue());
        break;
    case ValueKind::Float:
        r = std::to_chars(buf, buf + sizeof buf, v.floatValue());
        break;
    default:
        r = std::to_chars(buf, buf + sizeof buf, v.doubleValue());
        break;
    }
    out.append(buf, r.ptr);
}

// Container members print bare when they are plain words, quoted otherwise.
void appendQuotedIfNeeded(std::string& out, std::string_view s)
{
    bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    });
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

void describe(std::string& out, const Value& v, int depth, bool nested)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (v.kind()) {
    case ValueKind::Absent:
        out += "(null)";
        return;
    case ValueKind::Null:
        out += "<null>";
        return;
    case ValueKind::String:
        if (nested)
            appendQuotedIfNeeded(out, v.string());
        else
            out += v.string();
        return;
    case ValueKind::Data: {
        const Data& d = v.data();
        out += "{length = " + std::to_string(d.size()) + ", bytes = 0x";
        for (std::uint8_t byte : d) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        out += '}';
        return;
    }
    case ValueKind::Date: {
        double s = std::floor(v.date().secondsSince1970);
        std::time_t t = std::fabs(s) < 1e15 ? static_cast<std::time_t>(s) : 0;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
        out += buf;
        return;
    }
    case ValueKind::Object: {
        std::string name = v.object()->className();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(v.object().get()));
        out += '<' + (name.empty() ? std::string("Object") : name) + ": " + buf + '>';
        return;
    }
    case ValueKind::Array:
    case ValueKind::Dictionary: {
        bool isArray = v.isArray();
        if (depth >= kMaxDescriptionDepth) {
            out += isArray ? "(...)" : "{...}";
            return;
        }
        std::string indent(static_cast<std::size_t>(depth + 1) * 4, ' ');
        out += isArray ? "(\n" : "{\n";
        if (isArray) {
            const Array& a = v.array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += indent;
                describe(out, a[i], depth + 1, true);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
        } else {
            for (const auto& [key, value] : v.dictionary()) {
                out += indent;
                appendQuotedIfNeeded(out, key);
                out += " = ";
                describe(out, value, depth + 1, true);
                out += ";\n";
            }
        }
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        out += isArray ? ')' : '}';
        return;
    }
    default:
        appendNumber(out, v);
        return;
    }
}

}  // namespace

std::string Value::description() const
{
    std::string out;
    describe(out, *this, 0, false);
    return out;
}

// Dictionary --------------------------------------------------------------------------------

Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    reserve(entries.size());
    for (const Entry& e : entries)
        set(e.first, e.second);
}

std::ptrdiff_t Dictionary::indexOf(std::string_view key, std::uint32_t hash) const noexcept
{
    if (table_.empty()) {
        const std::uint32_t* h = hashes_.data();
        for (std::size_t i = 0, n = hashes_.size(); i < n; ++i) {
            if (h[i] == hash && entries_[i].first == key)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        std::uint32_t stored = table_[slot];
        if (stored == 0)
            return -1;
        std::size_t i = stored - 1;
        if (hashes_[i] == hash && entries_[i].first == key)
            return static_cast<std::ptrdiff_t>(i);
    }
}

void Dictionary::insertIntoIndex(std::uint32_t hash, std::uint32_t position)
{
    std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot] != 0)
        slot = (slot + 1) & mask;
    table_[slot] = position + 1;
}

void Dictionary::rebuildIndex()
{
    table_.clear();
    if (entries_.size() < kIndexThreshold)
        return;
    std::size_t capacity = 16;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    table_.assign(capacity, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        insertIntoIndex(hashes_[i], static_cast<std::uint32_t>(i));
}

const Value& Dictionary::get(std::string_view key) const noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? Value::absent() : entries_[static_cast<std::size_t>(i)].second;
}

bool Dictionary::contains(std::string_view key) const noexcept
{
    return indexOf(key, hashKey(key)) >= 0;
}

Value* Dictionary::find(std::string_view key) noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

const Value* Dictionary::find(std::string_view key) const noexcept
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

void Dictionary::set(std::string key, Value value)
{
    if (value.isAbsent()) {
        remove(key);
        return;
    }
    std::uint32_t hash = hashKey(key);
    std::ptrdiff_t i = indexOf(key, hash);
    if (i >= 0) {
        entries_[static_cast<std::size_t>(i)].second = std::move(value);
        return;
    }
    assert(entries_.size() < std::numeric_limits<std::uint32_t>::max() - 1
           && "dictionary positions are 32-bit");
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    if (entries_.size() < kIndexThreshold)
        return;
    if (entries_.size() * 2 > table_.size())
        rebuildIndex();
    else
        insertIntoIndex(hash, static_cast<std::uint32_t>(entries_.size() - 1));
}

void Dictionary::appendUnchecked(std::string key, Value value)
{
    hashes_.push_back(hashKey(key));
    entries_.emplace_back(std::move(key), std::move(value));
}

void Dictionary::finishBulk()
{
    bool repeated = false;
    const std::size_t n = hashes_.size();
    if (n <= kIndexThreshold) {
        // A 256-bit filter over the hashes' top bytes: only a key whose bit is already set is
        // compared with the keys before it.
        const std::uint32_t* h = hashes_.data();
        std::uint64_t seen[4] = {};
        for (std::size_t i = 0; i < n && !repeated; ++i) {
            std::uint32_t top = h[i] >> 24;
            std::uint64_t bit = std::uint64_t{1} << (top & 63);
            if (seen[top >> 6] & bit) {
                for (std::size_t j = 0; j < i && !repeated; ++j)
                    repeated = h[j] == h[i] && entries_[i].first == entries_[j].first;
            }
            seen[top >> 6] |= bit;
        }
    } else {
        rebuildIndex();
        for (std::size_t i = 0; i < n && !repeated; ++i)
            repeated = indexOf(entries_[i].first, hashes_[i]) != static_cast<std::ptrdiff_t>(i);
    }
    if (repeated) {
        // Rare: replay through set() for the usual first-place, last-value rule.
        std::vector<Entry> entries = std::move(entries_);
        clear();
        for (Entry& e : entries) {
            if (!e.second.isAbsent())
                set(std::move(e.first), std::move(e.second));
        }
        return;
    }
    if (n >= kIndexThreshold && table_.empty())
        rebuildIndex();
}

void Dictionary::remove(std::string_view key)
{
    std::ptrdiff_t i = indexOf(key, hashKey(key));
    if (i < 0)
        return;
    entries_.erase(entries_.begin() + i);
    hashes_.erase(hashes_.begin() + i);
    rebuildIndex();
}

void Dictionary::clear()
{
    entries_.clear();
    hashes_.clear();
    table_.clear();
}

std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

bool operator==(const Dictionary& a, const Dictionary& b) noexcept
{
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    std::vector<std::pair<const Value*, const Value*>> work;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (other == nullptr)
            return false;
        work.emplace_back(&value, other);
    }
    return equalPairs(work);
}

}  // namespace foundation
