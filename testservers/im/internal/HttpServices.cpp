// HTTP services of the IM stand-in server on 127.0.0.1. Connections, framing and limits are
// ours (HttpConnection on the shared Listener); cpp-httplib parses each complete request and
// routes it. The history service takes a JSON body without a Content-Type, as the client sends
// it; direction 1 pages towards older messages, newest first. The upload service keeps files in
// memory, within a byte bound, and serves them under both the "original" and the
// "original/real" link forms the client may use.
#include "testservers/im/internal/HttpServices.h"

#include "tools/wire/Json.h"

#include "testservers/im/internal/HttpConnection.h"
#include "testservers/im/internal/Hub.h"
#include "testservers/im/internal/Redact.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <simdjson.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>

namespace imserver::internal {

// Returns the text as a JSON string with its quotes, so the handlers below can join answers by
// plain concatenation and must not add quotes of their own.
std::string jsonString(const std::string& text)
{
    return wire::Json(text).dump();
}

namespace {

// One upload held in Impl::files. The size of `data` is what Impl::fileBytes counts, so the bytes
// must not change while the entry is stored.
struct StoredFile {
    std::string name;
    std::string mime;
    std::string data;
};

// Hands complete requests to cpp-httplib's parser and router, without its sockets and threads.
class RoutingServer : public httplib::Server {
public:
    using httplib::Server::process_request;
};

// One complete request in memory; the answer goes straight to the connection's socket.
class RequestStream : public httplib::Stream {
public:
    // Takes over the request text but only borrows `fd`: the HttpConnection that passed it in
    // closes it.
    RequestStream(std::string request, int fd)
        : request_(std::move(request))
        , fd_(fd)
    {
    }

    // Asked by the `handle` lambda in start() after routing, since a connection with a
    // half-written answer cannot carry another request.
    [[nodiscard]] bool failed() const { return failed_; }

