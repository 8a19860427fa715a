// Value: scalars live inline; strings, data, containers and object references live in one
// refcounted box each, shared by copies and copied on write. Boxes come from per-thread chunks
// (a large server answer makes a million of them). Destruction and equality walk explicit work
// lists, so a Value nested 100,000 deep is destroyed and compared without deep recursion.
// Dictionary is in internal/ValueDictionary.cpp, description() in internal/ValueDescription.cpp.
#include "platform/foundation/Value.h"

#include "platform/foundation/TextUnits.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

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
        size = (size + 7) & ~std::size_t { 7 };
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
            recycle(chunk);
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
    static constexpr std::uint64_t kBias = std::uint64_t { 1 } << 40;

    struct alignas(16) Header {
        std::atomic<std::uint64_t> live;
    };
    static Header* headerOf(void* p) noexcept
    {
        return reinterpret_cast<Header*>(
            reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t { kChunkBytes } - 1));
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
                recycle(chunk);
            chunk = nullptr;
            cursor = end = nullptr;
        }
        void start()
        {
            retire();
            touchExitGuard();
            void* memory = spare;
            spare = nullptr;
            if (memory == nullptr)
                memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
            if (memory == nullptr)
                throw std::bad_alloc();
            chunk = new (memory) Header {};
            chunk->live.store(kBias, std::memory_order_relaxed);
            cursor = static_cast<char*>(memory) + sizeof(Header);
            end = static_cast<char*>(memory) + kChunkBytes;
            allocated = 0;
        }
        bool exited = false;
        // One emptied chunk kept for the next start: an aligned chunk is mapped and unmapped
        // by malloc each time, and a page's answer fills and empties a few per request.
        Header* spare = nullptr;
    };
    static void recycle(Header* chunk) noexcept
    {
        Current& c = current;
        if (c.spare == nullptr && !c.exited) {
            touchExitGuard();  // which frees the spare when the thread ends
            c.spare = chunk;
        } else {
            std::free(chunk);
        }
    }
    // Trivially destructible so that it stays usable by destructors that run after this
    // thread's exit clean-up; the guard below retires its chunk at exit.
    static thread_local Current current;
    struct ExitGuard {
        ~ExitGuard()
        {
            current.retire();
            current.exited = true;
            std::free(current.spare);
            current.spare = nullptr;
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
    std::atomic<std::uint32_t> refs { 1 };
};

template <class T> struct Value::Box final : Value::Storage {
    template <class... A>
    explicit Box(A&&... args)
        : v(std::forward<A>(args)...)
    {
    }
    static void* operator new(std::size_t size) { return BoxChunks::allocate(size); }
    static void operator delete(void* p) noexcept { BoxChunks::release(p); }
    T v;
};

namespace {

// ~Value() in the header calls release() only from String on.
static_assert(ValueKind::Data > ValueKind::String && ValueKind::Array > ValueKind::String
        && ValueKind::Dictionary > ValueKind::String && ValueKind::Object > ValueKind::String,
    "every kind with heap storage must come after String");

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
template <class I> I saturate(double d) noexcept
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

template <class I> I clampWide(__int128 v) noexcept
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
    while (i < s.size()
        && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v'
            || s[i] == '\f'))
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
        // from_chars leaves d untouched out of range: a negative exponent underflowed to 0,
        // anything else overflowed to infinity.
        std::string_view matched(s.data(), static_cast<std::size_t>(ptr - s.data()));
        std::size_t e = matched.find_first_of("eE");
        bool negative = !matched.empty() && matched[0] == '-';
        if (e != std::string_view::npos && e + 1 < matched.size() && matched[e + 1] == '-')
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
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

}  // namespace

// Construction ------------------------------------------------------------------------------

Value::Value() noexcept
    : u_(0)
{
}
Value::Value(std::nullptr_t) noexcept
    : u_(0)
{
}

Value Value::null()
{
    Value v;
    v.kind_ = ValueKind::Null;
    return v;
}

Value::Value(bool v)
    : kind_(ValueKind::Bool)
    , u_(0)
{
    b_ = v;
}
Value::Value(int v)
    : kind_(ValueKind::Int32)
    , i_(v)
{
}
Value::Value(unsigned v)
    : kind_(ValueKind::UInt32)
    , u_(v)
{
}
Value::Value(long v)
    : kind_(ValueKind::Int64)
    , i_(v)
{
}
Value::Value(unsigned long v)
    : kind_(ValueKind::UInt64)
    , u_(v)
{
}
Value::Value(long long v)
    : kind_(ValueKind::Int64)
    , i_(v)
{
}
Value::Value(unsigned long long v)
    : kind_(ValueKind::UInt64)
    , u_(v)
{
}
Value::Value(float v)
    : kind_(ValueKind::Float)
    , d_(v)
{
}
Value::Value(double v)
    : kind_(ValueKind::Double)
    , d_(v)
{
}

