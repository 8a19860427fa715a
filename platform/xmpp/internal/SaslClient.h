// A SASL client exchange through cyrus-sasl. The password lives in this object only and is wiped
// when it ends. Only SCRAM-SHA-256, SCRAM-SHA-1 and PLAIN are ever chosen, strongest first.
#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xmpp::internal {

class SaslClient {
public:
    struct Start {
        std::string mechanism;
        std::string initialResponse;  // raw bytes; may be empty
    };

    [[nodiscard]] static foundation::Result<std::unique_ptr<SaslClient>> create(
        const std::string& domain, const std::string& user, std::string password,
        unsigned externalSecurityBits);
    ~SaslClient();
    SaslClient(const SaslClient&) = delete;
    SaslClient& operator=(const SaslClient&) = delete;

    // Picks a mechanism among those the server offered.
    [[nodiscard]] foundation::Result<Start> start(const std::vector<std::string>& offered);
    // Answers a challenge (raw bytes). Also called with the data of <success/>, which a
    // mechanism like SCRAM must check (the server's signature).
    [[nodiscard]] foundation::Result<std::string> step(std::string_view challenge);

    // Callback helpers for cyrus-sasl.
    [[nodiscard]] const std::string& user() const { return user_; }
    [[nodiscard]] const std::string& password() const { return password_; }
    void* secret() { return secret_; }

private:
    SaslClient() = default;

    std::string user_;
    std::string password_;
    void* secret_ = nullptr;  // sasl_secret_t with the password
    void* connection_ = nullptr;
    std::vector<char> callbacks_;
};

// Base64 of SASL payloads. Decoding is strict: nullopt for anything but canonical Base64 (no
// blanks or line breaks, padding only at the end); "" and a lone "=" are the empty payload.
[[nodiscard]] std::string encodeBase64(std::string_view raw);
[[nodiscard]] std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace xmpp::internal
