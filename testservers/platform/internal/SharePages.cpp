// The short links live in memory (State::shortLinks) for the server's life, numbered in order; the
// card page only checks that its query is the card JSON the app writes and answers a small page.
#include "testservers/platform/internal/SharePages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace platformserver::internal {

namespace {

// Answers GET requests for a handful of fixed paths and prefixes, each handled by its own small
// function. handleSharePages picks the handler by path and returns nothing for other requests, so
// the caller can go on to try its other routes. shorten and redirect share State::shortLinks: one
// appends an address and hands out its position, the other turns that position back into the
// address. Both lock state.mutex themselves, as storeAvatar does, while the card and download
// pages are built from the request alone.
constexpr std::string_view kShortenPath = "/newShort/shorturl/long2short.json";
// Used both to build short addresses and to recognise them, so the link that shorten returns leads
// back to redirect.
constexpr std::string_view kShortPrefix = "/s/";
constexpr std::string_view kCardPath = "/zoz_uz/sharecard/shareCard.html";
constexpr std::string_view kDownloadPrefix = "/ravo/";
constexpr std::string_view kSharePicture = "/upload/appravo/orbalt_ravo.png";

// A 1 × 1 opaque red PNG: the shared picture only has to be a picture.
constexpr std::array<unsigned char, 69> kPicturePng = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A,
    0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44,
    0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD,
    0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82 };

// Title and body are inserted as they come. Text taken from a request has to go through
// escapeHtml, or be limited to digits, before it gets here.
Reply html(std::string_view title, const std::string& body)
{
    Reply reply;
    reply.contentType = "text/html;charset=UTF-8";
    reply.body = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>"
        + std::string(title) + "</title></head><body>" + body + "</body></html>";
    return reply;
}

// Works in one pass over the input, so the & of an inserted entity is not escaped again: "a<b"
// becomes "a&lt;b". Multi-byte UTF-8 characters pass unchanged, as none of their bytes equals an
// ASCII character.
std::string escapeHtml(std::string_view text)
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

// Accepts ASCII digits only; empty text, signs and blanks are refused.
bool isDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Reply shorten(State& state, const Request& r)
{
    // A test's holdNextRequests("GET", "/newShort/shorturl/long2short.json") keeps the answer
    // back as for the API's paths.
    if (!waitWhileHeld(state, "GET " + std::string(kShortenPath)))
        return Reply::error(503, "unavailable", "服务已停止");
    // An address sent without encoding carries blanks or quotes in the raw query.
    if (r.rawQuery.find_first_of(" \"{}") != std::string::npos)
        return Reply::badRequest("url must be percent-encoded");
    const std::string* url = r.query("url");
    if (!url || url->empty())
        return Reply::badRequest("url is required");
    // The lock is taken only after the possible wait above, so a held request does not block
    // others that need the state.
    std::lock_guard lock(state.mutex);
    auto& links = state.shortLinks;
    // Each call appends, even for an address seen before. The code is the list's size after the
    // append, so the first link is 1.
    links.push_back(*url);
    std::string base = state.baseUrl;
    // The prefix begins with a slash, so one at the end of the base is dropped to avoid "//s/1".
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    return Reply::json(wire::Json(wire::Json::Object {
        { "shortUrl", base + std::string(kShortPrefix) + std::to_string(links.size()) } }));
}

Reply redirect(State& state, std::string_view code)
{
    std::lock_guard lock(state.mutex);
    auto& links = state.shortLinks;
    // Nine digits at most keep the value within 999999999, which fits even a 32-bit unsigned long,
    // so stoul below cannot throw.
    if (!isDigits(code) || code.size() > 9)
        return Reply::notFound("没有这个短链接");
    const size_t n = std::stoul(std::string(code));
    // Codes count from 1. Zero has to be refused here because n - 1 would wrap around to a huge
    // index.
    if (n == 0 || n > links.size())
        return Reply::notFound("没有这个短链接");
    Reply reply;
    reply.status = 302;
    // The redirect has no body, so the content type a Reply starts with is removed.
    reply.contentType.clear();
    reply.headers.emplace_back("Location", links[n - 1]);
    return reply;
}

// The card page takes the app's card JSON: these keys, the department only on one of the pages.
Reply cardPage(const Request& r)
{
    const std::string* info = r.query("userinfo");
    // A missing parameter and text that does not parse both end as nullopt and get the same
    // answer.
    auto card = info ? wire::Json::parse(*info) : std::nullopt;
    if (!card || !card->isObject())
        return Reply::badRequest("userinfo must be a JSON object");
    // These four must be present as strings. The page built below dereferences find("name") and
    // find("company") without another test and depends on this loop.
    for (const char* key : { "name", "company", "email", "imgurl" }) {
        const wire::Json* value = card->find(key);
        if (!value || !value->isString())
            return Reply::badRequest(std::string(key) + " must be a string");
    }
    // The phone may be a string or a number, while "short" must be a number.
    const wire::Json* phone = card->find("phone");
    const wire::Json* shortNum = card->find("short");
    if (!phone || !(phone->isString() || phone->isNumber()) || !shortNum || !shortNum->isNumber())
        return Reply::badRequest("phone and short are required");
    if (const wire::Json* dept = card->find("department"); dept && !dept->isString())
        return Reply::badRequest("department must be a string");
    const std::string name = card->find("name")->asString();
    return html("名片",
        "<h1>" + escapeHtml(name) + "</h1><p>" + escapeHtml(card->find("company")->asString())
            + "</p>");
}

}  // namespace

// An empty result means "not mine", which differs from a 404: a path under one of the prefixes
// with a bad code or uid is answered here with notFound.
std::optional<Reply> handleSharePages(State& state, const Request& r)
{
    if (r.method != "GET")
        return std::nullopt;
    const std::string_view path = r.path;
    if (path == kShortenPath)
        return shorten(state, r);
    if (path.starts_with(kShortPrefix))
        return redirect(state, path.substr(kShortPrefix.size()));
    if (path == kCardPath)
        return cardPage(r);
    if (path.starts_with(kDownloadPrefix)) {
        // Only digits get past the next test, so the uid can be placed in the page without
        // escaping.
        std::string_view uid = path.substr(kDownloadPrefix.size());
        if (!isDigits(uid))
            return Reply::notFound("页面不存在");
        return html("下载Orbalt", "<h1>下载Orbalt</h1><p>邀请人 " + std::string(uid) + "</p>");
    }
    if (path == kSharePicture) {
        Reply reply;
        reply.contentType = "image/png";
        reply.body.assign(kPicturePng.begin(), kPicturePng.end());
        return reply;
    }
    return std::nullopt;
}

// Only the shape of the path is tested, not whether the user exists: users/42/avatar matches,
// users/me/avatar does not.
bool isPlainAvatarRead(const Request& r)
{
    return r.method == "GET" && r.segments.size() == 3 && r.segments[0] == "users"
        && r.segments[2] == "avatar" && isDigits(r.segments[1]);
}

bool storeAvatar(State& state, int64_t userId, const std::string& bytes, const std::string& type)
{
    std::lock_guard lock(state.mutex);
    // An UPDATE that matches no row is no error in SQL, so an unknown user has to be found out
    // beforehand.
    if (!state.user(userId))
        return false;
    state.db->exec("UPDATE users SET avatar = ?1, avatar_type = ?2, avatar_update_time = ?3 "
                   "WHERE user_id = ?4",
        { bytes, type, state.nextStamp(), userId });
    // Runs after the update, so the new stamps on the user's active memberships are later than the
    // avatar's own time.
    state.touchUserEverywhere(userId);
    return true;
}

}  // namespace platformserver::internal
