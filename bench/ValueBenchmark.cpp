// Speed of Value, JSON, archives and Dictionary on the shapes the app sees: a contact-list
// answer of 50,000 objects (about 20 MB) read, written and archived, simdjson's own walk of the
// same text as the yardstick, and key lookups in a 20-key dictionary.
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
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

std::string contactsJson()
{
    static const std::string text = [] {
        std::string out = "{\"code\":0,\"message\":\"ok\",\"contacts\":[";
        char buf[1024];
        for (int i = 0; i < 50'000; ++i) {
            std::snprintf(
                buf, sizeof buf,
                "%s{\"userID\":\"u%08d\",\"account\":\"user%d\",\"name\":\"张伟 %d\","
                "\"pinyin\":\"zhangwei%d\",\"email\":\"user%d@corp.example.com\","
                "\"mobile\":\"138%08d\",\"telephone\":\"010-6%07d\",\"corpID\":%d,"
                "\"department\":\"研发中心/平台部/基础组\",\"position\":\"Senior Engineer\","
                "\"gender\":%d,\"status\":%d,\"avatar\":\"https://img.example.com/a/%d.png\","
                "\"signature\":\"Line one\\nline \\\"two\\\" 😀\",\"updated\":%lld,"
                "\"score\":%d.%03d,\"isFriend\":%s,\"remark\":null,"
                "\"tags\":[\"t%d\",\"team\",\"night shift\"],\"order\":%d}",
                i == 0 ? "" : ",", i, i, i, i, i, i, i, 1000 + i % 7, i % 2, i % 4, i,
                1700000000000LL + i, i % 100, i % 1000, i % 3 == 0 ? "true" : "false", i % 50,
                i);
            out += buf;
        }
        out += "]}";
        return out;
    }();
    return text;
}

void BM_JsonParseContacts(benchmark::State& state)
{
    const std::string& text = contactsJson();
    for (auto _ : state) {
        Value v = Json::parse(text);
        if (v.isAbsent()) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseContacts)->Unit(benchmark::kMillisecond);

// The same, with each result destroyed outside the timed part: building only.
void BM_JsonParseContactsBuildOnly(benchmark::State& state)
{
    const std::string& text = contactsJson();
    for (auto _ : state) {
        Value v = Json::parse(text);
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
        state.PauseTiming();
        Value v = Json::parse(text);
        state.ResumeTiming();
        v = Value();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValueDestroyContacts)->Unit(benchmark::kMillisecond);

// simdjson alone: parse to its DOM and visit every value, touching strings and numbers.
std::size_t walk(simdjson::dom::element e)
{
    using simdjson::dom::element_type;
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
        simdjson::dom::object object = e.get_object().value_unsafe();
        for (auto field : object)
            n += field.key.size() + walk(field.value);
        return n;
    }
    case element_type::STRING:
        return e.get_string().value_unsafe().size();
    default:
        return 1;
    }
}

void BM_SimdjsonDomWalkContacts(benchmark::State& state)
{
    const std::string& text = contactsJson();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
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
    Value v = Json::parse(contactsJson());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = Json::write(v);
        if (!text) {
            state.SkipWithError("write failed");
            break;
        }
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
    auto archive = foundation::KeyedArchiver::archivedData(Json::parse(contactsJson()));
    for (auto _ : state) {
        auto v = foundation::KeyedArchiver::unarchive(*archive);
        if (!v) {
            state.SkipWithError("unarchive failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive->size()));
}
BENCHMARK(BM_KeyedUnarchiveContacts)->Unit(benchmark::kMillisecond);

void BM_DictionaryLookup20Keys(benchmark::State& state)
{
    Value contact = Json::parse(contactsJson())["contacts"][std::size_t{7}];
    const Dictionary& d = contact.dictionary();
    std::vector<std::string> keys = d.keys();
    if (keys.size() != 20)
        state.SkipWithError("expected 20 keys");
    std::size_t i = 0;
    for (auto _ : state) {
        const Value& v = d.get(keys[i]);
        benchmark::DoNotOptimize(&v);
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_DictionaryLookup20Keys);

void BM_DictionaryLookup20KeysMissing(benchmark::State& state)
{
    Value contact = Json::parse(contactsJson())["contacts"][std::size_t{7}];
    const Dictionary& d = contact.dictionary();
    for (auto _ : state) {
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
        copy.mutableDictionary().set("code", Value(1));  // copy-on-write of the top level only
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ValueCopyAndDestroyContacts);

}  // namespace

BENCHMARK_MAIN();
