// Serves the bytes behind the cloud disk's download addresses and its preview pages. Bodies
// are built whole per request (the largest seeded file is a few megabytes; benchmarks add
// larger ones); ranges are cut here, since only this route may answer 206.
#include "testservers/platform/internal/CloudRoutes.h"

#include "testservers/platform/internal/Db.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platformserver::internal {
namespace {

// Splits a path at its slashes and drops empty pieces, so "/download/7/42/3" gives "download",
// "7", "42", "3", and a doubled or final slash changes nothing.
std::vector<std::string> cloudSegments(std::string_view path)
{
    std::vector<std::string> out;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view piece = path.substr(0, slash);
        if (!piece.empty())
            out.emplace_back(piece);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// "reports/may.txt" gives "may.txt"; a name without a slash comes back whole.
std::string lastComponent(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Works one character at a time, so the "&" of an entity just written is not escaped again. Single
// quotes pass unchanged: the result suits text and double-quoted attributes.
std::string htmlEscape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Gives the name twice: a quoted form for simple clients and a percent-encoded UTF-8 form. "a
// b.txt" becomes filename="a b.txt" and filename*=UTF-8''a%20b.txt.
std::string contentDisposition(const std::string& name)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    bool plain = !name.empty();
    // The unsigned type matters: a UTF-8 byte above 0x7f in a signed char would make c >> 4 a
    // negative index into `hex`.
    for (unsigned char c : name) {
        // ASCII only: isalnum would follow the process's locale.
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
        // One control character, non-ASCII byte, quote or backslash is enough to replace the
        // quoted form with "download", since it could not stand between the quotes as it is. The
        // encoded form still carries the real name.
        plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    }
    return "attachment; filename=\"" + (plain ? name : std::string("download"))
        + "\"; filename*=UTF-8''" + encoded;
}

// The start and end (inclusive) of a single "bytes=a-b" or "bytes=a-" range.
std::optional<std::pair<int64_t, int64_t>> parseRange(std::string_view value, int64_t size)
{
    if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string_view::npos)
        return std::nullopt;
    value.remove_prefix(6);
    size_t dash = value.find('-');
    // A suffix range such as "bytes=-500" has its dash first and yields nothing, which download()
    // answers with 416.
    if (dash == std::string_view::npos || dash == 0)
        return std::nullopt;
    // An open range keeps this end: with size 1000, "bytes=200-" gives 200 to 999. An empty file
    // makes it -1, and no start can then pass the caller's check.
    int64_t start = 0, end = size - 1;
    if (std::from_chars(value.data(), value.data() + dash, start).ec != std::errc())
        return std::nullopt;
    std::string_view tail = value.substr(dash + 1);
    if (!tail.empty()
        && std::from_chars(tail.data(), tail.data() + tail.size(), end).ec != std::errc())
        return std::nullopt;
    // An end past the file is cut to the last byte, so "bytes=200-5000" of 1000 bytes also gives
    // 200 to 999. Whether the start lies inside the file and before the end is left to download().
    return std::make_pair(start, std::min(end, size - 1));
}

Reply download(State& state, const Request& r, int64_t corpId, int64_t fileId, int64_t version)
{
    std::optional<Row> f;
    {
        // The lock covers only the lookup; building or reading the body can take long and needs
        // nothing from the state.
        std::lock_guard lock(state.mutex);
        f = state.db->one("SELECT * FROM files WHERE file_id = ?1 AND corp_id = ?2 AND is_dir = 0",
            { fileId, corpId });
    }
    // Versions from 1 to the stored one are accepted. The number goes into the ETag but not into
    // the choice of bytes.
    if (!f || version < 1 || version > f->i("version"))
        return Reply::notFound("文件不存在");
    std::string body = cloudFileBytes(fileId, f->i("size"), f->s("fixture"));
    // Taken from the body, not from the row's "size", because a fixture's length may differ from
    // it.
    const int64_t size = static_cast<int64_t>(body.size());
    const std::string etag = "\"" + std::to_string(fileId) + "-" + std::to_string(version) + "\"";
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.headers = { { "ETag", etag }, { "Accept-Ranges", "bytes" },
        { "Content-Disposition", contentDisposition(lastComponent(f->s("name"))) } };
    const std::string* range = r.header("range");
    const std::string* ifRange = r.header("if-range");
    // If-Range with another tag drops the range and sends the whole body with 200, so a client
    // resuming an old version does not join bytes of two versions.
    if (range && (!ifRange || *ifRange == etag)) {
        auto span = parseRange(*range, size);
        if (!span || span->first >= size || span->first > span->second) {
            Reply refused = Reply::error(416, "range_not_satisfiable", "范围无效");
            refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return refused;
        }
        reply.status = 206;
        reply.headers.emplace_back("Content-Range",
            "bytes " + std::to_string(span->first) + "-" + std::to_string(span->second) + "/"
                + std::to_string(size));
        // Both ends are inclusive, hence the + 1: 200 to 299 is 100 bytes.
        reply.body = body.substr(
            static_cast<size_t>(span->first), static_cast<size_t>(span->second - span->first + 1));
        return reply;
    }
    reply.body = std::move(body);
    return reply;
}

Reply preview(State& state, const Request& r, int64_t corpId, int64_t fileId)
{
    std::optional<Row> f;
    {
        std::lock_guard lock(state.mutex);
        f = state.db->one("SELECT * FROM files WHERE file_id = ?1 AND corp_id = ?2 AND is_dir = 0",
            { fileId, corpId });
    }
    if (!f)
        return Reply::notFound("文件不存在");
    const std::string name = htmlEscape(lastComponent(f->s("name")));
    const std::string* type = r.query("type");
    Reply reply;
    reply.contentType = "text/html;charset=UTF-8";
    // The name was escaped above and serves both title and heading; "type" comes straight from the
    // query, so it is escaped here.
    reply.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + name
        + "</title></head>\n<body><h1>" + name + "</h1><p>预览（" + htmlEscape(type ? *type : "")
        + "）</p></body></html>\n";
    return reply;
}

}  // namespace

