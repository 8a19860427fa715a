/*
 * Exercises the cloud file side of the test server over HTTP: downloads with their validator,
 * ranges and file name, preview pages, refusals and folder listings. The download and preview
 * tests first ask the API for a location, cut the scheme and host off it, and fetch the remaining
 * path through the raw client, so the address handed out and the route that serves it are checked
 * together. Expected bodies are either rebuilt from a formula on the file id or read from the
 * fixture folder. The tests rely on the seeded corp 1001 and its folder 3010.
 */
#include "tests/testservers/platform/ServerFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platformserver::test {
namespace {

// The download address the API hands out for `file` at `version`, as a path on the server.
std::string downloadPath(ApiClient& api, const std::string& file, int version)
{
    Answer a = api.get("corps/1001/files/" + file + "?version=" + std::to_string(version));
    EXPECT_EQ(a.status, 200) << a.body;
    std::string location = a.json()["location"].asString();
    size_t slash = location.find('/', location.find("//") + 2);
    return location.substr(slash);
}

// Rebuilds the content expected of a file that has no fixture. Byte i is the low byte of i * 131 +
// fileId: for file 3018 the first bytes are 202, 77 and 208, and the pattern repeats every 256
// bytes.
std::string generatedBytes(int64_t fileId, size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + static_cast<size_t>(fileId)) & 0xff);
    return out;
}

// A fixture that cannot be opened gives an empty string, not an error, so a caller has to check
// for that before comparing bodies with it.
std::string fixtureBytes(const std::string& name)
{
    std::ifstream in(std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/cloud/" + name,
        std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ServerTest, CloudDownloadServesTheFileWithItsValidatorAndName)
{
    ApiClient api = li();
    Answer a = toAnswer(api.raw().Get(downloadPath(api, "3018", 3).c_str()));
    ASSERT_EQ(a.status, 200);
    // 5 * 1024 * 1024 bytes. The size is checked apart from the content, so a cut body shows as a
    // plain number.
    EXPECT_EQ(a.body.size(), 5242880u);
    EXPECT_EQ(a.body, generatedBytes(3018, 5242880));
    // The validator is the file id and the version inside the quotes; the If-Range cases of the
    // range test depend on this form.
    EXPECT_EQ(a.header("ETag"), "\"3018-3\"");
    EXPECT_EQ(a.header("Accept-Ranges"), "bytes");
    // httplib's client percent-decodes header values as it reads them: the wire holds
    // %E5%AD%A3… (DownloadTaskTest reads the name through libcurl).
    EXPECT_EQ(a.header("Content-Disposition"),
        "attachment; filename=\"download\"; filename*=UTF-8''季度数据.zip");
}

TEST_F(ServerTest, CloudDownloadOfAFixtureServesItsBytesAndTheListItsSize)
{
    ApiClient api = li();
    const std::string gif = fixtureBytes("anim.gif");
    ASSERT_FALSE(gif.empty());
    Answer a = toAnswer(api.raw().Get(downloadPath(api, "3016", 1).c_str()));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body, gif);
    EXPECT_EQ(a.header("Content-Disposition"),
        "attachment; filename=\"anim.gif\"; filename*=UTF-8''anim.gif");
    // The listed size has to agree with the bytes just served, so both are compared with the same
    // fixture.
    Json files = api.get("corps/1001/files?dir_id=3010").json();
    bool found = false;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i]["id"].asString() != "3016")
            continue;
        found = true;
        EXPECT_EQ(files[i]["bytes"].asInt(), static_cast<int64_t>(gif.size()));
        EXPECT_FALSE(files[i]["thumb_exist"].asBool());
    }
    // Without this check a listing that lacks the file would pass, because the loop would skip
    // every entry.
    EXPECT_TRUE(found);
}

TEST_F(ServerTest, CloudDownloadAnswersRangesUnlessIfRangeNamesAnotherVersion)
{
    ApiClient api = li();
    const std::string path = downloadPath(api, "3018", 3);
    const std::string whole = generatedBytes(3018, 5242880);
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
        size_t from;
        size_t length;
        const char* contentRange;
    };
    // Ends are inclusive, so 10-19 is 10 bytes, and an open range runs to the last byte: 5242880 -
    // 2097152 = 3145728. A validator of another version turns the range into a full 200 answer
    // without Content-Range. A start equal to the size is already past the end and gives 416 with
    // the bare size.
    const Case cases[] = {
        { "OpenRange", { { "Range", "bytes=2097152-" } }, 206, 2097152, 3145728,
            "bytes 2097152-5242879/5242880" },
        { "ClosedRange", { { "Range", "bytes=10-19" } }, 206, 10, 10, "bytes 10-19/5242880" },
        { "MatchingIfRange", { { "Range", "bytes=100-" }, { "If-Range", "\"3018-3\"" } }, 206, 100,
            5242780, "bytes 100-5242879/5242880" },
        { "OtherVersion", { { "Range", "bytes=100-" }, { "If-Range", "\"3018-2\"" } }, 200, 0,
            5242880, "" },
        { "PastTheEnd", { { "Range", "bytes=5242880-" } }, 416, 0, 0, "bytes */5242880" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a = toAnswer(api.raw().Get(path.c_str(), c.headers));
        ASSERT_EQ(a.status, c.status);
        EXPECT_EQ(a.header("Content-Range"), c.contentRange);
        if (c.status != 416) {
            // Compared as a bool, so a mismatch does not print megabytes of binary data.
            EXPECT_TRUE(a.body == whole.substr(c.from, c.length));
        }
    }
}

TEST_F(ServerTest, CloudDownloadAndPreviewRefuseWhatIsNotThere)
{
    ApiClient api = li();
    // In turn: a version other than the served 3, a folder, a file under another corp, an id that
    // is no number, then an unknown id and a folder for the preview.
    for (const char* path :
        { "/download/1001/3018/4", "/download/1001/3010/1", "/download/1002/3018/3",
            "/download/1001/x/1", "/preview/1001/9999", "/preview/1001/3010" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(toAnswer(api.raw().Get(path)).status, 404);
    }
}

TEST_F(ServerTest, CloudPreviewIsAPageTitledWithTheFileName)
{
    ApiClient api = li();
    Answer address = api.get("corps/1001/preview_files?path=3011&follow_redirect=false&type=doc&"
                             "version=1");
    ASSERT_EQ(address.status, 200) << address.body;
    std::string location = address.json()["location"].asString();
    Answer page = toAnswer(
        api.raw().Get(location.substr(location.find('/', location.find("//") + 2)).c_str()));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page.body.find("<title>report.pdf</title>"), std::string::npos) << page.body;
}

TEST_F(ServerTest, CloudFolderHoldsTheFilesOfEveryIconKind)
{
    ApiClient api = li();
    Json files = api.get("corps/1001/files?dir_id=3010").json();
    std::vector<std::string> names;
    for (size_t i = 0; i < files.size(); ++i)
        names.push_back(
            files[i]["name"].asString() + (files[i]["thumb_exist"].asBool() ? "+" : ""));
    // Sorting makes the test independent of the listing order. The order is by bytes: capitals
    // come before small letters, and the Chinese name, whose UTF-8 bytes are above ASCII, comes
    // last. A "+" marks entries that have a thumbnail.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
        (std::vector<std::string> { "README", "a.b.docx+", "anim.gif", "photo.png+", "report.PDF",
            "report.pdf+", "x.apk", "季度数据.zip" }));
}

}  // namespace
}  // namespace platformserver::test
