#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace foundation {
namespace {

struct ArchivedMessage : Model {
    std::string messageID;
    std::int64_t sendTime = 0;
    bool isRead = false;
    int retries = 0;
    Value payload;
    std::shared_ptr<ArchivedMessage> quoted;
    std::vector<std::shared_ptr<ArchivedMessage>> replies;

    // Counts constructions, to show decoding runs no initialiser beyond the default one.
    static inline int constructed = 0;
    ArchivedMessage() { ++constructed; }
};

class KeyedArchiverTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ModelClass<ArchivedMessage>("ArchivedMessage")
            .property("messageID", &ArchivedMessage::messageID)
            .property("sendTime", &ArchivedMessage::sendTime)
            .property("isRead", &ArchivedMessage::isRead)
            .property("retries", &ArchivedMessage::retries)
            .property("payload", &ArchivedMessage::payload)
            .property("quoted", &ArchivedMessage::quoted)
            .property("replies", &ArchivedMessage::replies);
    }
};

Value roundTrip(const Value& v)
{
    std::string error;
    auto archive = KeyedArchiver::archivedData(v, &error);
    EXPECT_TRUE(archive.has_value()) << error;
    if (!archive)
        return Value();
    auto back = KeyedArchiver::unarchive(*archive, &error);
    EXPECT_TRUE(back.has_value()) << error;
    return back ? *back : Value();
}

TEST_F(KeyedArchiverTest, EveryKindRoundTripsWithItsKind)
{
    const std::vector<Value> values = {
        Value(),
        Value::null(),
        Value(true),
        Value(false),
        Value(INT32_MIN),
        Value(UINT32_MAX),
        Value(INT64_MIN),
        Value(UINT64_MAX),
        Value(-1.25f),
        Value(std::numeric_limits<double>::infinity()),
        Value(5e-324),
        Value(""),
        Value("中文 😀 \n\t\"quoted\""),
        Value(std::string("nul\0inside", 10)),
        Value(Data{}),
        Value(Data{0, 255, 128}),
        Value(Date{-86400.5}),
        Value(Array{}),
        Value(Array{Value(1), Value(), Value::null(), Value(Array{Value("x")})}),
        Value(Dictionary{}),
        Value(Dictionary{{"z", Value(1)}, {"a", Value(Dictionary{{"", Value(2.5)}})}}),
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.description());
        Value back = roundTrip(v);
        EXPECT_EQ(back, v);
        EXPECT_EQ(back.kind(), v.kind());
    }
    Value nan = roundTrip(Value(std::nan("")));
    EXPECT_EQ(nan.kind(), ValueKind::Double);
    EXPECT_TRUE(std::isnan(nan.doubleValue()));
}

