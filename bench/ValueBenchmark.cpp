// Speed of Value, JSON, archives and Dictionary on the shapes the app sees: a contact-list
// answer of 50,000 objects (about 20 MB) read, written and archived, simdjson's own walk of the
// same text as the yardstick, key lookups in a 20-key dictionary, one 40-field record archived
// the way the message table stores each row, and the host time zone that date texts ask for.
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using foundation::Dictionary;
using foundation::Json;
using foundation::Value;

// Every benchmark here that needs the contact list takes it from this one builder, so all of them
// work on identical text. The function returns a copy of its static string. Callers take it before
// their timed loop, so neither building nor copying the text is measured.
std::string contactsJson()
{
    // The lambda runs on the first call alone; later calls find the finished text.
    static const std::string text = [] {
        std::string out = "{\"code\":0,\"message\":\"ok\",\"contacts\":[";
        // A row comes to about 400 bytes, so it fits. snprintf cuts longer output short without
        // failing, which would leave broken JSON, so enlarge this buffer if the row grows much.
        char buf[1024];
        for (int i = 0; i < 50'000; ++i) {
            // The arguments must follow the order of the format's specifiers. The first is the
            // separator, a comma before every row but row 0. For i = 7 the row gets userID
            // u00000007, corpID 1000, gender 1, status 3, updated 1700000000007, score 7.007,
            // isFriend false and tag t7. The doubled backslashes reach the text as JSON escapes,
            // so a reader has to decode the signature rather than just copy it.
            std::snprintf(buf, sizeof buf,
                "%s{\"userID\":\"u%08d\",\"account\":\"user%d\",\"name\":\"张伟 %d\","
                "\"pinyin\":\"zhangwei%d\",\"email\":\"user%d@corp.example.com\","
                "\"mobile\":\"138%08d\",\"telephone\":\"010-6%07d\",\"corpID\":%d,"
                "\"department\":\"研发中心/平台部/基础组\",\"position\":\"Senior Engineer\","
                "\"gender\":%d,\"status\":%d,\"avatar\":\"https://img.example.com/a/%d.png\","
                "\"signature\":\"Line one\\nline \\\"two\\\" 😀\",\"updated\":%lld,"
                "\"score\":%d.%03d,\"isFriend\":%s,\"remark\":null,"
                "\"tags\":[\"t%d\",\"team\",\"night shift\"],\"order\":%d}",
                i == 0 ? "" : ",", i, i, i, i, i, i, i, 1000 + i % 7, i % 2, i % 4, i,
                1700000000000LL + i, i % 100, i % 1000, i % 3 == 0 ? "true" : "false", i % 50, i);
            out += buf;
        }
        out += "]}";
        return out;
    }();
    return text;
}

