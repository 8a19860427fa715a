/*
 * Checks that values and registered model objects survive archiving, that the byte format stays
 * fixed, and that damaged or hostile input is refused with an error. An archive is four letters, a
 * version byte, a body of tagged values and a four-byte checksum. Tests of the format build bodies
 * by hand and pass them to handMade, which adds the header and a checksum from crcOf, so that
 * decoding gets past the checksum and reaches the body. The model classes are registered once for
 * the suite, and every test that archives or decodes them relies on that.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {
namespace {

// The members cover text, two integer widths, a flag, a free-form value, a nested object and a
// list of objects, so one class takes the codec through each of these conversions.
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

// Many properties over one member: more entries than a one-byte count holds, all present
// or all absent together.
struct WideRecord : Model {
    Value shared;
};
// Counts are written seven bits to a byte, so 127 is the largest that fits in one; 130 becomes the
// two bytes 0x82 0x01.
constexpr int kWideProperties = 130;

class KeyedArchiverTest : public testing::Test {
protected:
    // Registration order matters: fields are archived in the order the properties are listed here,
    // and ObjectFormatIsStable spells out that order byte by byte.
    static void SetUpTestSuite()
    {
        ModelClass<WideRecord> wide("WideRecord");
        // All the names point at the same member, so setting shared once makes all 130 entries
        // present, and leaving it absent removes them all.
        for (int i = 0; i < kWideProperties; ++i)
            wide.property("p" + std::to_string(i), &WideRecord::shared);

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

// Archives and decodes a value, recording a failure if either half fails. An absent Value is
// returned in that case, which is also a legitimate result, so the recorded failure is what tells
// the two apart.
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
    // The list favours edges: the limits of each integer width, infinity, the smallest positive
    // double, text with an embedded NUL, empty containers, and absent next to null inside an
    // array.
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
        Value(Data {}),
        Value(Data { 0, 255, 128 }),
        Value(Date { -86400.5 }),
        Value(Array {}),
        Value(Array { Value(1), Value(), Value::null(), Value(Array { Value("x") }) }),
        Value(Dictionary {}),
        Value(Dictionary { { "z", Value(1) }, { "a", Value(Dictionary { { "", Value(2.5) } }) } }),
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.description());
        Value back = roundTrip(v);
        EXPECT_EQ(back, v);
        // Kind is compared separately from value, so a number that came back in another width
        // would be noticed even if it compared equal.
        EXPECT_EQ(back.kind(), v.kind());
    }
    // NaN is not equal to itself, so it cannot go through the equality check in the loop and is
    // examined by kind and isnan instead.
    Value nan = roundTrip(Value(std::nan("")));
    EXPECT_EQ(nan.kind(), ValueKind::Double);
    EXPECT_TRUE(std::isnan(nan.doubleValue()));
}

TEST_F(KeyedArchiverTest, DictionaryOrderSurvives)
{
    Dictionary d;
    // The keys are inserted unsorted, so a decoder that sorted them would return a, b, c and fail.
    for (const char* k : { "c", "a", "b" })
        d.set(k, Value(k));
    EXPECT_EQ(
        roundTrip(Value(d)).dictionary().keys(), (std::vector<std::string> { "c", "a", "b" }));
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
    message->payload = Value(Dictionary { { "text", Value("hi") }, { "at", Value(Date { 5 }) } });
    message->quoted = quoted;
    // The same quoted object is also put first in the replies, which sets up the check below that
    // decoding yields two separate copies.
    message->replies = { quoted, std::make_shared<ArchivedMessage>() };

    auto archive = KeyedArchiver::archivedObject(message);
    ASSERT_TRUE(archive.has_value());
    auto back = KeyedArchiver::unarchiveObject<ArchivedMessage>(*archive);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->messageID, "m1");
    EXPECT_EQ(back->sendTime, 1700000000123);
    EXPECT_TRUE(back->isRead);
    EXPECT_EQ(back->retries, 2);
    EXPECT_EQ(back->payload["at"].date(), Date { 5 });
    ASSERT_NE(back->quoted, nullptr);
    EXPECT_EQ(back->quoted->messageID, "m0");
    ASSERT_EQ(back->replies.size(), 2u);
    EXPECT_EQ(back->replies[0]->messageID, "m0");
    EXPECT_NE(back->replies[0], back->quoted);  // references are copied, not shared

    // Objects inside plain containers too (what user defaults store).
    Value inArray = roundTrip(Value(Array { Value(message) }));
    ASSERT_NE(inArray[std::size_t { 0 }].objectAs<ArchivedMessage>(), nullptr);
    EXPECT_EQ(inArray[std::size_t { 0 }].objectAs<ArchivedMessage>()->quoted->messageID, "m0");
}

// Builds an archive by hand so a test can shape the fields freely.
Data handMade(const std::vector<std::uint8_t>& body, std::uint8_t version = 1);

TEST_F(KeyedArchiverTest, DecodingSetsOnlyPresentKeysAfterDefaultConstruction)
{
    // An object archive with one field and one unknown field.
    std::vector<std::uint8_t> body = { 15, 15 };
    // The two 15s above mean different things: the first is the object tag, the second the length
    // of the class name, which has fifteen letters.
    for (char c : std::string("ArchivedMessage"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(2);  // two entries
    // Each key is preceded by its length, and archived keys carry an underscore before the
    // property name: "_retries" is 8 bytes.
    body.push_back(8);
    for (char c : std::string("_retries"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.insert(body.end(), { 4, 7, 0, 0, 0 });  // int32 7
    // "_ghost" matches no registered property. Decoding has to read past its value and carry on
    // rather than fail.
    body.push_back(6);
    for (char c : std::string("_ghost"))
        body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(3);  // true
    // The counter is static and keeps growing across tests, so only the difference from this
    // starting point means anything.
    int before = ArchivedMessage::constructed;
    std::string error;
    auto back = KeyedArchiver::unarchiveObject<ArchivedMessage>(handMade(body), &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(ArchivedMessage::constructed, before + 1);
    // Only retries had an entry; the checks after this one show that the other members keep their
    // default values.
    EXPECT_EQ(back->retries, 7);
    EXPECT_EQ(back->messageID, "");
    EXPECT_FALSE(back->isRead);
}

std::uint32_t crcOf(const Data& d);

// Wraps a body as a complete archive: the four letters, the version, the body, then the checksum.
// The body is not checked in any way, which is what lets tests pass malformed ones with a valid
// checksum.
Data handMade(const std::vector<std::uint8_t>& body, std::uint8_t version)
{
    Data d;
    // The extra 9 bytes are four letters, one version byte and four checksum bytes.
    d.reserve(body.size() + 9);
    for (std::uint8_t b : { std::uint8_t { 'O' }, std::uint8_t { 'B' }, std::uint8_t { 'K' },
             std::uint8_t { 'A' }, version })
        d.push_back(b);
    for (std::uint8_t b : body)
        d.push_back(b);
    // The checksum must be taken here, after the body is added and before the trailer, because it
    // covers the header and the body but not itself.
    std::uint32_t crc = crcOf(d);
    // The lowest byte goes first: a checksum of 0x11223344 is appended as 44 33 22 11.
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
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(KeyedArchiverTest, FormatIsStable)
{
    // A fixed value's bytes: stores written today must read tomorrow.
    auto archive = KeyedArchiver::archivedData(
        Value(Dictionary { { "a", Value(1) }, { "b", Value(Array { Value("x"), Value(true) }) } }));
    ASSERT_TRUE(archive.has_value());
    // Read in order: dictionary tag 14 with 2 entries; key "a" of length 1, then int32 tag 4 and
    // the value 1 in four bytes; key "b", then array tag 13 with 2 elements, the string "x" under
    // tag 10, and true as tag 3.
    Data expected = handMade({ 14, 2, 1, 'a', 4, 1, 0, 0, 0, 1, 'b', 13, 2, 10, 1, 'x', 3 });
    EXPECT_EQ(*archive, expected);
}

TEST_F(KeyedArchiverTest, ObjectFormatIsStable)
{
    // Absent values (payload, quoted) are left out; an empty list is kept.
    auto message = std::make_shared<ArchivedMessage>();
    message->messageID = "m";
    auto archive = KeyedArchiver::archivedObject(message);
    ASSERT_TRUE(archive.has_value());

    std::vector<std::uint8_t> body = { 15, 15 };
    // Appends only the characters, so the length byte has to be pushed before each call.
    auto text = [&body](std::string_view s) { body.insert(body.end(), s.begin(), s.end()); };
    text("ArchivedMessage");
    // Five of the seven properties are written, since payload and quoted are absent and are not
    // counted.
    body.push_back(5);
    body.push_back(10);
    text("_messageID");
    body.insert(body.end(), { 10, 1, 'm' });
    body.push_back(9);
    text("_sendTime");
    // Tag 6 is a 64-bit integer and takes eight bytes even for zero, while the 32-bit retries
    // below takes four after tag 4.
    body.insert(body.end(), { 6, 0, 0, 0, 0, 0, 0, 0, 0 });
    body.push_back(7);
    text("_isRead");
    // False is a tag of its own, 2, with no bytes after it.
    body.push_back(2);
    body.push_back(8);
    text("_retries");
    body.insert(body.end(), { 4, 0, 0, 0, 0 });
    body.push_back(8);
    text("_replies");
    // An array with no elements is still a value: tag 13 and a count of 0.
    body.insert(body.end(), { 13, 0 });
    EXPECT_EQ(*archive, handMade(body));
}

// An object's entries are the registry's archive dictionary, whatever their number.
TEST_F(KeyedArchiverTest, ObjectEntriesAreTheArchiveDictionary)
{
    auto withAbsent = std::make_shared<ArchivedMessage>();
    auto full = std::make_shared<ArchivedMessage>();
    full->messageID = "full";
    full->payload = Value(Array { Value(1), Value::null() });
    full->quoted = std::make_shared<ArchivedMessage>();
    full->replies = { std::make_shared<ArchivedMessage>() };
    auto wideEmpty = std::make_shared<WideRecord>();
    auto wideFull = std::make_shared<WideRecord>();
    wideFull->shared = Value("x");

    // The wide records test both ends of the count: one writes 0 entries out of 130, the other
    // needs two bytes to write 130.
    const std::vector<std::pair<const char*, std::shared_ptr<Object>>> objects = {
        { "absent fields", withAbsent },
        { "every field", full },
        { "no entries out of many", wideEmpty },
        { "two-byte count", wideFull },
    };
    for (const auto& [name, object] : objects) {
        SCOPED_TRACE(name);
        auto archive = KeyedArchiver::archivedObject(object);
        ASSERT_TRUE(archive.has_value());
        // The same bytes as the dictionary archived on its own, but for the object's header.
        auto plain = KeyedArchiver::archivedData(
            Value(ModelRegistry::shared().archiveDictionary(*object)));
        ASSERT_TRUE(plain.has_value());
        std::string className = ModelRegistry::shared().classNameOf(*object);
        // A single length byte is enough because both class names are shorter than 128 characters.
        std::vector<std::uint8_t> body = { 15, static_cast<std::uint8_t>(className.size()) };
        body.insert(body.end(), className.begin(), className.end());
        // Skips the five header bytes and the dictionary tag, 6 in all, and drops the four
        // checksum bytes. What is left is the entry count and the entries, which an object stores
        // in the same form.
        body.insert(body.end(), plain->begin() + 6, plain->end() - 4);
        EXPECT_EQ(*archive, handMade(body));

        auto back = KeyedArchiver::unarchiveObject<Object>(*archive);
        ASSERT_NE(back, nullptr);
        // Archiving the decoded object again and comparing bytes checks all its archived fields at
        // once, for either class, without naming them.
        EXPECT_EQ(KeyedArchiver::archivedObject(back), archive);
    }
}

// Entries are applied one by one in archive order, and the outcome must be what a dictionary with
// those entries would give, including repeated, unknown and badly prefixed keys.
TEST_F(KeyedArchiverTest, ObjectEntriesApplyAsTheirDictionaryWould)
{
    struct Entry {
        std::string key;
        std::vector<std::uint8_t> value;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        int retries;
        std::string messageID;
    };
    const std::vector<std::uint8_t> seven = { 4, 7, 0, 0, 0 };
    const std::vector<std::uint8_t> nine = { 4, 9, 0, 0, 0 };
    // The repeated-key cases depend on order. Seven then nine gives 9; seven then an absent value
    // (tag 0) leaves 7; "a" then null (tag 1) clears the text to empty. Keys without the
    // underscore, or with nothing after it, leave retries at 0.
    const std::vector<Case> cases = {
        { "in property order", { { "_messageID", { 10, 1, 'a' } }, { "_retries", seven } }, 7,
            "a" },
        { "out of order", { { "_retries", seven }, { "_messageID", { 10, 1, 'a' } } }, 7, "a" },
        { "last of a repeated key", { { "_retries", seven }, { "_retries", nine } }, 9, "" },
        { "absent value sets nothing", { { "_retries", seven }, { "_retries", { 0 } } }, 7, "" },
        { "null clears", { { "_messageID", { 10, 1, 'a' } }, { "_messageID", { 1 } } }, 0, "" },
        { "keys without the prefix", { { "retries", seven }, { "_", seven }, { "", seven } }, 0,
            "" },
        { "unknown keys", { { "_ghost", seven }, { "_retries", nine } }, 9, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> body = { 15, 15 };
        for (char ch : std::string("ArchivedMessage"))
            body.push_back(static_cast<std::uint8_t>(ch));
        // Counts and lengths are written as single bytes here, which holds only while they stay
        // below 128.
        body.push_back(static_cast<std::uint8_t>(c.entries.size()));
        for (const Entry& e : c.entries) {
            body.push_back(static_cast<std::uint8_t>(e.key.size()));
            body.insert(body.end(), e.key.begin(), e.key.end());
            body.insert(body.end(), e.value.begin(), e.value.end());
        }
        std::string error;
        auto back = KeyedArchiver::unarchiveObject<ArchivedMessage>(handMade(body), &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(back->retries, c.retries);
        EXPECT_EQ(back->messageID, c.messageID);
    }
}

TEST_F(KeyedArchiverTest, EveryTruncationAndEveryFlippedByteIsRejected)
{
    auto message = std::make_shared<ArchivedMessage>();
    message->messageID = "cut";
    message->payload = Value(Array { Value(1.5), Value(Data { 1, 2, 3 }), Value("中") });
    auto archive = KeyedArchiver::archivedData(Value(Array { Value(message), Value(UINT64_MAX) }));
    ASSERT_TRUE(archive.has_value());

    // The loop stops short of the full size, so each prefix it tries lacks at least the last
    // checksum byte.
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
        // XOR with a nonzero constant changes the byte whatever it was, so no pass tests an
        // unmodified archive by accident. The loop covers the header, the body and the checksum
        // alike.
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
    // Each pair opens an array holding one element, so the null pushed afterwards sits one level
    // deeper than kMaxDepth arrays would put it.
    for (std::size_t i = 0; i < KeyedArchiver::kMaxDepth + 1; ++i)
        deep.insert(deep.end(), { 13, 1 });  // an array of one element
    deep.push_back(1);
    // With valid checksums, refusal has to come from parsing the body or the version. The huge
    // count is nine bytes that decode to 2^63 - 1, far more elements than the input holds; the
    // overlong number has ten bytes, or 70 bits, too many for 64. The newer version carries a
    // valid null, so only the version byte is at issue.
    const std::vector<Case> cases = {
        { "empty body", {} },
        { "unknown tag", { 99 } },
        { "string longer than the input", { 10, 200, 1, 'a' } },
        { "huge array count", { 13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F } },
        { "varint too long", { 10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F } },
        { "trailing bytes", { 1, 1 } },
        { "truncated int64", { 6, 1, 2, 3 } },
        { "unknown class", { 15, 3, 'Z', 'z', 'z', 0 } },
        { "unknown class with fields", { 15, 3, 'Z', 'z', 'z', 1, 2, '_', 'a', 3 } },
        { "object entry truncated", { 15, 1, 'Z', 1, 2, '_', 'a' } },
        { "object entry of unknown kind", { 15, 1, 'Z', 1, 2, '_', 'a', 99 } },
        { "newer version", { 1 }, 2 },
        { "nested too deep", deep },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(KeyedArchiver::unarchive(handMade(c.body, c.version), &error).has_value());
        EXPECT_FALSE(error.empty());
    }
    // These bytes are written out in full because handMade starts each archive with 'O' and so
    // cannot produce a wrong first letter.
    EXPECT_FALSE(
        KeyedArchiver::unarchive(Data { 'X', 'B', 'K', 'A', 1, 1, 0, 0, 0, 0 }).has_value());
}

TEST_F(KeyedArchiverTest, EncodingRefusesUnregisteredObjectsAndCycles)
{
    std::string error;
    // The base Object was not registered by this suite, so it has no class name to write in the
    // archive.
    EXPECT_FALSE(KeyedArchiver::archivedData(Value(std::make_shared<Object>()), &error));
    EXPECT_FALSE(error.empty());

    auto a = std::make_shared<ArchivedMessage>();
    a->quoted = a;  // a cycle
    // Clearing the text first makes sure that the next check sees a message from the cycle and not
    // the one left by the unregistered object.
    error.clear();
    EXPECT_FALSE(KeyedArchiver::archivedObject(a, &error).has_value());
    EXPECT_FALSE(error.empty());
    // Breaks the cycle by hand; an object that owns itself through a shared_ptr would never be
    // freed.
    a->quoted.reset();

    Value deep(1);
    // Wraps a number in one array more than kMaxDepth, so the encoder is held to the same limit as
    // the decoder and does not write archives that could not be read back.
    for (std::size_t i = 0; i < KeyedArchiver::kMaxDepth + 1; ++i)
        deep = Value(Array { std::move(deep) });
    EXPECT_FALSE(KeyedArchiver::archivedData(deep).has_value());
}

}  // namespace
}  // namespace foundation