TEST_F(KeyedArchiverTest, DictionaryOrderSurvives)
{
    Dictionary d;
    for (const char* k : {"c", "a", "b"})
        d.set(k, Value(k));
    EXPECT_EQ(roundTrip(Value(d)).dictionary().keys(), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(KeyedArchiverTest, ObjectsRoundTripThroughTheirClassWithNestedObjects)
{
    auto quoted = std::make_shared<ArchivedMessage>();
    quoted->messageID = "m0";
    auto message = std::make_shared<ArchivedMessage>();
    message->messageID = "m1";
    message->sendTime = 1700000000123;
    message->isRead = true;
    message->retries = 2;
    message->payload = Value(Dictionary{{"text", Value("hi")}, {"at", Value(Date{5})}});
    message->quoted = quoted;
    message->replies = {quoted, std::make_shared<ArchivedMessage>()};

    auto archive = KeyedArchiver::archivedObject(message);
    ASSERT_TRUE(archive.has_value());
    auto back = KeyedArchiver::unarchiveObject<ArchivedMessage>(*archive);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->messageID, "m1");
    EXPECT_EQ(back->sendTime, 1700000000123);
    EXPECT_TRUE(back->isRead);
    EXPECT_EQ(back->retries, 2);
    EXPECT_EQ(back->payload["at"].date(), Date{5});
    ASSERT_NE(back->quoted, nullptr);
    EXPECT_EQ(back->quoted->messageID, "m0");
    ASSERT_EQ(back->replies.size(), 2u);
    EXPECT_EQ(back->replies[0]->messageID, "m0");
    EXPECT_NE(back->replies[0], back->quoted);  // references are copied, not shared

    // Objects inside plain containers too (what user defaults store).
    Value inArray = roundTrip(Value(Array{Value(message)}));
    ASSERT_NE(inArray[std::size_t{0}].objectAs<ArchivedMessage>(), nullptr);
    EXPECT_EQ(inArray[std::size_t{0}].objectAs<ArchivedMessage>()->quoted->messageID, "m0");
}

// Builds an archive by hand so a test can shape the fields freely.
Data handMade(const std::vector<std::uint8_t>& body, std::uint8_t version = 1);

TEST_F(KeyedArchiverTest, DecodingSetsOnlyPresentKeysAfterDefaultConstruction)
{
    // An object archive with one field and one unknown field.
    std::vector<std::uint8_t> body = {15, 15};
    for (char c : std::string("ArchivedMessage"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(2);  // two entries
    body.push_back(8);
    for (char c : std::string("_retries"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.insert(body.end(), {4, 7, 0, 0, 0});  // int32 7
    body.push_back(6);
    for (char c : std::string("_ghost"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(3);  // true
    int before = ArchivedMessage::constructed;
    std::string error;
    auto back = KeyedArchiver::unarchiveObject<ArchivedMessage>(handMade(body), &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(ArchivedMessage::constructed, before + 1);
    EXPECT_EQ(back->retries, 7);
    EXPECT_EQ(back->messageID, "");
    EXPECT_FALSE(back->isRead);
}

std::uint32_t crcOf(const Data& d);

Data handMade(const std::vector<std::uint8_t>& body, std::uint8_t version)
{
    Data d;
    d.reserve(body.size() + 9);
    for (std::uint8_t b : {std::uint8_t{'O'}, std::uint8_t{'B'}, std::uint8_t{'K'},
                           std::uint8_t{'A'}, version})
        d.push_back(b);
    for (std::uint8_t b : body)
        d.push_back(b);
    std::uint32_t crc = crcOf(d);
    for (int i = 0; i < 4; ++i)
        d.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return d;
}

// The checksum as the archive's own trailer computes it: take it from a real archive's layout.
std::uint32_t crcOf(const Data& d)
{
    // CRC-32 (IEEE, reflected), bit by bit: independent of the code under test.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : d) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(KeyedArchiverTest, FormatIsStable)
{
    // A fixed value's bytes: stores written today must read tomorrow.
    auto archive = KeyedArchiver::archivedData(
        Value(Dictionary{{"a", Value(1)}, {"b", Value(Array{Value("x"), Value(true)})}}));
    ASSERT_TRUE(archive.has_value());
    Data expected = handMade({14, 2, 1, 'a', 4, 1, 0, 0, 0, 1, 'b', 13, 2, 10, 1, 'x', 3});
    EXPECT_EQ(*archive, expected);
}

TEST_F(KeyedArchiverTest, EveryTruncationAndEveryFlippedByteIsRejected)
{
    auto message = std::make_shared<ArchivedMessage>();
    message->messageID = "cut";
    message->payload = Value(Array{Value(1.5), Value(Data{1, 2, 3}), Value("中")});
    auto archive = KeyedArchiver::archivedData(Value(Array{Value(message), Value(UINT64_MAX)}));
    ASSERT_TRUE(archive.has_value());

    for (std::size_t cut = 0; cut < archive->size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string error;
        auto back = KeyedArchiver::unarchive(std::span(archive->data(), cut), &error);
        EXPECT_FALSE(back.has_value());
        EXPECT_FALSE(error.empty());
    }
    for (std::size_t at = 0; at < archive->size(); ++at) {
        SCOPED_TRACE(at);
        Data bad = *archive;
        bad[at] ^= 0x5A;
        EXPECT_FALSE(KeyedArchiver::unarchive(bad).has_value());
    }
}

TEST_F(KeyedArchiverTest, MalformedBodiesWithValidChecksumsAreRejected)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        std::uint8_t version = 1;
    };
    std::vector<std::uint8_t> deep;
    for (std::size_t i = 0; i < KeyedArchiver::kMaxDepth + 1; ++i)
        deep.insert(deep.end(), {13, 1});  // an array of one element
    deep.push_back(1);
    const std::vector<Case> cases = {
        {"empty body", {}},
        {"unknown tag", {99}},
        {"string longer than the input", {10, 200, 1, 'a'}},
        {"huge array count", {13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"varint too long", {10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"trailing bytes", {1, 1}},
        {"truncated int64", {6, 1, 2, 3}},
        {"unknown class", {15, 3, 'Z', 'z', 'z', 0}},
        {"newer version", {1}, 2},
        {"nested too deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(KeyedArchiver::unarchive(handMade(c.body, c.version), &error).has_value());
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(KeyedArchiver::unarchive(Data{'X', 'B', 'K', 'A', 1, 1, 0, 0, 0, 0}).has_value());
}

TEST_F(KeyedArchiverTest, EncodingRefusesUnregisteredObjectsAndCycles)
{
    std::string error;
    EXPECT_FALSE(KeyedArchiver::archivedData(Value(std::make_shared<Object>()), &error));
    EXPECT_FALSE(error.empty());

    auto a = std::make_shared<ArchivedMessage>();
    a->quoted = a;  // a cycle
    error.clear();
    EXPECT_FALSE(KeyedArchiver::archivedObject(a, &error).has_value());
    EXPECT_FALSE(error.empty());
    a->quoted.reset();

    Value deep(1);
    for (std::size_t i = 0; i < KeyedArchiver::kMaxDepth + 1; ++i)
        deep = Value(Array{std::move(deep)});
    EXPECT_FALSE(KeyedArchiver::archivedData(deep).has_value());
}

}  // namespace
}  // namespace foundation
