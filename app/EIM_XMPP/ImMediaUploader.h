// The upload of a message's file to the IM file server (multipart POST with the fields
// "newimagetype" and "fileName" and one file part), for the picture, video, location, voice and
// file sends. The file server's address comes from the IM configuration; it is reached over
// https with certificate checks unless the settings say http and the host is this machine.
// Every result arrives once, on the main queue.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ImMediaUploader {
public:
    struct Settings {
        // "https" (default) or "http"; http is used only for a loopback file server.
        std::string scheme = "https";
    };
    [[nodiscard]] static Settings& settings();

    struct Upload {
        std::string code;  // "newimagetype": "1" picture, "4" video, "10" location, "5" voice, file
        std::string fileName;  // a last path component; also the file part's field name
        // The local file, streamed from disk by the HTTP client's I/O thread, and its length as
        // measured before the upload; a file that no longer has it fails the upload.
        std::string filePath;
        std::uint64_t fileBytes = 0;
        std::string mimeType;
    };
    // (bytes written, bytes expected).
    using Progress = std::function<void(std::size_t, std::size_t)>;
    // The server's answer: a JSON dictionary.
    using Success = std::function<void(const foundation::Value&)>;
    using Failure = std::function<void(const foundation::Error&)>;

    // Starts the upload to the configured file server; the file is neither read nor opened on
    // the calling thread. `failure` gets a refused address (no file server, another scheme,
    // http to a remote host: RetryHint::Never), a file that cannot be read or changed its
    // length, a transport error, a status outside 200 to 299 or an answer that is no JSON
    // dictionary. `progress` gets the bytes sent on the main queue as the body goes out (at
    // most once per percent), and the whole body once the answer is taken.
    // Returns the request's id for cancel(), or nothing when the address was refused.
    static std::optional<foundation::HttpRequestID> upload(
        Upload upload, Progress progress, Success success, Failure failure);
    static void cancel(foundation::HttpRequestID id);

    // The upload address for the configured one (`fileUpdateUrl`, any scheme) under the
    // settings' scheme; nothing when it is refused.
    [[nodiscard]] static std::optional<std::string> uploadUrl(std::string_view configured);
    // The multipart form: the fields "newimagetype" and "fileName", then the file part named
    // by the file name (quotes and line breaks in its names become "_").
    [[nodiscard]] static std::vector<foundation::FormPart> formParts(const Upload& upload);
    // ".../original/x.jpg" becomes ".../original/real/x.jpg" (split at the first two
    // "original"); a link without "original" stays as it is.
    [[nodiscard]] static std::string realOriginalLink(std::string_view link);
    // The text after the last "/".
    [[nodiscard]] static std::string lastPathComponent(std::string_view path);
};