Value::Value(const char* v)
    : u_(0)
{
    if (v != nullptr) {
        kind_ = ValueKind::String;
        p_ = new Box<std::string>(v);
    }
}
Value::Value(std::string v)
    : kind_(ValueKind::String)
    , p_(new Box<std::string>(std::move(v)))
{
}
Value::Value(std::string_view v)
    : kind_(ValueKind::String)
    , p_(new Box<std::string>(v))
{
}
Value::Value(Data v)
    : kind_(ValueKind::Data)
    , p_(new Box<Data>(std::move(v)))
{
}
Value::Value(Date v)
    : kind_(ValueKind::Date)
    , d_(v.secondsSince1970)
{
}
Value::Value(Array v)
    : kind_(ValueKind::Array)
    , p_(new Box<Array>(std::move(v)))
{
}
Value::Value(Dictionary v)
    : kind_(ValueKind::Dictionary)
    , p_(new Box<Dictionary>(std::move(v)))
{
}
Value::Value(std::shared_ptr<Object> v)
    : u_(0)
{
    if (v) {
        kind_ = ValueKind::Object;
        p_ = new Box<std::shared_ptr<Object>>(std::move(v));
    }
}

Value::Value(const Value& o)
    : kind_(o.kind_)
    , u_(o.u_)
{
    if (isHeapKind(kind_))
        p_->refs.fetch_add(1, std::memory_order_relaxed);
}

Value::Value(Value&& o) noexcept
    : kind_(o.kind_)
    , u_(o.u_)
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
        destroyTree(k, s);
        return;
    }
}

// A container: detach children whose last reference this is and delete them from this loop
// rather than from their parent's destructor, so depth costs heap instead of stack. Texts and
// data are destroyed on the spot, their memory released in per-chunk batches. Kept out of
// release() so that the common case, a scalar or a text, does not pay for this frame.
[[gnu::noinline]] void Value::destroyTree(ValueKind k, Storage* s) noexcept
{
    std::vector<std::pair<ValueKind, Storage*>> work;
    work.emplace_back(k, s);
    BoxChunks::Batch batch;
    auto detach = [&work, &batch](Value& child) {
        ValueKind kind = child.kind_;
        if (kind != ValueKind::Array && kind != ValueKind::Dictionary && kind != ValueKind::String
            && kind != ValueKind::Data)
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
        if (!work.empty()) {
            // The next container's element storage is cold too: start loading it now.
            auto [nextKind, nextBox] = work.back();
            const char* next = nextKind == ValueKind::Array
                ? reinterpret_cast<const char*>(static_cast<Box<Array>*>(nextBox)->v.data())
                : reinterpret_cast<const char*>(
                    static_cast<Box<Dictionary>*>(nextBox)->v.entries_.data());
            for (int line = 0; next != nullptr && line < 8; ++line)
                __builtin_prefetch(next + line * 64, 1);
        }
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

ValueKind Value::kind() const noexcept
{
    return kind_;
}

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

template <class I> I integerOf(const Value& v) noexcept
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

std::int32_t Value::intValue() const noexcept
{
    return integerOf<std::int32_t>(*this);
}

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

float Value::floatValue() const noexcept
{
    return static_cast<float>(doubleValue());
}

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
    return kind_ == ValueKind::Date ? Date { d_ } : Date {};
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

using EqualityWork = std::vector<std::pair<const Value*, const Value*>>;

// Compares one pair; container members are queued on `work` rather than compared recursively,
// so depth costs heap, not stack. Scalars queue nothing (and so allocate nothing).
bool equalOne(const Value* a, const Value* b, EqualityWork& work)
{
    if (a->isNumber() || b->isNumber())
        return a->isNumber() && b->isNumber() && numbersEqual(*a, *b);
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
    return true;
}

bool equalPairs(EqualityWork& work)
{
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (!equalOne(a, b, work))
            return false;
    }
    return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) noexcept
{
    EqualityWork work;
    return equalOne(&a, &b, work) && equalPairs(work);
}

bool operator==(const Dictionary& a, const Dictionary& b) noexcept
{
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    EqualityWork work;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (other == nullptr)
            return false;
        work.emplace_back(&value, other);
    }
    return equalPairs(work);
}

}  // namespace foundation