    // Overrides of httplib::Stream:
    bool is_readable() const override { return position_ < request_.size(); }
    bool is_writable() const override { return !failed_; }
    // Copies the next bytes and moves on. `position_` never passes the end, so the subtraction
    // cannot wrap, and once all is consumed the result is 0, which reads as end of stream.
    ssize_t read(char* ptr, size_t size) override
    {
        size_t n = std::min(size, request_.size() - position_);
        std::memcpy(ptr, request_.data() + position_, n);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    // All or nothing: writeAll loops over short sends itself, so success reports the full size.
    // The first failure is remembered and blocks later writes, because bytes sent after a gap
    // would corrupt the answer.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (failed_ || !HttpConnection::writeAll(fd_, ptr, size)) {
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // Shared by the peer and local lookups, whose system calls have the same signature. Handles
    // IPv4 only; on any failure `ip` and `port` keep the values the caller gave them.
    void address(int (*query)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const
    {
        sockaddr_in addr {};
        socklen_t len = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        if (query(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET
            || !::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text))
            return;
        ip = text;
        port = ntohs(addr.sin_port);
    }

    std::string request_;
    std::size_t position_ = 0;
    int fd_;
    bool failed_ = false;
};

// Reads a JSON object body; strings and integers only, which is all these services take.
struct JsonBody {
    std::map<std::string, std::string> strings;
    // Holds booleans too, as 1 and 0, so a flag may be sent as true or as 1.
    std::map<std::string, std::int64_t> numbers;
    std::map<std::string, std::vector<std::string>> lists;
    bool present(const std::string& k) const { return strings.count(k) || numbers.count(k); }
    // A number comes back as decimal text, so a client may send 5 or "5". A missing key gives an
    // empty string, which the handlers treat the same as an empty value.
    std::string str(const std::string& k) const
    {
        if (auto it = strings.find(k); it != strings.end())
            return it->second;
        if (auto it = numbers.find(k); it != numbers.end())
            return std::to_string(it->second);
        return {};
    }
    // The counterpart of str(): text is converted when no number has the key. stoll stops at the
    // first non-digit, so "20x" gives 20, while text without a leading number, or one out of
    // range, throws and ends in the fallback.
    std::int64_t num(const std::string& k, std::int64_t fallback) const
    {
        if (auto it = numbers.find(k); it != numbers.end())
            return it->second;
        if (auto it = strings.find(k); it != strings.end()) {
            try {
                return std::stoll(it->second);
            } catch (...) {
            }
        }
        return fallback;
    }
};

// Gives nullopt for malformed JSON and for a root that is not an object. Values of other kinds,
// such as null, fractions and nested objects, are left out, so to the handlers those keys look
// absent.
std::optional<JsonBody> parseBody(const std::string& body)
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(body).get(root) != simdjson::SUCCESS || !root.is_object())
        return std::nullopt;
    // Everything is copied into `out`, because the elements point into memory owned by the local
    // parser.
    JsonBody out;
    for (auto [key, value] : root.get_object()) {
        std::string k(key);
        if (value.is_string()) {
            out.strings[k] = std::string(std::string_view(value.get_string().value()));
        } else if (value.is_int64()) {
            out.numbers[k] = value.get_int64().value();
        } else if (value.is_uint64()) {
            // Only values above INT64_MAX get this far, as smaller ones pass the is_int64 test.
            // The cast wraps them: 18446744073709551615 is kept as -1.
            out.numbers[k] = static_cast<std::int64_t>(value.get_uint64().value());
        } else if (value.is_bool()) {
            out.numbers[k] = value.get_bool().value() ? 1 : 0;
        } else if (value.is_array()) {
            // The entry is made even when the array is empty or has no strings. Elements that are
            // not strings are skipped, and a repeated key adds to the same list, whereas a
            // repeated string or number replaces the earlier one.
            auto& list = out.lists[k];
            for (auto v : value.get_array())
                if (v.is_string())
                    list.emplace_back(std::string_view(v.get_string().value()));
        }
    }
    return out;
}

// Width and height of a PNG or JPEG, for the `measure` answer; zero when unknown.
std::pair<int, int> imageSize(const std::string& d)
{
    // Plain char may be signed; without this cast, bytes from 0x80 up would turn negative,
    // spoiling the shifts and the comparisons with 0xFF.
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
    // In a PNG the 8-byte signature is followed by the IHDR chunk's length and type, 4 bytes each,
    // so the width starts at 16 and the height at 20, both big-endian. Width bytes 00 00 03 20
    // give 800.
    if (d.size() > 24 && d.compare(1, 3, "PNG") == 0)
        return { (u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19),
            (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23) };
    if (d.size() > 4 && u(0) == 0xFF && u(1) == 0xD8) {
        std::size_t i = 2;
        // Walks the JPEG segments from just behind the start marker. The bound keeps every index
        // up to i + 8 inside the data, so a truncated file ends the loop and yields zeros.
        while (i + 9 < d.size() && u(i) == 0xFF) {
            int marker = u(i + 1);
            std::size_t len = (u(i + 2) << 8) | u(i + 3);
            // These markers open a frame header: after the length and one precision byte come the
            // height at i + 5 and the width at i + 7, hence the swapped order in the result.
            // Height bytes 01 E0 and width bytes 02 80 give 640 by 480.
            if (marker >= 0xC0 && marker <= 0xC3)
                return { (u(i + 7) << 8) | u(i + 8), (u(i + 5) << 8) | u(i + 6) };
            // The length counts its own two bytes but not the marker's two. With i = 2 and a
            // length of 16 the next marker is at 20.
            i += 2 + len;
        }
    }
    return { 0, 0 };
}

// Control endpoints for tests that run the server as a separate process.
void registerControl(httplib::Server& srv, Hub& hub)
{
    // Turns the hub's yes or no into the answer: a call the hub reports as not done becomes a 409.
    auto ok = [](httplib::Response& res, bool done) {
        res.status = done ? 200 : 409;
        res.set_content(done ? "{\"ok\":true}" : "{\"ok\":false}", "application/json");
    };
    // Wraps a handler that wants parsed JSON into one that httplib can call; a body that is no
    // JSON object gets a 400 and never reaches it. The handler is captured by copy because the
    // routes outlive this function.
    auto withBody = [](auto handler) {
        return [handler](const httplib::Request& req, httplib::Response& res) {
            auto body = parseBody(req.body);
            if (!body) {
                res.status = 400;
                res.set_content(
                    "{\"ok\":false,\"msg\":\"JSON object expected\"}", "application/json");
                return;
            }
            handler(*body, res);
        };
    };
    // In these routes `ok` is captured by copy, being a local, but the hub by reference, so the
    // hub must live as long as the server can still run a route.
    srv.Post("/control/users", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        ok(res,
            hub.addUser({ b.str("node"), b.str("password"), b.str("name"), b.str("phone"),
                b.str("email") }));
    }));
    srv.Post("/control/roster", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        // A missing or empty subscription means "both".
        std::string sub = b.str("subscription");
        ok(res,
            hub.addRosterItem(
                b.str("owner"), b.str("contact"), sub.empty() ? "both" : sub, b.str("name")));
    }));
    srv.Post("/control/groups", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        GroupSetup g { b.str("id"), b.str("key"), b.str("name"), b.str("owner"), {}, {} };
        // Both lists are optional; without them the group is passed on with empty ones.
        if (auto it = b.lists.find("members"); it != b.lists.end())
            g.members = it->second;
        if (auto it = b.lists.find("admins"); it != b.lists.end())
            g.admins = it->second;
        ok(res, hub.addGroup(g));
    }));
    srv.Post("/control/notice", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        std::string kind = b.str("kind");
        // Any kind other than "team" or "instruction", including a missing one, is sent as a
        // system notice.
        NoticeKind k = kind == "team" ? NoticeKind::Team
            : kind == "instruction"   ? NoticeKind::Instruction
                                      : NoticeKind::System;
        ok(res, hub.sendNotice(b.str("to"), k, b.str("title"), b.str("content"), b.str("from")));
    }));
    srv.Post("/control/stanza", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        ok(res, hub.sendStanza(b.str("to"), b.str("xml")));
    }));
    srv.Post("/control/kick", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        ok(res, hub.endStream(b.str("node"), "conflict", false));
    }));
    srv.Post("/control/delete", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        ok(res, hub.endStream(b.str("node"), "not-authorized", true));
    }));
    srv.Post("/control/rules", withBody([&hub, ok](const JsonBody& b, httplib::Response& res) {
        // Fields left out take the fallbacks given here: no delay, no drop, -1 for `times`, no
        // hold. The flags are compared with 0, so true and 1 both switch them on.
        hub.addReplyRule({ b.str("match"), static_cast<int>(b.num("delay_ms", 0)),
            b.num("drop", 0) != 0, static_cast<int>(b.num("times", -1)), b.num("hold", 0) != 0 });
        ok(res, true);
    }));
    // Needs no JSON, so it is not wrapped in withBody; whatever body is sent is ignored. The
    // answer carries the count the hub returns.
    srv.Post("/control/release", [&hub](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "{\"released\":" + std::to_string(hub.releaseHeldReplies()) + "}", "application/json");
    });
    srv.Delete("/control/rules", [&hub, ok](const httplib::Request&, httplib::Response& res) {
        hub.clearReplyRules();
        ok(res, true);
    });
    srv.Get("/control/received", [&hub](const httplib::Request&, httplib::Response& res) {
        std::string out = "[";
        bool first = true;
        for (const auto& r : hub.received()) {
            out += first ? "" : ",";
            first = false;
            out += "{\"channel\":" + jsonString(r.channel) + ",\"user\":" + jsonString(r.user)
                + ",\"text\":" + jsonString(r.text) + "}";
        }
        res.set_content(out + "]", "application/json");
    });
    srv.Delete("/control/received", [&hub, ok](const httplib::Request&, httplib::Response& res) {
        hub.clearReceived();
        ok(res, true);
    });
    srv.Get("/control/online", [&hub](const httplib::Request& req, httplib::Response& res) {
        std::string node = req.get_param_value("node");
        res.set_content(std::string("{\"online\":") + (hub.isOnline(node) ? "true" : "false")
                + ",\"offline\":" + std::to_string(hub.offlineCount(node)) + "}",
            "application/json");
    });
}

}  // namespace

