// Figures of the stand-in platform server on loopback, measured with raw libcurl on one
// kept-alive connection: authenticated GETs (the baseline the REST client's benchmark is held
// to), the gzip download of the 50,000-contact corp, and a 10 MB multipart upload.
#include "testservers/platform/PlatformServer.h"
#include "tools/wire/Json.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

namespace {

// Starts one server in this process, signs in to it once and times transfers against it with plain
// curl handles. The shared fixture gives its base URL to the benchmarks and its token to the two
// that send GETs, while each benchmark has a handle of its own. Responses arrive through collect,
// which appends each chunk to the caller's string, so that string is cleared between transfers. It
// returns the full byte count because curl takes a smaller one as a failed write and aborts the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Fixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::string token;

    Fixture()
    {
        platformserver::ServerOptions options;
        options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
        options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
        server = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        // The corp is generated only once the server has started, since || stops at the first
        // failure. 9000 is the corp that the download benchmark names in its URL.
        if (!server->start(&error) || !server->generateLargeCorp(9000, 50000, 500, 10001, &error))
            std::abort();
        CURL* curl = curl_easy_init();
        std::string body;
        std::string url = server->baseUrl() + "login_sc/oauth/token";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, "c0ffe921-5d3e-4e6f-8a1b-2c9d0e7f6a53:");
        // Setting POSTFIELDS makes this request a POST. curl keeps the pointer without copying the
        // text, so the text must live until the transfer ends, as a literal does.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
            "grant_type=password&username=13800000001&password=zhangwei-pass1");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        token = wire::Json::parse(body).value_or(wire::Json())["access_token"].asString();
    }
};

Fixture& fixture()
{
    // Built on the first call. The benchmarks call this before their timed loops, so start-up and
    // sign-in stay out of the figures.
    static Fixture f;
    return f;
}

curl_slist* apiHeaders(const std::string& token)
{
    // curl_slist_append copies the text, so the temporary string may go at once. The caller owns
    // the list and frees it after the last transfer, because the handle stores only the pointer.
    curl_slist* h = nullptr;
    h = curl_slist_append(h, ("Authorization: Bearer " + token).c_str());
    h = curl_slist_append(h, "Content-Type: application/x-www-form-urlencoded;charset=UTF-8");
    h = curl_slist_append(h, "Accept: application/vnd.direruz-cn.v1+json");
    h = curl_slist_append(h, "User-Agent: direruz/ios/1.0.0.1");
    return h;
}

// 1,000 sequential authenticated GETs on one kept-alive connection.
void BM_RawCurlAuthenticatedGets(benchmark::State& state)
{
    Fixture& f = fixture();
    CURL* curl = curl_easy_init();
    curl_slist* headers = apiHeaders(f.token);
    std::string url = f.server->baseUrl() + "rizi_za/v1/users/permission";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            body.clear();
            if (curl_easy_perform(curl) != CURLE_OK)
                state.SkipWithError("request failed");
        }
    }
    // kIsRate divides the request count by the elapsed seconds and kInvert turns that into seconds
    // per request. With 2 iterations in 0.5 s, 2000 requests give 4000 per second, inverted
    // 0.00025 s, or 250 microseconds.
    state.counters["us_per_request"] = benchmark::Counter(
        1000 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_RawCurlAuthenticatedGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeCorpFastContactDownload(benchmark::State& state)
{
    Fixture& f = fixture();
    CURL* curl = curl_easy_init();
    curl_slist* headers = apiHeaders(f.token);
    // Sent as a plain header instead of through curl's own encoding option, so curl does not
    // unpack the answer. The body keeps the compressed bytes, and the time includes no
    // decompression.
    headers = curl_slist_append(headers, "Accept-Encoding: gzip");
    std::string url = f.server->baseUrl() + "rizi_za/v1/corps/9000/contact?fast=true";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("request failed");
    }
    state.counters["gzip_bytes"] = double(body.size());
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_LargeCorpFastContactDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMegabyteUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    std::string payload(10 << 20, 'x');
    CURL* curl = curl_easy_init();
    std::string url = f.server->baseUrl() + "pafs/rest/uploadservices/upload";
    std::string body;
    for (auto _ : state) {
        // The form is built anew in each round, inside the timing. curl_mime_data copies its
        // input, so the copy of the 10,485,760-byte payload is measured too.
        curl_mime* mime = curl_mime_init(curl);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "newimagetype");
        curl_mime_data(part, "5", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(mime);
        curl_mime_name(part, "fileName");
        curl_mime_data(part, "big.bin", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(mime);
        curl_mime_name(part, "big.bin");
        curl_mime_filename(part, "big.bin");
        curl_mime_type(part, "application/octet-stream");
        curl_mime_data(part, payload.data(), payload.size());
        body.clear();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Must be set again in each round, since the form of the round before has been freed.
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // curl reports CURLE_OK for an HTTP error status as well, so the answer is also searched
        // for the link that marks a stored upload.
        if (curl_easy_perform(curl) != CURLE_OK || body.find("original_link") == std::string::npos)
            state.SkipWithError("upload failed");
        curl_mime_free(mime);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_TenMegabyteUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