// `relative` is joined to the seed file's folder; an absolute path would replace that folder, as
// std::filesystem's "/" does.
std::string cloudFixturePath(const State& state, const std::string& relative)
{
    return (std::filesystem::path(state.options.seedPath).parent_path() / relative).string();
}

std::string cloudFileBytes(int64_t fileId, int64_t size, const std::string& fixture)
{
    if (!fixture.empty()) {
        // Binary mode keeps line ends as stored. `size` plays no part here, and a fixture that
        // cannot be opened gives an empty body.
        std::ifstream in(fixture, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A negative size counts as 0; cast directly, it would become a huge length.
    std::string out(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    // The same id and size give the same bytes on each call, which resumed downloads rely on. File
    // 5 starts 5, 136, 11, the last being 267 cut to its low byte.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((i * 131 + static_cast<size_t>(fileId)) & 0xff);
    return out;
}

std::optional<Reply> handleCloudPages(State& state, const Request& r)
{
    if (r.method != "GET")
        return std::nullopt;
    std::vector<std::string> parts = cloudSegments(r.path);
    if (parts.size() == 4 && parts[0] == "download") {
        // Once the shape of the path fits, a bad id is answered with 404 here instead of being
        // left to other routes.
        auto corp = parseId(parts[1]), file = parseId(parts[2]), version = parseId(parts[3]);
        if (!corp || !file || !version)
            return Reply::notFound("文件不存在");
        return download(state, r, *corp, *file, *version);
    }
    if (parts.size() == 3 && parts[0] == "preview") {
        auto corp = parseId(parts[1]), file = parseId(parts[2]);
        if (!corp || !file)
            return Reply::notFound("文件不存在");
        return preview(state, r, *corp, *file);
    }
    return std::nullopt;
}

}  // namespace platformserver::internal