struct HttpServices::Impl {
    RoutingServer server;
    std::unique_ptr<testservers::Listener> listener;
    // Guards `files`, `nextFile` and `fileBytes` together, as uploads and downloads run on the
    // threads of different connections.
    std::mutex filesMutex;
    std::map<std::size_t, StoredFile> files;  // by index in the link; oldest first
    // Only ever grows, so a number is not reused: a link to a dropped file gives 404 and not
    // somebody else's upload.
    std::size_t nextFile = 0;
    // Sum of the data sizes in `files`; each insertion and removal must adjust it, or the bound in
    // the upload route drifts.
    std::size_t fileBytes = 0;
};

// Opens nothing yet; routes and listener are set up in start().
HttpServices::HttpServices(Hub& hub)
    : hub_(hub)
    , impl_(std::make_unique<Impl>())
{
}

HttpServices::~HttpServices()
{
    // Members are destroyed in reverse order, which would take the file map and its mutex away
    // before the listener whose connections use them. Stopping the listener has to come first.
    stop();
}

// Does nothing if start() never made a listener. The listener object is kept, so an explicit call
// followed by the destructor reaches its stop() twice.
void HttpServices::stop()
{
    if (impl_->listener)
        impl_->listener->stop();
}

// Decides both which requests need the token and which stay out of the log. The slash matters:
// "/control/users" matches, "/controller" does not.
static bool isControlPath(const std::string& path)
{
    return path == "/control" || path.starts_with("/control/");
}

