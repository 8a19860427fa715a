// One multipart POST per message file. The configuration picks the file server, so a man in
// the middle of a plain request could swap every link a message carries: http only reaches a
// stand-in on this machine.
#include "app/EIM_XMPP/ImMediaUploader.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Sends one message file as a form POST and reports the outcome through callbacks. upload() has
// the configured address rewritten by uploadUrl(), builds the form and hands both to the shared
// HTTP client. The request outlives the call, so what its callbacks share (the progress function,
// the last percent and the total) lives behind shared pointers. The settings are one process-wide
// object, read again for each upload.
constexpr const char* kDomain = "ImMediaUploader";

// A header parameter may not end early: quotes and line breaks become "_".
std::string headerSafe(std::string_view text)
{
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '"' || c == '\r' || c == '\n'; }, '_');
    return out;
}

foundation::Error refused(std::string message)
{
    // Sending the same request again would be refused for the same reason, hence the hint never to
    // retry.
    return foundation::Error { kDomain, 1, std::move(message), foundation::RetryHint::Never };
}

}  // namespace

ImMediaUploader::Settings& ImMediaUploader::settings()
{
    static Settings instance;
    return instance;
}

std::optional<std::string> ImMediaUploader::uploadUrl(std::string_view configured)
{
    // The configured scheme is only stripped, never obeyed: with "https" in the settings, an http
    // address for "h:80/up" becomes the https address for "h:80/up".
    std::string_view rest = configured;
    for (std::string_view scheme : { "https://", "http://" })
        if (rest.starts_with(scheme)) {
            rest.remove_prefix(scheme.size());
            break;
        }
    // The host ends at a port, path or query. Without any of them find_first_of() gives npos and
    // the whole rest is the host; an empty configuration ends at the check below.
    std::string_view host = rest.substr(0, rest.find_first_of(":/?"));
    if (host.empty())
        return std::nullopt;
    const std::string& scheme = settings().scheme;
    // The comparison is exact, so a setting such as "HTTPS" matches neither branch and is refused.
    if (scheme == "http") {
        if (!foundation::Reachability::isLoopbackHost(host))
            return std::nullopt;
    } else if (scheme != "https") {
        return std::nullopt;
    }
    return scheme + "://" + std::string(rest);
}

std::vector<foundation::FormPart> ImMediaUploader::formParts(const Upload& upload)
{
    std::vector<foundation::FormPart> parts(3);
    parts[0].name = "newimagetype";
    parts[0].value = upload.code;
    parts[1].name = "fileName";
    parts[1].value = upload.fileName;
    // The "fileName" field carries the name unchanged as a value. In the file part it becomes a
    // header parameter, so there a"b is sent as a_b.
    const std::string name = headerSafe(upload.fileName);
    parts[2].name = name;
    parts[2].fileName = name;
    parts[2].filePath = upload.filePath;
    parts[2].fileSize = upload.fileBytes;
    parts[2].mimeType = headerSafe(upload.mimeType);
    return parts;
}

std::optional<foundation::HttpRequestID> ImMediaUploader::upload(
    Upload upload, Progress progress, Success success, Failure failure)
{
    auto url = uploadUrl(CImServerConfigModel::defaultManager()->fileUpdateUrl);
    if (!url) {
        // Posted rather than called directly, so `failure` never runs inside upload() and callers
        // see the same order as with a late error.
        foundation::DispatchQueue::main()->async([failure = std::move(failure)] {
            if (failure)
                failure(refused("no file server, or not over https"));
        });
        return std::nullopt;
    }
    foundation::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.form = formParts(upload);
    request.maxBodyBytes = 64 * 1024;
    // The body's length as the client reports it; the file's until the first report.
    auto total = std::make_shared<std::atomic<std::size_t>>(upload.fileBytes);
    // Both the upload handler and the completion handler call this function, so they share one
    // copy.
    auto shared = std::make_shared<Progress>(std::move(progress));
    if (*shared) {
        // Reported on the main queue, at most once per percent, as the body goes out.
        auto lastPercent = std::make_shared<std::atomic<int>>(-1);
        request.onUploadProgress = [shared, lastPercent, total](std::size_t sent, std::size_t all) {
            *total = all;
            // 50 of 200 bytes give 25; an expected length of 0 counts as complete and avoids
            // dividing by zero.
            const int percent = all ? static_cast<int>(sent * 100 / all) : 100;
            // Reaching 100 is not reported here, since the server may still refuse the file; the
            // completion handler reports it. exchange() returns the previous percent, so an equal
            // one is dropped, and the start value -1 lets 0 through.
            if (percent >= 100 || lastPercent->exchange(percent) == percent)
                return;
            foundation::DispatchQueue::main()->async([shared, sent, all] { (*shared)(sent, all); });
        };
    }
    return foundation::HttpClient::shared().send(std::move(request),
        [total, progress = shared, success = std::move(success), failure = std::move(failure)](
            foundation::HttpResult result) {
            if (!result.response) {
                if (failure)
                    failure(result.error.value_or(refused("no answer")));
                return;
            }
            const long status = result.response->status;
            foundation::Value answer;
            // Any other status leaves `answer` as built by default, so the one dictionary check
            // below covers both a bad status and a bad body.
            if (status >= 200 && status < 300)
                answer = foundation::Json::parse(result.response->body);
            // The status becomes the error code, so a 200 whose body is no dictionary is reported
            // as a failure with code 200.
            if (!answer.isDictionary()) {
                if (failure)
                    failure(foundation::Error { kDomain, static_cast<int>(status), "upload refused",
                        foundation::RetryHint::Later });
                return;
            }
            // The full length is reported only now, before `success`, so a progress display is
            // complete when the success callback runs.
            if (*progress)
                (*progress)(*total, *total);
            if (success)
                success(answer);
        });
}

void ImMediaUploader::cancel(foundation::HttpRequestID id)
{
    foundation::HttpClient::shared().cancel(id);
}

std::string ImMediaUploader::realOriginalLink(std::string_view link)
{
    constexpr std::string_view kOriginal = "original";
    std::size_t first = link.find(kOriginal);
    if (first == std::string_view::npos)
        return std::string(link);
    std::string_view after = link.substr(first + kOriginal.size());
    // Pieces after a second "original" are dropped, as the file server's links never hold one.
    after = after.substr(0, after.find(kOriginal));
    // "a/original/b/original/c" gives "a/original/real/b/". The slash after "real" comes from the
    // link itself.
    return std::string(link.substr(0, first)) + "original/real" + std::string(after);
}

std::string ImMediaUploader::lastPathComponent(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    // A path ending in "/" gives "".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
