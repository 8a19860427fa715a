/*
 * Exercises typed reading and writing of dictionary and array Values whose contents may be of an
 * unexpected kind. A getter first checks its receiver, then finds the entry, then converts it or
 * falls back to the default, and the tests separate those three stages. Setters come in a quiet
 * form and a checking form that logs why it skipped; both leave the receiver as it was when they
 * skip. Later groups cover dictionary helpers, property-list input and numbers too large for the
 * width asked for.
 */
#include "app/Categories/ValueAccess.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

namespace {

// One dictionary holding every kind the getters meet.
Value sample()
{
    // Keys name the kind or the trap they hold. "big" is 2^32 + 5, so a 32-bit read leaves 5;
    // "text" has a leading space and trailing letters; "point text" and "rect text" are the
    // written forms of the geometry that "point" and "rect" store directly.
    return Value(Dictionary {
        { "null", Value::null() },
        { "int", Value(12) },
        { "big", Value(static_cast<long long>(0x1'0000'0005LL)) },
        { "neg", Value(-3) },
        { "true", Value(true) },
        { "double", Value(2.75) },
        { "nan", Value(std::nan("")) },
        { "text", Value(" 42abc") },
        { "float text", Value("3.5") },
        { "letters", Value("abc") },
        { "empty", Value("") },
        { "A", Value("A") },
        { "yes", Value("yes") },
        { "huge text", Value("99999999999999999999") },
        { "minus one", Value("-1") },
        { "array", Value(Array { Value(1) }) },
        { "dict", Value(Dictionary { { "k", Value(1) } }) },
        { "data", Value(foundation::Data { 1, 2 }) },
        { "point text", Value("{3, 4}") },
        { "rect text", Value("{{1, 2}, {3, 4}}") },
        { "point", valueWithPoint({ 5, 6 }) },
        { "size", valueWithSize({ 7, 8 }) },
        { "rect", valueWithRect({ { 1, 2 }, { 3, 4 } }) },
        { "chinese", Value("中文") },
    });
}

// An expected 77 doubles as the mark for "the default was used", so no sample entry may really
// read as 77.
struct IntCase {
    const char* key;
    std::int32_t withDefault;  // intForKey(dict, key, 77)
};

// Text is converted whatever it holds, so "letters" and "empty" give 0 and not the default. The
// default serves entries that are missing, null, or of a kind with no number in it, such as
// arrays, data and geometry.
TEST(ValueAccessTest, IntGetterFollowsTheReadingRule)
{
    const Value dict = sample();
    const IntCase cases[] = {
        { "missing", 77 }, { "null", 77 }, { "int", 12 }, { "neg", -3 }, { "true", 1 },
        { "double", 2 }, { "text", 42 }, { "letters", 0 }, { "empty", 0 }, { "array", 77 },
        { "dict", 77 }, { "data", 77 }, { "point", 77 },
        { "huge text", std::numeric_limits<std::int32_t>::max() },
        { "big", 5 },  // a 64-bit number narrows to its low 32 bits
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(intForKey(dict, c.key, 77), c.withDefault);
        // Without a default the fallback is 0, so rows expecting 77 must give 0 here and the
        // others must not change.
        EXPECT_EQ(intForKey(dict, c.key), c.withDefault == 77 ? 0 : c.withDefault);
    }
    // A null key behaves like a missing one.
    EXPECT_EQ(intForKey(dict, nullptr, 77), 77);
}

// Numbers are written as text, and true as "1". The fallback is empty text unless the caller
// passes another, which may be nullopt, so a caller can tell a missing entry from an empty one.
TEST(ValueAccessTest, StringGetters)
{
    const Value dict = sample();
    struct Case {
        const char* key;
        std::optional<std::string> shortForm;
    } cases[] = {
        { "missing", "" },
        { "null", "" },
        { "array", "" },
        { "int", "12" },
        { "true", "1" },
        { "double", "2.75" },
        { "chinese", "中文" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(stringForKey(dict, c.key), c.shortForm);
        EXPECT_EQ(stringForKeyToString(dict, c.key), c.shortForm);
    }
    EXPECT_EQ(stringForKey(dict, "missing", std::nullopt), std::nullopt);
    EXPECT_EQ(stringForKey(dict, "null", std::string("d")), "d");
    EXPECT_EQ(stringForKey(dict, "int", std::string("d")), "12");
}

// Parsing is strict here: " 42abc", which intForKey reads as 42, is no number at all.
TEST(ValueAccessTest, NumberGetterParsesTextAndAnswersAbsentWhenItDoesNot)
{
    const Value dict = sample();
    EXPECT_EQ(numberForKey(dict, "int"), Value(12));
    EXPECT_EQ(numberForKey(dict, "float text"), Value(3.5));
    // Text that does not parse is absent even with a default: the default is for other kinds.
    EXPECT_TRUE(numberForKey(dict, "letters", Value(9)).isAbsent());
    EXPECT_TRUE(numberForKey(dict, "text", Value(9)).isAbsent());
    EXPECT_EQ(numberForKey(dict, "array", Value(9)), Value(9));
    EXPECT_EQ(numberForKey(dict, "null", Value(9)), Value(9));
}

// One entry is read at several widths to show the conversion belongs to the getter, not to the
// stored value. The text "-1" becomes all one bits in the unsigned types, for example 0xFFFF for
// 16 bits. Character getters take the first UTF-8 byte, E4 for 中.
TEST(ValueAccessTest, ScalarRowsConvertByWidth)
{
    const Value dict = sample();
    EXPECT_EQ(charForKey(dict, "A"), 65);
    EXPECT_EQ(charForKey(dict, "empty"), 0);
    EXPECT_EQ(charForKey(dict, "chinese"), static_cast<std::int8_t>(0xE4));
    EXPECT_EQ(unsignedCharForKey(dict, "chinese"), 0xE4);
    EXPECT_EQ(shortForKey(dict, "neg"), -3);
    EXPECT_EQ(unsignedShortForKey(dict, "minus one"), 0xFFFF);
    EXPECT_EQ(unsignedIntForKey(dict, "minus one"), 0xFFFFFFFFu);
    EXPECT_EQ(unsignedLongLongForKey(dict, "minus one"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(longForKey(dict, "huge text"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(longLongForKey(dict, "big"), 0x1'0000'0005LL);
    EXPECT_EQ(integerForKey(dict, "text"), 42);
    EXPECT_EQ(unsignedIntegerForKey(dict, "int"), 12u);
    EXPECT_DOUBLE_EQ(doubleForKey(dict, "float text"), 3.5);
    EXPECT_FLOAT_EQ(floatForKey(dict, "double"), 2.75f);
    // A stored NaN counts as no value, so the default replaces it and it does not spread into
    // later arithmetic.
    EXPECT_DOUBLE_EQ(doubleForKey(dict, "nan", 1.5), 1.5);
    EXPECT_FLOAT_EQ(floatForKey(dict, "nan", 1.5f), 1.5f);
    EXPECT_TRUE(boolForKey(dict, "yes"));
    EXPECT_TRUE(boolForKey(dict, "true"));
    // "letters" is text and so gets read, giving false despite the default of true; an array
    // cannot be read as a truth value, so there the default stands.
    EXPECT_FALSE(boolForKey(dict, "letters", true));
    EXPECT_TRUE(boolForKey(dict, "array", true));
}

// Containers are not converted: a wrong kind gives the default, or an absent Value when none was
// passed. The mutable getters follow the same check as the plain ones.
TEST(ValueAccessTest, ContainerGettersCheckTheKind)
{
    const Value dict = sample();
    const Value fallback(Array { Value("fallback") });
    EXPECT_EQ(arrayForKey(dict, "array"), Value(Array { Value(1) }));
    EXPECT_EQ(mutableArrayForKey(dict, "array"), Value(Array { Value(1) }));
    EXPECT_EQ(arrayForKey(dict, "dict", fallback), fallback);
    EXPECT_TRUE(arrayForKey(dict, "text").isAbsent());
    EXPECT_TRUE(dictionaryForKey(dict, "dict").isDictionary());
    EXPECT_TRUE(mutableDictionaryForKey(dict, "array").isAbsent());
    EXPECT_EQ(dataForKey(dict, "data").data(), (foundation::Data { 1, 2 }));
    EXPECT_TRUE(dataForKey(dict, "null").isAbsent());
    EXPECT_EQ(objectForKeyCheck(dict, "int", ValueClass::Number), Value(12));
    EXPECT_EQ(objectForKeyCheck(dict, "int", ValueClass::String, Value("d")), Value("d"));
    // With no class named, a stored null still comes back as absent, so callers need just one
    // test.
    EXPECT_TRUE(objectForKeyCheck(dict, "null").isAbsent());
    EXPECT_EQ(objectForKeyCheck(dict, "point", ValueClass::Geometry), valueWithPoint({ 5, 6 }));
}

// Geometry is accepted both as a stored value and as its written form. A size can be read from
// "{3, 4}" because points and sizes share that form. Empty text and plain numbers give the
// default.
TEST(ValueAccessTest, GeometryGetters)
{
    const Value dict = sample();
    EXPECT_EQ(pointForKey(dict, "point text"), (ValuePoint { 3, 4 }));
    EXPECT_EQ(pointForKey(dict, "point"), (ValuePoint { 5, 6 }));
    EXPECT_EQ(pointForKey(dict, "empty", { 9, 9 }), (ValuePoint { 9, 9 }));
    EXPECT_EQ(pointForKey(dict, "int", { 9, 9 }), (ValuePoint { 9, 9 }));
    EXPECT_EQ(sizeForKey(dict, "size"), (ValueSize { 7, 8 }));
    EXPECT_EQ(sizeForKey(dict, "point text"), (ValueSize { 3, 4 }));
    EXPECT_EQ(rectForKey(dict, "rect text"), (ValueRect { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(rectForKey(dict, "rect"), (ValueRect { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(rectForKey(dict, "letters"), ValueRect {});
    // Writing and reading must agree, including fractions and negative coordinates.
    EXPECT_EQ(rectFromString(stringFromRect({ { 1.5, -2 }, { 3, 4 } })),
        (ValueRect { { 1.5, -2 }, { 3, 4 } }));
}

// Conversions match the dictionary getters. An index at or past the count of 4 takes the default,
// as the null at index 1 does.
TEST(ValueAccessTest, ArrayGettersReadByIndex)
{
    const Value array(Array { Value("7"), Value::null(), Value(2.5), Value(Array {}) });
    EXPECT_EQ(intAtIndex(array, 0), 7);
    EXPECT_EQ(intAtIndex(array, 1, 5), 5);
    EXPECT_EQ(intAtIndex(array, 4, 5), 5);
    // A bounds check written as index + 1 <= count would wrap to 0 for this index and let it
    // through.
    EXPECT_EQ(intAtIndex(array, std::numeric_limits<std::size_t>::max(), 5), 5);
    EXPECT_DOUBLE_EQ(doubleAtIndex(array, 2), 2.5);
    EXPECT_EQ(stringAtIndex(array, 2), "2.5");
    EXPECT_EQ(stringAtIndex(array, 3), "");
    EXPECT_TRUE(arrayAtIndex(array, 3).isArray());
    EXPECT_TRUE(objectAtIndexCheck(array, 1).isAbsent());
    EXPECT_EQ(safeObjectAtIndex(array, 0), Value("7"));
    EXPECT_TRUE(safeObjectAtIndex(array, 4).isAbsent());
    EXPECT_EQ(anyObject(array), Value("7"));
    EXPECT_TRUE(anyObject(Value(Array {})).isAbsent());
}

// A receiver of the wrong kind answers zero values and ignores every default.
TEST(ValueAccessTest, WrongReceiversAnswerZeroAndIgnoreDefaults)
{
    // The array belongs here because the getters below look up by key; only a dictionary is a
    // proper receiver for them.
    const Value receivers[]
        = { Value(), Value::null(), Value(Array { Value(1) }), Value("text"), Value(3) };
    for (const Value& r : receivers) {
        SCOPED_TRACE(r.description());
        EXPECT_EQ(intForKey(r, "k", 9), 0);
        // The result differs from a missing key in a real dictionary, which would give "d":
        // nullopt tells the caller that the receiver itself was wrong.
        EXPECT_EQ(stringForKey(r, "k", std::string("d")), std::nullopt);
        EXPECT_EQ(stringForKeyToString(r, "k"), std::nullopt);
        EXPECT_TRUE(numberForKey(r, "k", Value(1)).isAbsent());
        EXPECT_EQ(pointForKey(r, "k", { 1, 1 }), ValuePoint {});
        EXPECT_FALSE(boolForKey(r, "k", true));
        EXPECT_TRUE(safeObjectForKey(r, "k").isAbsent());
    }
    // The key is "0" on purpose: an index must not be turned into a key, or the first read would
    // give 1.
    const Value dict(Dictionary { { "0", Value(1) } });
    EXPECT_EQ(intAtIndex(dict, 0, 9), 0);
    EXPECT_EQ(stringAtIndex(dict, 0, std::string("d")), std::nullopt);
    EXPECT_TRUE(safeObjectAtIndex(dict, 0).isAbsent());
}

// Skipping means no change at all: no entry is added, no null is stored, and the receiver keeps
// its kind.
TEST(ValueAccessTest, SafeSettersSkipNilAndWrongReceivers)
{
    Value dict(Dictionary {});
    safeSetObject(dict, Value(1), "a");
    safeSetObject(dict, Value(), "b");
    safeSetObject(dict, Value(2), nullptr);
    safeSetObject(dict, Value(3), Value(5));  // a number is no key here
    EXPECT_EQ(dict, Value(Dictionary { { "a", Value(1) } }));
    // Unlike safeSetObject, which ignores an absent value, safeSetValue takes it as an order to
    // remove the key, so the dictionary ends up empty.
    safeSetValue(dict, Value(), "a");
    EXPECT_EQ(dict.count(), 0u);
    safeSetValue(dict, Value("v"), "b");
    EXPECT_EQ(dict["b"], Value("v"));

    Value array(Array {});
    safeSetObject(array, Value(1), "a");
    safeAddObject(array, Value(1));
    safeAddObject(array, Value());
    // Order matters for the final array: [1] becomes [0, 1], then [0, 1, 2]. Index 5 lies past the
    // count of 3 and is skipped, since filling the gap would need invented elements.
    safeInsertObject(array, Value(0), 0);
    safeInsertObject(array, Value(2), 2);  // equal to the count: appends
    safeInsertObject(array, Value(9), 5);
    EXPECT_EQ(array, Value(Array { Value(0), Value(1), Value(2) }));

    // A null or absent receiver is not turned into a container by the first write to it.
    Value null = Value::null();
    safeAddObject(null, Value(1));
    safeSetObject(null, Value(1), "a");
    EXPECT_TRUE(null.isNull());
    Value absent;
    safeAddObject(absent, Value(1));
    setInt(absent, 1, "a");
    EXPECT_TRUE(absent.isAbsent());
}

// The eight calls that follow are each refused and log one line, so the order of calls is the
// order of the lines checked below. Adding a call in between shifts the indexes.
TEST(ValueAccessTest, CheckingSettersLogWhyTheySkip)
{
    categories_test::LogCapture log;
    Value dict(Dictionary { { "token", Value("secret-value") } });
    setObjectCheck(dict, Value(1), nullptr);
    setObjectCheck(dict, Value(), "k");
    removeObjectForKeyCheck(dict, nullptr);
    Value array(Array { Value(1) });
    addObjectCheck(array, Value());
    insertObjectCheck(array, Value(), 0);
    insertObjectCheck(array, Value(2), 5);
    replaceObjectCheckAtIndex(array, 0, Value());
    // The array holds one element, so index 1 is already out of range: replacing does not append,
    // although inserting at the count does.
    replaceObjectCheckAtIndex(array, 1, Value(2));

    std::vector<std::string> lines = log.lines();
    // An ASSERT, because the indexed reads below would run past the vector if a line were missing.
    ASSERT_EQ(lines.size(), 8u);
    // The dictionary messages are compared by their ending because the printed receiver comes
    // before it; the array messages have no such prefix and are matched whole.
    EXPECT_TRUE(lines[0].ends_with(" setObjectCheck: aKey 为 nil")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" setObjectCheck: anObject 为 nil")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(" removeObjectForKeyCheck: aKey 为 nil")) << lines[2];
    EXPECT_EQ(lines[3], "NSArray addObject: anObject 为 nil");
    EXPECT_EQ(lines[4], "insertObjectCheck:atIndex: anObject 为 nil");
    EXPECT_EQ(lines[5], "insertObjectCheck:atIndex: index 越界");
    EXPECT_EQ(lines[6], "replaceObjectCheckAtIndex:withObject: anObject 为 nil");
    EXPECT_EQ(lines[7], "replaceObjectCheckAtIndex:withObject: index 越界");
    // The receiver is printed with its secrets masked.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("secret-value"), std::string::npos) << line;
    EXPECT_EQ(array, Value(Array { Value(1) }));
}

// The stored kind must survive as well as the value: 4000000000 does not fit a signed 32-bit
// integer, whose limit is 2147483647, and a Bool or Float must not turn into another number kind.
TEST(ValueAccessTest, TypedSettersStoreTheirKind)
{
    Value dict(Dictionary {});
    setChar(dict, -5, "c");
    setUnsignedInt(dict, 4000000000u, "u");
    setLongLong(dict, -1LL << 40, "ll");
    setFloat(dict, 1.5f, "f");
    setBool(dict, true, "b");
    setPointValue(dict, { 1, 2 }, "p");
    // Removing a key that is not there leaves the other entries alone.
    removeObjectForKeyCheck(dict, "missing");
    EXPECT_EQ(charForKey(dict, "c"), -5);
    EXPECT_EQ(unsignedIntForKey(dict, "u"), 4000000000u);
    EXPECT_EQ(longLongForKey(dict, "ll"), -1LL << 40);
    EXPECT_EQ(dict["f"].kind(), foundation::ValueKind::Float);
    EXPECT_EQ(dict["b"].kind(), foundation::ValueKind::Bool);
    EXPECT_EQ(pointForKey(dict, "p"), (ValuePoint { 1, 2 }));

    Value array(Array {});
    addInt(array, 1);
    addDouble(array, 2.5);
    insertBool(array, true, 0);
    // At this point the array is [true, 1, 2.5], because the Bool went in at the front; index 2 is
    // therefore the 2.5 that the rectangle replaces.
    replaceRectValueAtIndex(array, 2, { { 1, 2 }, { 3, 4 } });
    // The list ends at the first absent value, so "a" is added and the text after it is not. That
    // makes the count 4, not 5.
    addObjects(array, { Value("a"), Value(), Value("after the terminator") });
    ASSERT_EQ(array.count(), 4u);
    EXPECT_TRUE(boolAtIndex(array, 0));
    EXPECT_EQ(intAtIndex(array, 1), 1);
    EXPECT_EQ(rectAtIndex(array, 2), (ValueRect { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(stringAtIndex(array, 3), "a");
}

// Several helpers disagree on a key whose value is null: the description prints it and tm_AllKeys
// lists it, but arrayIsKeys and safeValueForKey treat it as missing. Output follows the order in
// which the entries were given.
TEST(ValueAccessTest, DictionaryHelpers)
{
    const Value dict(
        Dictionary { { "颜色", Value("红") }, { "尺寸", Value(42) }, { "n", Value::null() } });
    EXPECT_EQ(skuDictionaryToDescription(dict), "颜色：红，尺寸：42，n：<null>");
    EXPECT_EQ(skuDictionaryToDescription(Value(Dictionary {})), "");
    EXPECT_TRUE(arrayIsKeys(dict, Value(Array { Value("颜色"), Value("尺寸") })));
    EXPECT_FALSE(arrayIsKeys(dict, Value(Array { Value("颜色"), Value("n") })));
    // An empty list asks for nothing, so it holds for the dictionary.
    EXPECT_TRUE(arrayIsKeys(dict, Value(Array {})));
    EXPECT_EQ(tm_AllKeys(dict), Value(Array { Value("颜色"), Value("尺寸"), Value("n") }));
    EXPECT_TRUE(tm_AllKeys(Value(Array {})).isAbsent());
    // Elements become keys in their text form, so the number 2 is found under "2"; the value true
    // only marks presence.
    EXPECT_EQ(dictionaryWithArray(Value(Array { Value("a"), Value(2) })),
        Value(Dictionary { { "a", Value(true) }, { "2", Value(true) } }));
    EXPECT_TRUE(safeValueForKey(dict, "n").isAbsent());
}

// Empty means a text or container that exists and holds nothing. Null and absent answer false, so
// a false result does not promise that there is something to read.
TEST(ValueAccessTest, IsEmptyTellsNullFromEmpty)
{
    EXPECT_TRUE(isEmpty(Value("")));
    EXPECT_TRUE(isEmpty(Value(Array {})));
    EXPECT_TRUE(isEmpty(Value(Dictionary {})));
    EXPECT_FALSE(isEmpty(Value("x")));
    EXPECT_FALSE(isEmpty(Value::null()));
    EXPECT_FALSE(isEmpty(Value()));
}

}  // namespace

namespace {

// Wraps a fragment in the full XML header and root element, so that the cases below differ only in
// the part under test.
foundation::Data plist(std::string_view body)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">"
        + std::string(body) + "</plist>";
    return foundation::Data(text.begin(), text.end());
}

// Covers the element types in one document, with nesting. The data element is base64, where YWJj
// decodes to the bytes of "abc", and the date is UTC: 20454 days after 1970 times 86400 seconds
// gives 1767225600.
TEST(ValueAccessTest, DictionaryFromPropertyListData)
{
    Value d = dictionaryWithContentsOfData(
        plist("<dict><key>name</key><string>张三</string><key>n</key><integer>-42</integer>"
              "<key>r</key><real>1.5</real><key>yes</key><true/><key>no</key><false/>"
              "<key>when</key><date>2026-01-01T00:00:00Z</date><key>bytes</key><data>YWJj</data>"
              "<key>list</key><array><string>a</string><dict/></array></dict>"));
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(d["name"], Value("张三"));
    EXPECT_EQ(d["n"], Value(-42));
    EXPECT_EQ(d["r"], Value(1.5));
    EXPECT_EQ(d["yes"], Value(true));
    EXPECT_EQ(d["no"], Value(false));
    EXPECT_EQ(d["when"].date().secondsSince1970, 1767225600.0);
    EXPECT_EQ(d["bytes"].data(), (foundation::Data { 'a', 'b', 'c' }));
    EXPECT_EQ(d["list"], Value(Array { Value("a"), Value(Dictionary {}) }));
    // Document order is kept: sorting would put "bytes" first.
    EXPECT_EQ(d.dictionary().keys().front(), "name");
}

// Two kinds of input end the same way: well-formed lists whose value is not a dictionary, and
// broken documents. One faulty entry rejects the whole dictionary instead of yielding the part
// already read.
TEST(ValueAccessTest, PropertyListDataThatIsNoDictionaryIsAbsent)
{
    // A thousand nested arrays, properly closed, make sure that reading deep input comes to an
    // end. The outermost value is an array, so absent is the right answer however depth is
    // handled.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    for (int i = 0; i < 1000; ++i)
        deep += "</array>";
    const std::string bodies[] = {
        "<array><string>a</string></array>",
        "<string>a</string>",
        "<dict><key>a</key></dict>",  // a key without a value
        "<dict><string>a</string></dict>",  // a value without a key
        "<dict><key>a</key><integer>1.5</integer></dict>",  // not an integer
        "<dict><key>a</key><blob/></dict>",  // unknown element
        "<dict><key>a</key><string>x</string>",  // unterminated
        "<dict><key>a</key><date>yesterday</date></dict>",
        deep,
    };
    for (const std::string& body : bodies)
        EXPECT_TRUE(dictionaryWithContentsOfData(plist(body)).isAbsent()) << body.substr(0, 60);
    EXPECT_TRUE(dictionaryWithContentsOfData({}).isAbsent());
    const std::string garbage = "\x00\x01not xml";
    EXPECT_TRUE(
        dictionaryWithContentsOfData(foundation::Data(garbage.begin(), garbage.end())).isAbsent());
    // The <plist> wrapper may be left out; the document's one value is what counts.
    const std::string noPlist = "<dict><key>a</key><string>x</string></dict>";
    EXPECT_EQ(dictionaryWithContentsOfData(foundation::Data(noPlist.begin(), noPlist.end()))["a"]
                  .string(),
        "x");
}

}  // namespace

namespace {

// Numbers from server JSON may be far outside the width asked for.
TEST(ValueAccessTest, OutOfRangeNumbersSaturateOrOverflowToInfinity)
{
    // Converting an out-of-range double to an integer is undefined in C++, so the getters must
    // clamp before they cast. The last entry is 2^64 - 1, an integer and not a double, and follows
    // another rule.
    const Value dict(Dictionary { { "huge", Value(1e300) }, { "tiny", Value(-1e300) },
        { "inf", Value(HUGE_VAL) }, { "huge text", Value("1e300") },
        { "u64", Value(static_cast<unsigned long long>(-1)) } });
    EXPECT_EQ(intForKey(dict, "huge"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(intForKey(dict, "tiny"), std::numeric_limits<std::int32_t>::min());
    // Clamping is to the range of the target type, so a negative number stops at 0 here and does
    // not wrap to a large one.
    EXPECT_EQ(unsignedIntForKey(dict, "tiny"), 0u);
    EXPECT_EQ(longLongForKey(dict, "inf"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(unsignedLongLongForKey(dict, "huge"), std::numeric_limits<std::uint64_t>::max());
    // Floats have an infinity to go to, so they overflow to it with the sign kept instead of
    // stopping at the largest finite value; number and text entries agree.
    EXPECT_EQ(floatForKey(dict, "huge"), HUGE_VALF);
    EXPECT_EQ(floatForKey(dict, "tiny"), -HUGE_VALF);
    EXPECT_EQ(floatForKey(dict, "huge text"), HUGE_VALF);
    EXPECT_TRUE(boolForKey(dict, "huge"));
    // All 64 bits are set, so both the low 32 bits and the full width read as -1 when signed.
    EXPECT_EQ(intForKey(dict, "u64"), -1);  // integers wrap as the platform's narrowing does
    EXPECT_EQ(longLongForKey(dict, "u64"), -1);
}

}  // namespace
