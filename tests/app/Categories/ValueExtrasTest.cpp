/*
 * Checks the helpers on Value: the emptiness tests, key lookup by object, deep copying, the
 * console description and the JSON conversions in both directions. Each test builds its values in
 * place and shares no state with the others, so they run in any order. Absent, null and empty
 * values recur because the helpers have to answer them without failing.
 */
#include "app/Categories/ValueExtras.h"

#include <gtest/gtest.h>

#include <string>

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

namespace {

// Only the absent value, null and the empty string count as empty. Zero, the text "0" and an array
// without elements are all present values, so a plain truth test could not replace this helper.
TEST(ValueExtrasTest, IsNotEmpty)
{
    struct Case {
        Value value;
        bool notEmpty;
    } cases[] = {
        { Value(), false },
        { Value::null(), false },
        { Value(""), false },
        { Value("0"), true },
        { Value(0), true },
        { Value(Array {}), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNotEmpty(c.value), c.notEmpty) << c.value.description();
}

TEST(ValueExtrasTest, NullAnswersEmptyScalars)
{
    const Value null = Value::null();
    EXPECT_EQ(null.length(), 0u);
    EXPECT_EQ(null.longLongValue(), 0);
    EXPECT_EQ(null.intValue(), 0);
}

TEST(ValueExtrasTest, KeyForObjectComparesText)
{
    // "b" and "c" hold the same text, so the lookup also settles which key wins on a duplicate:
    // the first, "b".
    const Value dict(Dictionary { { "a", Value(1) }, { "b", Value("x") }, { "c", Value("x") } });
    EXPECT_EQ(keyForObject(dict, "x"), Value("b"));
    // The number 1 is found by the text "1", since values are compared by their text and not by
    // their type.
    EXPECT_EQ(keyForObject(dict, "1"), Value("a"));
    EXPECT_TRUE(keyForObject(dict, "y").isAbsent());
    EXPECT_TRUE(keyForObject(Value::null(), "x").isAbsent());
}

TEST(ValueExtrasTest, ContainerMutableCopyIsIndependent)
{
    const Value original(Array { Value(Dictionary { { "k", Value("v") } }) });
    Value copy = containerMutableCopy(original);
    // The write goes through two levels, array and then dictionary. A copy of the outer array
    // alone would still share the inner dictionary and change the original too.
    copy.mutableArray()[0].mutableDictionary().set("k", Value("changed"));
    EXPECT_EQ(original[0]["k"], Value("v"));
    EXPECT_EQ(copy[0]["k"], Value("changed"));
}

TEST(ValueExtrasTest, EmptyOrNilChecks)
{
    EXPECT_TRUE(checkDictionaryIsEmptyOrNil(Value()));
    EXPECT_TRUE(checkDictionaryIsEmptyOrNil(Value(Dictionary {})));
    EXPECT_FALSE(checkDictionaryIsEmptyOrNil(Value(Dictionary { { "a", Value(1) } })));
    EXPECT_TRUE(checkArrayIsEmptyOrNil(Value::null()));
    EXPECT_FALSE(checkArrayIsEmptyOrNil(Value(Array { Value(1) })));
}

TEST(ValueExtrasTest, ConsoleText)
{
    // Entries end in a comma, and only the last comma of the whole text is dropped. That is why
    // the nested array keeps the one after 1 while "<null>" and the top-level "b" have none.
    struct Case {
        Value value;
        // no
        std::string text;
    } cases[] = {
        { Value(Dictionary { { "名字", Value("张三") } }), "{\n\t名字 = 张三\n}" },
        { Value(Array {}), "[\n]" },
        { Value(Dictionary {}), "{\n}" },
        { Value(Array { Value(1), Value("b") }), "[\n1,\nb\n]" },
        { Value(Dictionary { { "a", Value(Array { Value(1) }) }, { "b", Value::null() } }),
            "{\n\ta = [\n1,\n],\n\tb = <null>\n}" },
        { Value(7), "7" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionWithLocale(c.value), c.text);
}

TEST(ValueExtrasTest, ConsoleTextOfADeepValueDoesNotRecurse)
{
    // Wraps an empty array 100000 times. Each level adds "[\n" before and ",\n]" after, so the
    // text has 3 + 500000 - 1 = 500002 characters.
    Value deep(Array {});
    for (int i = 0; i < 100000; ++i)
        deep = Value(Array { std::move(deep) });
    std::string text = descriptionWithLocale(deep);
    // "[\n]" inside, five characters per level, one comma dropped.
    EXPECT_EQ(text.size(), 3u + 5u * 100000 - 1);
}

TEST(ValueExtrasTest, JsonConversions)
{
    EXPECT_EQ(tbObjectFromJSONString("3"), Value(3));
    // The mutable variant answers containers only: the bare number 3 parses for the plain variant
    // but comes back absent here.
    EXPECT_TRUE(tbMutableObjectFromJSONString("3").isAbsent());
    EXPECT_EQ(tbMutableObjectFromJSONString("{\"a\":1}"), Value(Dictionary { { "a", Value(1) } }));
    EXPECT_EQ(objectFromJSONString("[\"中\"]"), Value(Array { Value("中") }));
    for (const char* bad : { "", "{", "nul", "[1,]", "\"unterminated" }) {
        EXPECT_TRUE(tbObjectFromJSONString(bad).isAbsent()) << bad;
        EXPECT_TRUE(tbMutableObjectFromJSONString(bad).isAbsent()) << bad;
    }
    // A lone string is wrapped in an array, while the lone boolean below is written bare.
    EXPECT_EQ(JSONString(Value("a\"b")), "[\"a\\\"b\"]");
    EXPECT_EQ(JSONString(Value(Dictionary { { "k", Value(1) } })), "{\"k\":1}");
    EXPECT_EQ(JSONString(Value(true)), "true");
    // An absent value and raw bytes have no JSON form, which is reported as no text at all and not
    // as an empty one.
    EXPECT_EQ(JSONString(Value()), std::nullopt);
    EXPECT_EQ(JSONString(Value(foundation::Data { 1 })), std::nullopt);
    auto data = JSONData(Value(Array { Value(1) }));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "[1]");
}

}  // namespace
