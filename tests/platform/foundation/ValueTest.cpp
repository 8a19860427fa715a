/*
 * Pins down how Value and Dictionary behave: stored kinds, conversions, equality, text form,
 * copying and order of keys. Most Value tests walk a table of inputs with their expected answers,
 * so a new rule is usually one more row. Two distinctions run through them: absent is not the same
 * as null, and a number's kind is kept although equality ignores it. The later tests stress
 * storage with very deep nesting, with values made on one thread and released on others, and with
 * dictionaries large enough to use a hash index.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// Null pointers of either sort give an absent value, not a null one. Null counts as true in a
// condition because something is there; isNil is the test that covers both.
TEST(ValueTest, AbsentAndNullAreDifferent)
{
    Value absent;
    Value fromNullptr(nullptr);
    Value fromNullCString(static_cast<const char*>(nullptr));
    Value null = Value::null();

    EXPECT_TRUE(absent.isAbsent());
    EXPECT_TRUE(fromNullptr.isAbsent());
    EXPECT_TRUE(fromNullCString.isAbsent());
    EXPECT_FALSE(absent);
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null);
    EXPECT_TRUE(null.isNil());
    EXPECT_TRUE(absent.isNil());
    EXPECT_NE(absent, null);
    EXPECT_EQ(absent, Value());
    EXPECT_EQ(null, Value::null());
}

// The kind follows the C++ type of the argument. The rows for 7L and 7UL expect 64-bit kinds,
// which fits platforms where long has 64 bits. Copying and moving must keep the kind, and the
// source of a move must end up absent.
TEST(ValueTest, NumbersKeepTheirStoredKind)
{
    struct Case {
        Value value;
        ValueKind kind;
    };
    const std::vector<Case> cases = {
        { Value(true), ValueKind::Bool },
        { Value(7), ValueKind::Int32 },
        { Value(7u), ValueKind::UInt32 },
        { Value(7L), ValueKind::Int64 },
        { Value(7UL), ValueKind::UInt64 },
        { Value(7LL), ValueKind::Int64 },
        { Value(7ULL), ValueKind::UInt64 },
        { Value(1.5f), ValueKind::Float },
        { Value(1.5), ValueKind::Double },
        { Value("x"), ValueKind::String },
        { Value(Data { 1 }), ValueKind::Data },
        { Value(Date { 3 }), ValueKind::Date },
        { Value(Array {}), ValueKind::Array },
        { Value(Dictionary {}), ValueKind::Dictionary },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(c.value.kind(), c.kind);
        Value copy = c.value;
        EXPECT_EQ(copy.kind(), c.kind);
        Value moved = std::move(copy);
        EXPECT_EQ(moved.kind(), c.kind);
        EXPECT_TRUE(copy.isAbsent());  // NOLINT: a moved-from Value is absent
    }
}

// Integers out of range are clamped and don't wrap: 5,000,000,000 reads as the largest 32-bit
// value, and -3 reads as 0 when unsigned. Text is parsed separately for integers and doubles, so
// "-1E400" is -1 as an integer, where parsing stops at the E, but minus infinity as a double. In
// the same way "1E-400" gives 1 and 0. NaN gives 0 as an integer yet is true as a boolean.
TEST(ValueTest, NumericAccessorsConvertSaturateAndParseText)
{
    struct Case {
        const char* name;
        Value value;
        bool b;
        std::int32_t i;
        std::int64_t ll;
        std::uint64_t ull;
        double d;
    };
    const double big = 1e30;
    const std::vector<Case> cases = {
        { "true", Value(true), true, 1, 1, 1, 1 },
        { "negative int", Value(-3), true, -3, -3, 0, -3 },
        { "int64 beyond int32", Value(5'000'000'000LL), true, INT32_MAX, 5'000'000'000LL,
            5'000'000'000ULL, 5e9 },
        { "uint64 max", Value(UINT64_MAX), true, INT32_MAX, INT64_MAX, UINT64_MAX,
            1.8446744073709552e19 },
        { "double truncates toward zero", Value(-2.7), true, -2, -2, 0, -2.7 },
        { "huge double saturates", Value(big), true, INT32_MAX, INT64_MAX, UINT64_MAX, big },
        { "nan is zero", Value(std::nan("")), true, 0, 0, 0, std::nan("") },
        { "text with blanks and tail", Value("  42abc"), true, 42, 42, 42, 42 },
        { "text fraction", Value("3.75"), true, 3, 3, 3, 3.75 },
        { "text negative", Value("-12"), true, -12, -12, 0, -12 },
        { "text too big", Value("99999999999999999999999"), true, INT32_MAX, INT64_MAX, UINT64_MAX,
            1e23 },
        { "text overflowing double", Value("-1E400"), true, -1, -1, 0, -HUGE_VAL },
        { "text underflowing double", Value("1E-400"), true, 1, 1, 1, 0 },
        { "text yes", Value("YES"), true, 0, 0, 0, 0 },
        { "text zero", Value("0"), false, 0, 0, 0, 0 },
        { "text word", Value("abc"), false, 0, 0, 0, 0 },
        { "empty text", Value(""), false, 0, 0, 0, 0 },
        { "absent", Value(), false, 0, 0, 0, 0 },
        { "null", Value::null(), false, 0, 0, 0, 0 },
        { "array", Value(Array { Value(1) }), false, 0, 0, 0, 0 },
        { "date", Value(Date { 12 }), false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.boolValue(), c.b);
        EXPECT_EQ(c.value.intValue(), c.i);
        EXPECT_EQ(c.value.longLongValue(), c.ll);
        EXPECT_EQ(c.value.unsignedLongLongValue(), c.ull);
        // NaN isn't equal to itself, so the ordinary comparison could not pass for it.
        if (std::isnan(c.d))
            EXPECT_TRUE(std::isnan(c.value.doubleValue()));
        else
            EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.d);
    }
}

// Asking for the wrong kind is allowed and gives something empty. Length and count don't apply to
// data either: the two-byte row still answers 0 to both.
TEST(ValueTest, AccessorsOfOtherKindsAnswerEmptyDefaults)
{
    const std::vector<Value> values
        = { Value(), Value::null(), Value(3), Value(2.5), Value(Date { 1 }), Value(Data { 1, 2 }) };
    for (const Value& v : values) {
        SCOPED_TRACE(v.description());
        EXPECT_EQ(v.string(), "");
        EXPECT_EQ(v.length(), 0u);
        EXPECT_TRUE(v.array().empty());
        EXPECT_TRUE(v.dictionary().empty());
        EXPECT_EQ(v.object(), nullptr);
        EXPECT_TRUE(v["key"].isAbsent());
        // The explicit std::size_t selects access by position, as opposed to the access by key on
        // the line above.
        EXPECT_TRUE(v[std::size_t { 0 }].isAbsent());
        EXPECT_EQ(v.count(), 0u);
    }
    EXPECT_TRUE(Value("x").data().empty());
    EXPECT_EQ(Value("x").date(), Date {});
}

// Length is neither bytes nor visible characters. For example "a😀b" has six bytes and three
// characters, but counts 1 + 2 + 1 = 4 units.
TEST(ValueTest, StringLengthCountsUtf16Units)
{
    struct Case {
        const char* text;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        { "", 0 }, { "hello", 5 }, { "中文", 2 },
        { "😀", 2 },  // one character above U+FFFF: a surrogate pair
        { "a😀b", 4 }, { "e\xCC\x81", 2 },  // e + combining acute: two units, one character
        { "\xFF\xFE", 2 },  // malformed bytes count one replacement each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.text).length(), c.length);
    }
}

// Text stands bare at the top level, but inside a container "a b" gets quotes because of its space
// while y doesn't. A float prints in its own precision: 0.1f gives "0.1", not the longer digits it
// would have after widening to double.
TEST(ValueTest, DescriptionMatchesThePlatformText)
{
    struct Case {
        Value value;
        const char* text;
    };
    const std::vector<Case> cases = {
        { Value(), "(null)" },
        { Value::null(), "<null>" },
        { Value(true), "1" },
        { Value(false), "0" },
        { Value(-42), "-42" },
        { Value(UINT64_MAX), "18446744073709551615" },
        { Value(1.5), "1.5" },
        { Value(0.1), "0.1" },
        { Value(2.0), "2" },
        { Value(0.1f), "0.1" },
        { Value("plain text"), "plain text" },
        { Value(Data { 0x01, 0xAB }), "{length = 2, bytes = 0x01ab}" },
        { Value(Date { 0 }), "1970-01-01 00:00:00 +0000" },
        { Value(Array { Value(1), Value("a b") }), "(\n    1,\n    \"a b\"\n)" },
        { Value(
              Dictionary { { "k", Value(1) }, { "n", Value(Dictionary { { "x", Value("y") } }) } }),
            "{\n    k = 1;\n    n = {\n        x = y;\n    };\n}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.description(), c.text);
    }
}

// Numbers are compared by exact value, so no row may be decided by converting one side carelessly.
// As unsigned, -1 would match the largest value, and as a double, the largest signed value would
// round up to 2^63. Widening 0.1f exposes its rounding error, so it differs from 0.1. Two NaN
// values are equal here, unlike in plain C++. Dates don't equal numbers, and the order of
// dictionary keys doesn't matter.
TEST(ValueTest, EqualityComparesNumbersByValueAcrossKinds)
{
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const std::vector<Case> cases = {
        { Value(1), Value(1.0), true },
        { Value(1), Value(true), true },
        { Value(1u), Value(1LL), true },
        { Value(-1), Value(UINT64_MAX), false },
        { Value(INT64_MAX), Value(9223372036854775807.0), false },  // the double is 2^63
        { Value(UINT64_MAX), Value(UINT64_MAX), true },
        { Value(1.5f), Value(1.5), true },
        { Value(0.1f), Value(0.1), false },
        { Value(std::nan("")), Value(std::nan("")), true },
        { Value(1), Value("1"), false },
        { Value("a"), Value(std::string("a")), true },
        { Value("a"), Value("b"), false },
        { Value(Data { 1 }), Value(Data { 1 }), true },
        { Value(Date { 5 }), Value(Date { 5 }), true },
        { Value(Date { 5 }), Value(5), false },
        { Value(Array { Value(1), Value("x") }), Value(Array { Value(1.0), Value("x") }), true },
        { Value(Array { Value(1) }), Value(Array { Value(1), Value(2) }), false },
        { Value(Dictionary { { "a", Value(1) }, { "b", Value(2) } }),
            Value(Dictionary { { "b", Value(2) }, { "a", Value(1) } }), true },
        { Value(Dictionary { { "a", Value(1) } }), Value(Dictionary { { "b", Value(1) } }), false },
        { Value::null(), Value(0), false },
        { Value(), Value(0), false },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Both directions are tried, since the two sides may be of different kinds and equality
        // must be symmetric.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
}

struct Model : Object {
    int id = 0;
    bool isEqual(const Object& other) const override
    {
        // The cast gives a null pointer for an object of another type, which makes the two unequal
        // instead of reading a wrong id.
        auto* m = dynamic_cast<const Model*>(&other);
        return m != nullptr && m->id == id;
    }
};

TEST(ValueTest, ObjectsCompareThroughIsEqual)
{
    auto a = std::make_shared<Model>();
    auto b = std::make_shared<Model>();
    a->id = b->id = 3;
    Value va(a);
    EXPECT_EQ(va.kind(), ValueKind::Object);
    // This compares pointers: the value gives back the very object it was made from, not a copy.
    EXPECT_EQ(va.objectAs<Model>(), a);
    EXPECT_EQ(va, Value(b));
    // The id is changed through the shared pointer, and a value made from b compares by what the
    // object holds at that moment.
    b->id = 4;
    EXPECT_NE(va, Value(b));
    EXPECT_TRUE(Value(std::shared_ptr<Model>()).isAbsent());
}

// A write through mutable access must affect that one value, even where copies share storage until
// then. Both the array and the dictionary path are tested.
TEST(ValueTest, CopiesAreIndependentAfterWrite)
{
    Value original(Array { Value(1) });
    Value copy = original;
    copy.mutableArray().push_back(Value(2));
    EXPECT_EQ(original.count(), 1u);
    EXPECT_EQ(copy.count(), 2u);

    Value dict(Dictionary { { "a", Value(1) } });
    Value dictCopy = dict;
    dictCopy.mutableDictionary().set("a", Value(9));
    EXPECT_EQ(dict["a"].intValue(), 1);
    EXPECT_EQ(dictCopy["a"].intValue(), 9);
}

TEST(ValueTest, MutableAccessTurnsOtherKindsIntoEmptyContainers)
{
    Value absent;
    absent.mutableDictionary().set("k", Value("v"));
    EXPECT_EQ(absent["k"].string(), "v");

    // The number 5 is discarded: asking for a mutable array replaces it with an empty one, so the
    // count is 1 after the push and not 2.
    Value number(5);
    number.mutableArray().push_back(Value(1));
    EXPECT_TRUE(number.isArray());
    EXPECT_EQ(number.count(), 1u);
}

TEST(ValueTest, IndexingOutOfRangeAnswersAbsent)
{
    Value a(Array { Value(1), Value(2) });
    EXPECT_EQ(a[std::size_t { 1 }].intValue(), 2);
    EXPECT_TRUE(a[std::size_t { 2 }].isAbsent());
    // The largest index catches a bounds check that adds one first, since that sum would wrap
    // round to 0.
    EXPECT_TRUE(a[std::numeric_limits<std::size_t>::max()].isAbsent());
}

// Builds 100,000 levels, arrays and dictionaries in turn, which could exhaust the stack if
// destruction, comparison or description called itself once per level. Both container types take
// part because each must handle the other inside it.
TEST(ValueTest, DeepNestingDestroysAndComparesWithoutOverflow)
{
    constexpr int kDepth = 100'000;
    auto build = [] {
        Value v(1);
        for (int i = 0; i < kDepth; ++i) {
            // The old value is moved into its new container, so adding a level doesn't copy the
            // levels below it.
            if (i % 2 == 0)
                v = Value(Array { std::move(v) });
            else
                v = Value(Dictionary { { "k", std::move(v) } });
        }
        return v;
    };
    Value a = build();
    Value b = build();
    EXPECT_EQ(a, b);
    Value shared = a;  // destroying one must leave the other intact
    a = Value();
    EXPECT_EQ(shared, b);
    EXPECT_FALSE(shared.description().empty());
}

TEST(ValueTest, ValuesOutliveTheThreadThatMadeThem)
{
    // Storage made on a worker that has exited must stay valid and be released here.
    std::vector<Value> made;
    std::thread worker([&made] {
        for (int i = 0; i < 20'000; ++i) {
            made.push_back(Value(Dictionary { { "id", Value("id-" + std::to_string(i)) },
                { "tags", Value(Array { Value("a long tag text " + std::to_string(i)) }) },
                { "blob", Value(Data(40, static_cast<std::uint8_t>(i))) } }));
        }
    });
    worker.join();
    std::vector<Value> copies = made;  // shared between the two vectors now
    // After this the copies are the remaining holders of storage that was created on a thread that
    // has ended.
    made.clear();
    // Samples 21 of the 20,000 values, from 0 to 19,940, which keeps the check short but spread
    // over the whole range.
    for (int i = 0; i < 20'000; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]["id"].string(), "id-" + std::to_string(i));
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]["blob"].data().size(), 40u);
    }
    // Two threads dropping their copies of the same values at once.
    std::vector<Value> other = copies;
    // Each value is held once by both vectors, so the two threads race to release the last
    // reference. Storage must be freed exactly once whichever comes second.
    std::thread dropper([&other] { other.clear(); });
    copies.clear();
    dropper.join();
}

// The order goes from c a b d to c a d after the removal, then c a d b, and ends as a d b once c
// is set to absent.
TEST(DictionaryTest, KeepsInsertionOrderAcrossUpdatesAndRemovals)
{
    Dictionary d;
    for (const char* k : { "c", "a", "b", "d" })
        d.set(k, Value(k));
    d.set("a", Value(1));  // update keeps its place
    d.remove("b");  // removal closes the gap
    d.set("b", Value(2));  // re-adding goes to the end
    d.set("c", Value());  // setting absent removes
    EXPECT_EQ(d.keys(), (std::vector<std::string> { "a", "d", "b" }));
    EXPECT_EQ(d["a"].intValue(), 1);
    EXPECT_FALSE(d.contains("c"));
    EXPECT_TRUE(d.get("missing").isAbsent());
    EXPECT_EQ(d.find("missing"), nullptr);
}

// Removes the multiples of 3 and puts back the multiples of 6 with negated values. Lookups must
// follow entries whose positions have shifted after each removal, so every key is checked,
// including those that should be gone.
TEST(DictionaryTest, LargeDictionariesFindEveryKeyAfterChanges)
{
    // Crosses the size where the hash index takes over, then removes and re-adds.
    Dictionary d;
    for (int i = 0; i < 500; ++i)
        d.set("key" + std::to_string(i), Value(i));
    for (int i = 0; i < 500; i += 3)
        d.remove("key" + std::to_string(i));
    for (int i = 0; i < 500; i += 6)
        d.set("key" + std::to_string(i), Value(-i));
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        const Value& v = d["key" + std::to_string(i)];
        // Multiples of 6 are also multiples of 3, so they have to be tested first.
        if (i % 6 == 0)
            EXPECT_EQ(v.intValue(), -i);
        else if (i % 3 == 0)
            EXPECT_TRUE(v.isAbsent());
        else
            EXPECT_EQ(v.intValue(), i);
    }
    // There are 167 multiples of 3 below 500 and 84 multiples of 6, which leaves 417. key0 was
    // added again and so moved behind the others, which puts key1 in front.
    EXPECT_EQ(d.size(), 500u - 167u + 84u);
    EXPECT_EQ(d.entries().back().first, "key498");
    EXPECT_EQ(d.keys().front(), "key1");
}

// A repeated key keeps its first position and takes its last value: k1 stays second but reads
// "last". The absent entry is dropped, so the two extra entries don't change the size. Both sizes
// run the same checks because small and large dictionaries find keys in different ways.
TEST(DictionaryTest, FromEntriesResolvesRepeatsAndDropsAbsentValues)
{
    for (std::size_t size :
        { std::size_t { 5 }, std::size_t { 60 } }) {  // scanned and indexed sizes
        SCOPED_TRACE(size);
        std::vector<Dictionary::Entry> entries;
        for (std::size_t i = 0; i < size; ++i)
            entries.emplace_back("k" + std::to_string(i), Value(static_cast<int>(i)));
        entries.emplace_back("k1", Value("last"));
        entries.emplace_back("gone", Value());
        Dictionary d = Dictionary::fromEntries(std::move(entries));
        EXPECT_EQ(d.size(), size);
        EXPECT_EQ(d.keys()[1], "k1");
        EXPECT_EQ(d["k1"].string(), "last");
        EXPECT_FALSE(d.contains("gone"));
        EXPECT_EQ(d["k" + std::to_string(size - 1)].intValue(), static_cast<int>(size - 1));
        d.set("new", Value(1));  // the index stays usable after a bulk fill
        EXPECT_EQ(d["new"].intValue(), 1);
        EXPECT_EQ(d.keys().back(), "new");
    }
}

// The same rule holds for a braced list: "a" stays in front but has the value 3, and the size is
// 2.
TEST(DictionaryTest, InitializerListLaterDuplicateWins)
{
    Dictionary d { { "a", Value(1) }, { "b", Value(2) }, { "a", Value(3) } };
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.keys().front(), "a");
    EXPECT_EQ(d["a"].intValue(), 3);
}

}  // namespace
}  // namespace foundation