namespace {

// A multipart body as the form text "name=value&..." (secrets masked as in forms); a file part
// reads "<file name>;<content type>;<bytes>", so tests see every field without the file's bytes.
std::string multipartSummary(const httplib::Request& req)
{
    std::string form;
    for (const auto& [key, item] : req.files) {
        // An empty file name marks an ordinary form field. A file x.png of 10 bytes sent as
        // image/png is reduced to "x.png;image/png;10".
        std::string value = item.filename.empty()
            ? item.content
            : item.filename + ";" + item.content_type + ";" + std::to_string(item.content.size());
        if (!form.empty())
            form += "&";
        // Key and value are encoded so that an "&" or "=" inside them cannot be taken for a field
        // boundary when the form is redacted.
        form += httplib::detail::encode_query_param(key) + "="
            + httplib::detail::encode_query_param(value);
    }
    return redactedBody(form, "application/x-www-form-urlencoded");
}

}  // namespace

// Registers hooks and routes first and starts the listener last, since requests may arrive as soon
// as it runs. Each accepted socket becomes an HttpConnection, whose complete requests go through
// `handle` into process_request, past the token check, to a route and then the log hook; the
// answer leaves through RequestStream. Returns false, with `error` handed to the listener, when
// the listener cannot start.
bool HttpServices::start(std::string* error)
{
    auto& srv = impl_->server;
    Hub& hub = hub_;
    const Options& options = hub.options();
    // The status defaults to 200, and some service errors below rely on that: they are told apart
    // only by the error_code in the body.
    auto json = [](httplib::Response& res, const std::string& body, int status = 200) {
        res.status = status;
        res.set_content(body, "application/json;charset=UTF-8");
    };
    // The same cap that HttpConnection gets in its limits, so a request that passed the framing is
    // not refused here for its size.
    srv.set_payload_max_length(options.maxHttpBodyBytes);
    // httplib takes whole seconds: 1500 ms becomes 1, and 500 ms would become 0 without the lower
    // bound. The actual wait between requests is done by HttpConnection with the exact value.
    srv.set_keep_alive_timeout(std::max<time_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(options.httpIdleTimeout).count()));
    // Recorded once the answer is made and before it is written, so a client that has its
    // answer finds the request in the log.
    srv.set_post_routing_handler([&hub](const httplib::Request& req, httplib::Response& res) {
        // Multipart requests are summarised from their parsed parts, other bodies are redacted
        // according to their content type. Control requests are left out, so the log shows only
        // service traffic.
        if (!isControlPath(req.path))
            hub.record("http", req.method + " " + req.path,
                req.is_multipart_form_data()
                    ? multipartSummary(req)
                    : redactedBody(req.body, req.get_header_value("Content-Type")),
                res.status);
    });
    // Control requests can make accounts and read every stanza: only holders of the token, which
    // is in the port file only its owner can read, may make them.
    srv.set_pre_routing_handler([&hub](const httplib::Request& req, httplib::Response& res) {
        // Unhandled lets routing go on to the matching route; Handled ends it with the 403 set
        // here.
        if (!isControlPath(req.path) || hub.isControlToken(req.get_header_value("X-Control-Token")))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("{\"ok\":false,\"msg\":\"control token required\"}", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });

    // IM configuration ---------------------------------------------------------------------
    srv.Get("/imadapter/client/params",
        [&hub, json, this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("appkey").empty()) {
                json(res, "{\"error_code\":400,\"msg\":\"appkey missing\"}", 400);
                return;
            }
            // Zero means nothing is advertised and the real port is given. The value is loaded on
            // each request, so a change shows in the next answer; the upload port below works the
            // same way.
            std::uint16_t advertised = hub.advertisedXmppPort.load();
            std::string xmpp
                = "127.0.0.1:" + std::to_string(advertised ? advertised : hub.xmppPort);
            std::string http = "127.0.0.1:" + std::to_string(port_);
            std::uint16_t upload = hub.advertisedUploadPort.load();
            std::string pafs = "127.0.0.1:" + std::to_string(upload ? upload : port_);
            json(res,
                "{\"ravo-im-service-mrs\":" + jsonString(xmpp) + ",\"ravo-im-service-hms\":"
                    + jsonString(http) + ",\"ravo-im-service-pafs\":" + jsonString(pafs)
                    + ",\"ravo-im-service-conference\":" + jsonString(http)
                    + ",\"ravo-im-service-voip\":" + jsonString(http) + ",\"version\":1}");
        });

    // Upload -------------------------------------------------------------------------------
    srv.Post("/pafs/rest/uploadservices/uploadbynewimagetype",
        [this, json](const httplib::Request& req, httplib::Response& res) {
            if (!req.is_multipart_form_data()) {
                json(res, "{\"error_code\":400}", 400);
                return;
            }
            std::string fileName = req.get_file_value("fileName").content;
            // Points into `req.files`, which lives as long as the request. If several parts carry
            // a file name, the last one visited is taken.
            const httplib::MultipartFormData* part = nullptr;
            for (const auto& [key, item] : req.files)
                if (!item.filename.empty())
                    part = &item;
            if (!part) {
                json(res, "{\"error_code\":400}", 400);
                return;
            }
            // The form field wins over the part's own file name. In the path cut below, a name
            // without a slash gives npos, and npos + 1 wraps to 0, so the name stays whole;
            // "a/b.png" becomes "b.png".
            if (fileName.empty())
                fileName = part->filename;
            // Names end up in URLs: keep the last path component only.
            fileName = fileName.substr(fileName.find_last_of('/') + 1);
            std::size_t index;
            {
                // One lock spans numbering, counting, storing and eviction, so no other thread
                // sees the total and the map disagree. It is released before the answer is built,
                // which reads only the request's own part.
                std::lock_guard lock(impl_->filesMutex);
                index = impl_->nextFile++;
                impl_->fileBytes += part->content.size();
                impl_->files[index] = { fileName, part->content_type, part->content };
                // The map is ordered by index, so begin() is the oldest file. With a bound of 100
                // and files of 60 and 30, adding 50 makes 140; dropping the 60 leaves 80. The size
                // test keeps the newest file even when it alone exceeds the bound, so its links
                // work.
                while (
                    impl_->fileBytes > hub_.options().maxUploadBytes && impl_->files.size() > 1) {
                    // Subtract before erasing, as the erase destroys the string whose size is
                    // needed.
                    impl_->fileBytes -= impl_->files.begin()->second.data.size();
                    impl_->files.erase(impl_->files.begin());
                }
            }
            // Goes into `measure` with the byte count: a 640 by 480 image of 1234 bytes gives
            // "m_640_480|1234", an unrecognised format "m_0_0|1234".
            auto [w, h] = imageSize(part->content);
            std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/pafs/files/"
                + std::to_string(index) + "/";
            // Only the links carry the escaped name; the fileName field returns the unescaped one.
            std::string escaped = httplib::detail::encode_query_param(fileName);
            json(res,
                "{\"original_link\":" + jsonString(base + "original/" + escaped)
                    + ",\"middle_link\":" + jsonString(base + "middle/" + escaped)
                    + ",\"small_link\":" + jsonString(base + "small/" + escaped) + ",\"measure\":"
                    + jsonString("m_" + std::to_string(w) + "_" + std::to_string(h) + "|"
                        + std::to_string(part->content.size()))
                    + ",\"fileName\":" + jsonString(fileName)
                    + ",\"size\":" + std::to_string(part->content.size()) + ",\"duration\":0}");
        });
    // Only the number selects the file. The size word and the trailing name are matched but not
    // compared, so the original, middle and small links all return the same bytes.
    srv.Get(R"(/pafs/files/(\d+)/(original/real|original|middle|small)/(.*))",
        [this](const httplib::Request& req, httplib::Response& res) {
            std::size_t index = 0;
            const std::string digits = req.matches[1];
            // Too many digits overflow and leave `index` at 0, so `ec` has to be checked below or
            // such a link would fetch file 0.
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // Held until set_content has copied the data, so an upload on another thread cannot
            // evict the file meanwhile. Sending happens after the lock is gone.
            std::lock_guard lock(impl_->filesMutex);
            auto found = impl_->files.find(index);
            if (ec != std::errc() || end != digits.data() + digits.size()
                || found == impl_->files.end()) {
                res.status = 404;
                return;
            }
            const auto& f = found->second;
            res.set_content(f.data, f.mime.empty() ? "application/octet-stream" : f.mime);
        });

    // History ------------------------------------------------------------------------------
    // The client sends no credential to these services, only the user it speaks for in
    // "from" (and the app's requests are fixed), so they cannot know who asks. What they do
    // check: "from" names an existing account, and group pages go to members only (and to a
    // former member, its waiting messages of the group and what came before). What they
    // cannot: that the caller is that user. Anyone who can reach the port and knows a user
    // name reads that user's conversations, and can take its pending read receipts.
    auto knownCaller = [&hub, json](const JsonBody& body, httplib::Response& res) {
        // On false the 403 is already in the response, so callers just return.
        if (hub.userExists(body.str("from")))
            return true;
        json(res, "{\"error_code\":403,\"msg\":\"unknown user\"}", 403);
        return false;
    };
    // Serves both history routes; `group` chooses how the conversation key and the upper limit are
    // found, and the rest is common.
    auto page = [&hub, json, knownCaller](
                    const httplib::Request& req, httplib::Response& res, bool group) {
        auto body = parseBody(req.body);
        if (!body || body->str("from").empty()) {
            json(res, "{\"error_code\":400,\"msg\":\"bad request\"}", 400);
            return;
        }
        if (!knownCaller(*body, res))
            return;
        std::string me = Hub::canon(body->str("from"));
        std::string key;
        // No upper limit for a one-to-one chat; for a group the hub's limit for this user replaces
        // it.
        std::int64_t newest = INT64_MAX;
        if (group) {
            std::string gid = Hub::canon(body->str("group"));
            // No value means this user may not read the group. That is answered with code 1001
            // under status 200.
            auto limit = hub.groupPageLimit(gid, me);
            if (!limit) {
                json(res, "{\"error_code\":1001,\"msg\":\"not in group\"}");
                return;
            }
            key = Hub::groupKey(gid);
            newest = *limit;
        } else {
            key = Hub::chatKey(me, Hub::canon(body->str("to")));
        }
        // Defaults are 20 rows and direction 0. `includebegin` counts only when it equals 1, which
        // a JSON true also becomes in parseBody.
        auto rows = hub.historyPage(key, body->str("begin"), body->str("end"),
            static_cast<int>(body->num("limit", 20)), static_cast<int>(body->num("direction", 0)),
            body->num("includebegin", 0) == 1, newest);
        // No value is an error, unlike an empty page, which is answered as "[]".
        if (!rows) {
            json(res, "{\"error_code\":200002,\"msg\":\"illegal guid\"}");
            return;
        }
        std::string out = "[";
        // Each row is itself encoded as a JSON string, so the client gets an array of strings and
        // not of objects.
        for (std::size_t i = 0; i < rows->size(); ++i)
            out += (i ? "," : "") + jsonString((*rows)[i]);
        json(res, out + "]");
    };
    srv.Post("/hms/manage/selectchat",
        [page](const httplib::Request& req, httplib::Response& res) { page(req, res, false); });
    srv.Post("/hms/manage/selectgroup",
        [page](const httplib::Request& req, httplib::Response& res) { page(req, res, true); });
    srv.Post("/hms/manage/selectreceived",
        [&hub, json, knownCaller](const httplib::Request& req, httplib::Response& res) {
            auto body = parseBody(req.body);
            if (!body || body->str("from").empty()) {
                json(res, "{\"error_code\":400,\"msg\":\"bad request\"}", 400);
                return;
            }
            if (!knownCaller(*body, res))
                return;
            auto rows = hub.takeReadReceipts(body->str("from"));
            std::string out = "[";
            for (std::size_t i = 0; i < rows.size(); ++i)
                out += (i ? "," : "") + jsonString(rows[i]);
            json(res, out + "]");
        });

    // Password plug-in: answers whether the account exists, never the password.
    srv.Get("/plugins/openservice/userv2",
        [&hub, json](const httplib::Request& req, httplib::Response& res) {
            std::string node = req.get_param_value("username");
            std::string key = req.get_param_value("appkey");
            if (req.get_param_value("action") != "getPassword" || node.empty() || key.empty()) {
                json(res, "{\"msg\":\"bad request\"}", 400);
                return;
            }
            // An account may be registered under the bare name or with the app key attached: for
            // "anna" and key "k1" both "anna" and "anna#k1" are tried.
            bool known = hub.userExists(node) || hub.userExists(node + "#" + key);
            json(res, known ? "{\"msg\":\"success\"}" : "{\"msg\":\"user not found\"}");
        });

    // Registered on the same server, so the token check above covers these routes too.
    registerControl(srv, hub);

    // The order must follow the fields of HttpLimits; the three time-outs share a type, so swapped
    // ones would still compile.
    HttpLimits limits { options.maxHttpBodyBytes, options.httpHeaderTimeout,
        options.httpBodyTimeout, options.httpIdleTimeout };
    // Runs on the connection's thread with a stream made for one request. False ends the loop in
    // HttpConnection::run(): when routing failed, when httplib asked to close, or when the answer
    // could not be written in full.
    auto handle = [this](std::string request, int fd) {
        RequestStream stream(std::move(request), fd);
        bool closeAfter = false;
        bool answered = impl_->server.process_request(stream, false, closeAfter, nullptr);
        return answered && !closeAfter && !stream.failed();
    };
    // Requests refused during framing never reach httplib, so its log hook does not see them; they
    // are recorded here, with an empty body.
    auto refused = [&hub](const std::string& method, const std::string& path, int status) {
        if (!isControlPath(path))
            hub.record("http", method + " " + path, {}, status);
    };
    using testservers::Listener;
    Listener::Settings settings;
    // Clamped first, because a negative setting would turn into a huge unsigned limit.
    settings.maxConnections = std::size_t(std::max(0, options.maxHttpConnections));
    impl_->listener = std::make_unique<Listener>(
        std::move(settings),
        [limits, handle, refused](int fd) -> std::shared_ptr<Listener::Connection> {
            // An answer goes out as a head and a body write; without this the body of an
            // answer on a kept-alive connection waits for the client's delayed ACK (40 ms).
            int one = 1;
            (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return std::make_shared<HttpConnection>(fd, limits, handle, refused);
        },
        [](int fd) {
            // Sent in one attempt that does not block, so a client that takes no bytes cannot hold
            // up the calling thread; a short or failed send is ignored.
            static constexpr std::string_view kBusy
                = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: "
                  "close\r\n\r\n";
            [[maybe_unused]] auto n
                = ::send(fd, kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        });
    if (!impl_->listener->start(error))
        return false;
    port_ = impl_->listener->port();
    return true;
}

}  // namespace imserver::internal
