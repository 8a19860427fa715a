// The IM service settings the deployment gives (configuration service address, application
// key, the shared IM password) and the server addresses of the last configuration answer.
// Main thread only.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Deployment settings of the IM library. The IM password is one shared secret of the
// deployment (the server tells users apart by name and corp only); it is kept here and in the
// stream's SASL exchange, never written to a log.
struct ImServiceSettings {
    // Scheme, host and optional port of the configuration service, without a trailing "/".
    // Plain "http" is accepted only for a loopback host.
    std::string configServiceUrl = "https://imconfig.orbalt.example";
    std::string appKey = "580426vk";
    std::string imPassword = "907531";
    // A PEM file of CAs to trust for the XMPP stream (tests); empty: the system store.
    std::string trustedCAFile;
    // Tests only: a stream without TLS may authenticate.
    bool allowPlaintextStream = false;

    [[nodiscard]] static ImServiceSettings& current();
};

// "host:port" split and checked: a non-empty host and a port of 1 to 65535.
struct ImHostPort {
    std::string host;
    std::uint16_t port = 0;
    [[nodiscard]] static std::optional<ImHostPort> parse(std::string_view text);
};

class CImServerConfigModel {
public:
    std::string serverMrs;
    std::string serverVoip;
    std::string serverHms;
    std::string serverPafs;
    std::string serverConference;
    std::string fileUpdateUrl;
    std::string fileUpdateStr;

    // A model of the five server fields of a configuration answer; absent keys stay empty.
    [[nodiscard]] static std::shared_ptr<CImServerConfigModel> ToServerModelByDic(
        const foundation::Value& answer);
    // The process-wide instance that the upload and history requests read.
    [[nodiscard]] static std::shared_ptr<CImServerConfigModel> defaultManager();

    // "http://" + file server + upload path, with nothing added or removed between them.
    [[nodiscard]] static std::string uploadUrlForFileServer(std::string_view pafs);
    [[nodiscard]] static std::string fileUploadUrlForFileServer(std::string_view pafs);
    // The configuration request for the bare application key; nullopt when the service
    // address is not https and not a loopback http address.
    [[nodiscard]] static std::optional<std::string> configRequestUrl(
        std::string_view serviceUrl, std::string_view bareAppKey);
};
