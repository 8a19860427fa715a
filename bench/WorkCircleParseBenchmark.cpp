// The work circle's answer parser beside its baseline in the same run: a type-1 answer of 1,000
// moments (emoticons and links in the text, 0-9 pictures, up to five likers and ten comments)
// parsed into records, against parsing the same body into foundation::Value alone. The target
// is records within 2x of the plain parse; a third figure adds freeing the records.
#include "app/UI/workCircle/logic/FindingdataAnalysis.h"

#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

std::string person(int i)
{
    return R"({"phone":"138000)" + std::to_string(10000 + i % 50) + R"(","name":"同事)"
        + std::to_string(i % 50) + R"(","avatar":"http://127.0.0.1:8080/rizi_za/v1/users/)"
        + std::to_string(10000 + i % 50)
        + R"(/avatar","gid":1001,"leaderPhoneVisibility":0,"shortnum":"601","email":"u@example.com","orgname":["研发部","财务部"]})";
}

std::string entry(int id, int i, bool like)
{
    return R"({"comment_id":)" + std::to_string(like ? 0 : id) + R"(,"like_id":)"
        + std::to_string(like ? id : 0) + R"(,"content":")" + (like ? "" : "好的[微笑]收到")
        + R"(","owner_id":")" + std::to_string(10000 + i % 50)
        + R"(_1001","create_time":"2026-12-14 09:06:00","userinfo":)" + person(i) + "}";
}

std::string answerOf1000Moments()
{
    std::string out = R"({"result":1,"moments":[)";
    int entryId = 1;
    for (int i = 0; i < 1000; ++i) {
        std::string img = "[";
        for (int p = 0; p < i % 10; ++p) {
            img += std::string(p ? "," : "")
                + R"({\"small_link\":\"http://127.0.0.1:8080/pafs/files/0123456789abcdef/small\",\"real_link\":\"http://127.0.0.1:8080/pafs/files/0123456789abcdef/original\",\"imagesize\":\"imageSize0.750000\"})";
        }
        img += "]";
        std::string comments, likes;
        for (int c = 0; c < i % 11; ++c)
            comments += (c ? "," : "") + entry(entryId++, i + c, false);
        for (int l = 0; l < i % 6; ++l)
            likes += (l ? "," : "") + entry(entryId++, i + l, true);
        out += std::string(i ? "," : "") + R"({"moment_id":)" + std::to_string(100000 - i)
            + R"(,"content":"周会改到三点[微笑] 详情见 www.example.com/agenda 和 http://example.org/x?a=1 [鼓掌][鼓掌]","owner_id":")"
            + std::to_string(10000 + i % 50) + R"(_1001","comment_num":)" + std::to_string(i % 11)
            + R"(,"like_num":)" + std::to_string(i % 6)
            + R"(,"create_time":"2026-12-14 09:05:00","liked":)" + std::to_string(i % 2)
            + R"(,"img":")" + img + R"(","userinfo":)" + person(i) + R"(,"comments":[)" + comments
            + R"(],"likes":[)" + likes + R"(],"top":0})";
    }
    return out + "]}";
}

const std::string& body()
{
    static const std::string text = answerOf1000Moments();
    return text;
}

void BM_JsonParseAlone(benchmark::State& state)
{
    (void)body();  // built outside the timing
    for (auto _ : state) {
        foundation::Value value = foundation::Json::parse(body());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body().size()));
}
BENCHMARK(BM_JsonParseAlone)->Unit(benchmark::kMillisecond);

// The records outlive the parse (the screen keeps them), so freeing them is left out of the
// timing; the parsed Value is freed inside it, as in the baseline.
void BM_ParseIntoRecords(benchmark::State& state)
{
    (void)body();
    std::size_t moments = 0;
    for (auto _ : state) {
        std::optional<EcircleMomentList> list;
        {
            foundation::Value value = foundation::Json::parse(body());
            list = FindingdataAnalysis::analysisWithResponseArray(value["moments"]);
        }
        moments = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    if (moments != 1000)
        state.SkipWithError("the answer did not read as 1,000 moments");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body().size()));
}
BENCHMARK(BM_ParseIntoRecords)->Unit(benchmark::kMillisecond);

// The same with the records freed inside the timing, for the whole cost of one answer.
void BM_ParseIntoRecordsAndFree(benchmark::State& state)
{
    (void)body();
    for (auto _ : state) {
        foundation::Value value = foundation::Json::parse(body());
        auto list = FindingdataAnalysis::analysisWithResponseArray(value["moments"]);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body().size()));
}
BENCHMARK(BM_ParseIntoRecordsAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
