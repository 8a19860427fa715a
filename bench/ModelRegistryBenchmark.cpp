// Filling models by property name from a parsed server answer, the way the stores and the
// REST client do it: 50,000 contact dictionaries of 20 keys into registered models.
#include "platform/foundation/Json.h"
#include "platform/foundation/ModelRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using foundation::Value;

// Times the step from parsed dictionaries to typed objects, with building and parsing the JSON
// left outside the measured loop. registerContact ties property names to the members of
// BenchContact, contacts produces the input, and the benchmark then asks the shared registry for
// one object per dictionary. A new field needs a member, a registration and a key in the JSON
// template, with the same name in the last two.
struct BenchContact : foundation::Model {
    std::string userID, account, name, pinyin, email, mobile, telephone, department, position;
    std::string avatar, signature;
    int corpID = 0, gender = 0, status = 0, order = 0;
    std::int64_t updated = 0;
    double score = 0;
    bool isFriend = false;
    Value remark, tags;
};

void registerContact()
{
    // The static initialiser registers the class once per process, even when the library calls the
    // benchmark function again to settle its iteration count.
    static bool done = [] {
        foundation::ModelClass<BenchContact>("BenchContact")
            .property("userID", &BenchContact::userID)
            .property("account", &BenchContact::account)
            .property("name", &BenchContact::name)
            .property("pinyin", &BenchContact::pinyin)
            .property("email", &BenchContact::email)
            .property("mobile", &BenchContact::mobile)
            .property("telephone", &BenchContact::telephone)
            .property("corpID", &BenchContact::corpID)
            .property("department", &BenchContact::department)
            .property("position", &BenchContact::position)
            .property("gender", &BenchContact::gender)
            .property("status", &BenchContact::status)
            .property("avatar", &BenchContact::avatar)
            .property("signature", &BenchContact::signature)
            .property("updated", &BenchContact::updated)
            .property("score", &BenchContact::score)
            .property("isFriend", &BenchContact::isFriend)
            .property("remark", &BenchContact::remark)
            .property("tags", &BenchContact::tags)
            .property("order", &BenchContact::order);
        return true;
    }();
    (void)done;
}

Value contacts()
{
    std::string text = "[";
    char buf[1024];
    for (int i = 0; i < 50'000; ++i) {
        // The arguments follow the order of the conversions. For i = 5 they give userID u00000005,
        // corpID 1005, gender 1 and status "1", which is quoted although its member is an int. A
        // record must fit in buf: snprintf cuts off a longer one, and the whole text would no
        // longer parse.
        std::snprintf(buf, sizeof buf,
            "%s{\"userID\":\"u%08d\",\"account\":\"user%d\",\"name\":\"张伟 %d\","
            "\"pinyin\":\"zhangwei%d\",\"email\":\"user%d@corp.example.com\","
            "\"mobile\":\"138%08d\",\"telephone\":\"010-6%07d\",\"corpID\":%d,"
            "\"department\":\"研发中心/平台部\",\"position\":\"Engineer\","
            "\"gender\":%d,\"status\":\"%d\",\"avatar\":\"https://img.example.com/%d\","
            "\"signature\":\"hello\",\"updated\":%lld,\"score\":1.5,\"isFriend\":true,"
            "\"remark\":null,\"tags\":[\"a\"],\"order\":%d}",
            i == 0 ? "" : ",", i, i, i, i, i, i, i, 1000 + i % 7, i % 2, i % 4, i,
            1700000000000LL + i, i);
        text += buf;
    }
    text += "]";
    return foundation::Json::parse(text);
}

void BM_ModelsFromDictionaries(benchmark::State& state)
{
    registerContact();
    Value list = contacts();
    auto& registry = foundation::ModelRegistry::shared();
    for (auto _ : state) {
        for (const Value& item : list.array())
            benchmark::DoNotOptimize(registry.fromDictionary<BenchContact>(item.dictionary()));
    }
    // Counts contacts instead of passes over the list: 3 iterations make 150,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.count()));
}
BENCHMARK(BM_ModelsFromDictionaries)->Unit(benchmark::kMillisecond);

}  // namespace
