// The HTTP side of the IM stand-in server on one loopback port: the IM configuration service,
// the upload service and the files it stores, the history service, the password plug-in, and the
// /control endpoints that out-of-process tests use (only with the control token).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace imserver::internal {

class Hub;

class HttpServices {
public:
    explicit HttpServices(Hub& hub);
    ~HttpServices();

    bool start(std::string* error);
    void stop();
    [[nodiscard]] std::uint16_t port() const { return port_; }

private:
    struct Impl;
    Hub& hub_;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

// JSON text of `text` with quotes.
[[nodiscard]] std::string jsonString(const std::string& text);

}  // namespace imserver::internal