void BM_JsonParseContacts(benchmark::State& state)
{
    // Binding the returned copy to a const reference keeps it alive until the function ends.
    const std::string& text = contactsJson();
    for (auto _ : state) {
        // The value goes out of scope at the end of each pass, with the clock running, so this
        // figure covers building and teardown together. The next two benchmarks time them apart.
        Value v = Json::parse(text);
        if (v.isAbsent()) {
            // SkipWithError only marks the run as failed; it does not leave the loop, hence the
            // break.
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    // The library divides this total by the measured time to report a rate, here in bytes of JSON
    // text read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseContacts)->Unit(benchmark::kMillisecond);

// The same, with each result destroyed outside the timed part: building only.
void BM_JsonParseContactsBuildOnly(benchmark::State& state)
{
    const std::string& text = contactsJson();
    for (auto _ : state) {
        Value v = Json::parse(text);
        // The clock must stop before the assignment below, which drops the parsed tree. What is
        // left to destroy at the end of the pass is just an empty value.
        state.PauseTiming();
        v = Value();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseContactsBuildOnly)->Unit(benchmark::kMillisecond);

// Tearing down the parsed answer alone.
void BM_ValueDestroyContacts(benchmark::State& state)
{
    const std::string& text = contactsJson();
    for (auto _ : state) {
        // The reverse of the benchmark above: parsing happens with the clock stopped, and the
        // assignment after ResumeTiming is what gets measured.
        state.PauseTiming();
        Value v = Json::parse(text);
        state.ResumeTiming();
        v = Value();
    }
    // The rate is in bytes of the JSON text the tree came from, not of memory released, which lets
    // it be set beside the parse figures.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValueDestroyContacts)->Unit(benchmark::kMillisecond);

// simdjson alone: parse to its DOM and visit every value, touching strings and numbers.
std::size_t walk(simdjson::dom::element e)
{
    using simdjson::dom::element_type;
    // The result is a checksum of sorts that depends on every node, so the walk can't be optimised
    // away. Containers count 1 plus their contents, keys and strings their byte length. For
    // example {"tags":["t7","team"]} gives 1 + 4 + (1 + 2 + 4) = 12.
    switch (e.type()) {
    case element_type::ARRAY: {
        std::size_t n = 1;
        simdjson::dom::array array = e.get_array().value_unsafe();  // a copy: the result dies
        for (auto child : array)
            n += walk(child);
        return n;
    }
    case element_type::OBJECT: {
        std::size_t n = 1;
        // value_unsafe skips the error check, which is sound here because the switch has just
        // established the type. The same holds in the other cases.
        simdjson::dom::object object = e.get_object().value_unsafe();
        for (auto field : object)
            n += field.key.size() + walk(field.value);
        return n;
    }
    case element_type::STRING:
        return e.get_string().value_unsafe().size();
    // Numbers, booleans and null count 1 each.
    default:
        return 1;
    }
}

void BM_SimdjsonDomWalkContacts(benchmark::State& state)
{
    const std::string& text = contactsJson();
    // The parser sits outside the loop so that later passes reuse its buffers. It also owns the
    // document that root points into, so root has to be walked before the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // The final true lets simdjson copy the text into a padded buffer of its own, since a
        // std::string does not promise the spare bytes it reads past the end. That copy is part of
        // the measured time.
        auto error = parser.parse(text.data(), text.size(), true).get(root);
        if (error != simdjson::SUCCESS) {
            state.SkipWithError(simdjson::error_message(error));
            break;
        }
        benchmark::DoNotOptimize(walk(root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonDomWalkContacts)->Unit(benchmark::kMillisecond);

void BM_JsonWriteContacts(benchmark::State& state)
{
    // Parsed once ahead of the loop, so only writing is timed.
    Value v = Json::parse(contactsJson());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = Json::write(v);
        if (!text) {
            state.SkipWithError("write failed");
            break;
        }
        // Counts the bytes produced, as the written text need not be as long as the parsed one.
        bytes += text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonWriteContacts)->Unit(benchmark::kMillisecond);

void BM_JsonWritePrettyContacts(benchmark::State& state)
{
    Value v = Json::parse(contactsJson());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = Json::write(v, true);
        // A failed write adds nothing to the total and the loop goes on, unlike in
        // BM_JsonWriteContacts.
        bytes += text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonWritePrettyContacts)->Unit(benchmark::kMillisecond);

void BM_KeyedArchiveContacts(benchmark::State& state)
{
    Value v = Json::parse(contactsJson());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto archive = foundation::KeyedArchiver::archivedData(v);
        bytes += archive ? archive->size() : 0;
        benchmark::DoNotOptimize(archive);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_KeyedArchiveContacts)->Unit(benchmark::kMillisecond);

void BM_KeyedUnarchiveContacts(benchmark::State& state)
{
    // One archive made up front serves every pass.
    auto archive = foundation::KeyedArchiver::archivedData(Json::parse(contactsJson()));
    for (auto _ : state) {
        auto v = foundation::KeyedArchiver::unarchive(*archive);
        if (!v) {
            state.SkipWithError("unarchive failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    // The rate is over the archive's size, not the JSON's, so compare times rather than rates with
    // the parse benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive->size()));
}
BENCHMARK(BM_KeyedUnarchiveContacts)->Unit(benchmark::kMillisecond);

void BM_DictionaryLookup20Keys(benchmark::State& state)
{
    // The first subscript is a key, the second a position: this is the contact generated for i =
    // 7. The dictionary reference below points into this value, which therefore has to outlive the
    // loop.
    Value contact = Json::parse(contactsJson())["contacts"][std::size_t { 7 }];
    const Dictionary& d = contact.dictionary();
    std::vector<std::string> keys = d.keys();
    // No return is needed: once an error is set before the loop, the library runs no passes, so an
    // empty key list never reaches the index or the modulo below.
    if (keys.size() != 20)
        state.SkipWithError("expected 20 keys");
    std::size_t i = 0;
    for (auto _ : state) {
        const Value& v = d.get(keys[i]);
        // Passing the address forces the lookup to happen without copying the value found.
        benchmark::DoNotOptimize(&v);
        // Steps through positions 0 to 19 and back to 0, so the figure averages over all the keys
        // instead of favouring one.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_DictionaryLookup20Keys);

void BM_DictionaryLookup20KeysMissing(benchmark::State& state)
{
    Value contact = Json::parse(contactsJson())["contacts"][std::size_t { 7 }];
    const Dictionary& d = contact.dictionary();
    for (auto _ : state) {
        // contactsJson writes no such key, so every lookup is a miss.
        const Value& v = d.get("notAKeyOfIt");
        benchmark::DoNotOptimize(&v);
    }
}
BENCHMARK(BM_DictionaryLookup20KeysMissing);

void BM_ValueCopyAndDestroyContacts(benchmark::State& state)
{
    Value v = Json::parse(contactsJson());
    for (auto _ : state) {
        Value copy = v;
        // The key already exists with the value 0, so this replaces an entry and the dictionary
        // keeps its three keys. Without a write, the copy would go on sharing its storage and
        // little would be measured.
        copy.mutableDictionary().set("code", Value(1));  // copy-on-write of the top level only
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ValueCopyAndDestroyContacts);

// A record shaped like a stored message: 24 texts, 14 numbers and flags, three absent
// references and one nested payload record.
struct BenchPayload : foundation::Model {
    // Sizes are texts here too, such as "1080" for the width.
    std::string link, smallLink, name, path, length, width, height;
};

struct BenchRecord : foundation::Model {
    std::string t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11;
    std::string t12, t13, t14, t15, t16, t17, t18, t19, t20, t21, t22, t23;
    // The initialisers matter: benchRecord sets only a few fields, and the others must hold the
    // same values on every run.
    int n0 = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0, n5 = 0, n6 = 0, n7 = 0, n8 = 0, n9 = 0;
    bool f0 = false, f1 = false, f2 = false, f3 = false;
    std::shared_ptr<BenchPayload> payload, r0, r1, r2;
};

void registerRecord()
{
    // Both record benchmarks come through here; the static makes the registration happen once.
    static bool done = [] {
        foundation::ModelClass<BenchPayload>("BenchPayload")
            .property("link", &BenchPayload::link)
            .property("smallLink", &BenchPayload::smallLink)
            .property("name", &BenchPayload::name)
            .property("path", &BenchPayload::path)
            .property("length", &BenchPayload::length)
            .property("width", &BenchPayload::width)
            .property("height", &BenchPayload::height);
        // The properties are listed by hand, so a field added to BenchRecord needs its own line
        // here.
        foundation::ModelClass<BenchRecord>("BenchRecord")
            .property("t0", &BenchRecord::t0)
            .property("t1", &BenchRecord::t1)
            .property("t2", &BenchRecord::t2)
            .property("t3", &BenchRecord::t3)
            .property("t4", &BenchRecord::t4)
            .property("t5", &BenchRecord::t5)
            .property("t6", &BenchRecord::t6)
            .property("t7", &BenchRecord::t7)
            .property("t8", &BenchRecord::t8)
            .property("t9", &BenchRecord::t9)
            .property("t10", &BenchRecord::t10)
            .property("t11", &BenchRecord::t11)
            .property("t12", &BenchRecord::t12)
            .property("t13", &BenchRecord::t13)
            .property("t14", &BenchRecord::t14)
            .property("t15", &BenchRecord::t15)
            .property("t16", &BenchRecord::t16)
            .property("t17", &BenchRecord::t17)
            .property("t18", &BenchRecord::t18)
            .property("t19", &BenchRecord::t19)
            .property("t20", &BenchRecord::t20)
            .property("t21", &BenchRecord::t21)
            .property("t22", &BenchRecord::t22)
            .property("t23", &BenchRecord::t23)
            .property("n0", &BenchRecord::n0)
            .property("n1", &BenchRecord::n1)
            .property("n2", &BenchRecord::n2)
            .property("n3", &BenchRecord::n3)
            .property("n4", &BenchRecord::n4)
            .property("n5", &BenchRecord::n5)
            .property("n6", &BenchRecord::n6)
            .property("n7", &BenchRecord::n7)
            .property("n8", &BenchRecord::n8)
            .property("n9", &BenchRecord::n9)
            .property("f0", &BenchRecord::f0)
            .property("f1", &BenchRecord::f1)
            .property("f2", &BenchRecord::f2)
            .property("f3", &BenchRecord::f3)
            .property("payload", &BenchRecord::payload)
            .property("r0", &BenchRecord::r0)
            .property("r1", &BenchRecord::r1)
            .property("r2", &BenchRecord::r2);
        return true;
    }();
    (void)done;
}

std::shared_ptr<BenchRecord> benchRecord()
{
    // The classes have to be registered before a record is archived or read back, so building one
    // takes care of it.
    registerRecord();
    auto r = std::make_shared<BenchRecord>();
    // Only six texts, two numbers and one flag are filled. The other 18 texts stay empty, and r0
    // to r2 stay null.
    r->t0 = "6F1C29E4-B07A-4D58-83E2-C1A09B7D3F56";
    r->t1 = "alice_c1";
    r->t2 = "bob_c1";
    r->t3 = "2026-01-01 09:00:00";
    r->t4 = "file msg";
    r->t5 = "5f0c2a1b9e";
    r->n0 = 2;
    r->n1 = 1767229200;
    r->f0 = true;
    // The pointer starts out null, so the payload must exist before its fields are set.
    r->payload = std::make_shared<BenchPayload>();
    r->payload->link = "http://files.example.com/pafs/o/6F1C29E4.png";
    r->payload->smallLink = "http://files.example.com/pafs/s/6F1C29E4.png";
    r->payload->name = "IMG_0001.png";
    r->payload->path = "alice_c1/images/6F1C29E4.png";
    r->payload->length = "482133";
    r->payload->width = "1080";
    r->payload->height = "1920";
    return r;
}

void BM_KeyedArchiveRecord(benchmark::State& state)
{
    std::shared_ptr<BenchRecord> record = benchRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(foundation::KeyedArchiver::archivedObject(record));
}
BENCHMARK(BM_KeyedArchiveRecord);

void BM_KeyedUnarchiveRecord(benchmark::State& state)
{
    auto archive = foundation::KeyedArchiver::archivedObject(benchRecord());
    // Returning here keeps the loop from dereferencing an archive that was not made.
    if (!archive) {
        state.SkipWithError("archive failed");
        return;
    }
    // Each pass builds a new record and releases it, and both are timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(foundation::KeyedArchiver::unarchiveObject<BenchRecord>(*archive));
}
BENCHMARK(BM_KeyedUnarchiveRecord);

// The host's zone as date formatting asks for it when no zone was set.
void BM_TimeZoneCurrentHost(benchmark::State& state)
{
    // Clears any zone set earlier, so that the loop measures the host lookup and not a stored
    // choice.
    if (!foundation::TimeZone::setCurrent({}))
        state.SkipWithError("cannot reset the zone");
    for (auto _ : state)
        benchmark::DoNotOptimize(foundation::TimeZone::current());
}
BENCHMARK(BM_TimeZoneCurrentHost);

}  // namespace

// Expands to main, which runs the benchmarks registered above, so it must stand outside the
// unnamed namespace.
BENCHMARK_MAIN();
