// cyrus-sasl client glue: global init once, per-exchange callbacks for the user name and the
// password, no security layer (TLS protects the stream). Nothing here logs payloads.
#include "platform/xmpp/internal/SaslClient.h"

#include "platform/foundation/Base64.h"
#include "platform/xmpp/Stream.h"

#include <openssl/crypto.h>
#include <sasl/sasl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace xmpp::internal {
namespace {

// Runs the client side of a SASL exchange through cyrus-sasl. The create() step stores the
// credentials, registers callbacks that point back at the client and opens the library connection;
// start() then settles the mechanism and gives the first response, and step() answers what the
// server sends next. The library fetches user name and password through the callbacks, so client,
// secret and callback table must outlive the connection. Failures become stream errors that advise
// against a retry. Payloads are raw bytes here, with Base64 helpers for the wire form.
foundation::Error saslError(StreamError code, std::string message)
{
    return { kStreamErrorDomain, static_cast<int>(code), std::move(message),
        foundation::RetryHint::Never };
}

// The context is the client registered in create(). The result points into its user_ string, which
// must therefore stay unchanged while the connection exists.
int onSimple(void* context, int id, const char** result, unsigned* length)
{
    auto* client = static_cast<SaslClient*>(context);
    switch (id) {
    case SASL_CB_AUTHNAME:
        *result = client->user().c_str();
        break;
    case SASL_CB_USER:
        *result = "";  // no authorisation identity: act as ourselves
        break;
    default:
        return SASL_BADPARAM;
    }
    if (length)
        *length = static_cast<unsigned>(std::strlen(*result));
    return SASL_OK;
}

// Lends the secret to the library; the client keeps ownership and frees it in its destructor.
int onSecret(sasl_conn_t*, void* context, int id, sasl_secret_t** secret)
{
    if (id != SASL_CB_PASS)
        return SASL_BADPARAM;
    *secret = static_cast<sasl_secret_t*>(static_cast<SaslClient*>(context)->secret());
    return SASL_OK;
}

bool initOnce()
{
    // A function-local static runs the initialisation once even when threads race. A failure is
    // remembered too, so later create() calls fail as well.
    static const bool ok = sasl_client_init(nullptr) == SASL_OK;
    return ok;
}

// Order is preference: start() tries these from the left and ignores other mechanisms the server
// offers.
constexpr const char* kPreferred[] = { "SCRAM-SHA-256", "SCRAM-SHA-1", "PLAIN" };

}  // namespace

foundation::Result<std::unique_ptr<SaslClient>> SaslClient::create(const std::string& domain,
    const std::string& user, std::string password, unsigned externalSecurityBits)
{
    if (!initOnce())
        return saslError(StreamError::NoMechanism, "cyrus-sasl did not initialise");
    std::unique_ptr<SaslClient> client(new SaslClient());
    client->user_ = user;
    client->password_ = std::move(password);
    // The struct already includes the first data byte, so this leaves room to spare, and calloc
    // keeps a zero byte after the password.
    const std::size_t size = sizeof(sasl_secret_t) + client->password_.size();
    auto* secret = static_cast<sasl_secret_t*>(std::calloc(1, size));
    secret->len = client->password_.size();
    std::memcpy(secret->data, client->password_.data(), client->password_.size());
    // Owned by the client from here on, so the early return below still wipes and frees it.
    client->secret_ = secret;

    // Three callbacks and the end marker. The library keeps a pointer to this table, so the vector
    // must not be resized afterwards.
    client->callbacks_.resize(sizeof(sasl_callback_t) * 4);
    auto* cb = reinterpret_cast<sasl_callback_t*>(client->callbacks_.data());
    // cyrus-sasl stores every callback as int (*)(); the detour through void (*)() is the
    // cast GCC accepts without a warning.
    using Generic = int (*)();
    using Erased = void (*)();
    auto erase = [](auto fn) { return reinterpret_cast<Generic>(reinterpret_cast<Erased>(fn)); };
    // The client lives on the heap, so this address stays valid when the unique_ptr is moved to
    // the caller.
    cb[0] = { SASL_CB_AUTHNAME, erase(onSimple), client.get() };
    cb[1] = { SASL_CB_USER, erase(onSimple), client.get() };
    cb[2] = { SASL_CB_PASS, erase(onSecret), client.get() };
    cb[3] = { SASL_CB_LIST_END, nullptr, nullptr };

    sasl_conn_t* conn = nullptr;
    if (sasl_client_new("xmpp", domain.c_str(), nullptr, nullptr, cb, 0, &conn) != SASL_OK)
        return saslError(StreamError::NoMechanism, "sasl_client_new failed");
    client->connection_ = conn;
    sasl_security_properties_t props {};
    props.min_ssf = 0;
    props.max_ssf = 0;  // no SASL security layer
    props.maxbufsize = 0;
    props.security_flags = 0;  // plaintext mechanisms are guarded by the stream (TLS first)
    sasl_setprop(conn, SASL_SEC_PROPS, &props);
    sasl_ssf_t ssf = externalSecurityBits;
    // Tells the library how strong the protection beneath SASL is; it must be set before start(),
    // where mechanisms are weighed against it.
    sasl_setprop(conn, SASL_SSF_EXTERNAL, &ssf);
    return client;
}

SaslClient::~SaslClient()
{
    // The connection goes first because it still refers to the callbacks and the secret.
    if (connection_) {
        auto* conn = static_cast<sasl_conn_t*>(connection_);
        sasl_dispose(&conn);
    }
    if (secret_) {
        auto* secret = static_cast<sasl_secret_t*>(secret_);
        // A plain memset just before free could be optimised away; OPENSSL_cleanse is not.
        OPENSSL_cleanse(secret->data, secret->len);
        std::free(secret);
    }
    OPENSSL_cleanse(password_.data(), password_.size());
}

foundation::Result<SaslClient::Start> SaslClient::start(const std::vector<std::string>& offered)
{
    for (const char* mechanism : kPreferred) {
        // Names must match exactly. If the server offers PLAIN and SCRAM-SHA-1, the first pass
        // finds nothing and the second picks SCRAM-SHA-1.
        bool isOffered = false;
        for (const std::string& o : offered)
            isOffered = isOffered || o == mechanism;
        if (!isOffered)
            continue;
        const char* out = nullptr;
        unsigned outLength = 0;
        const char* chosen = nullptr;
        sasl_interact_t* prompts = nullptr;
        const int rc = sasl_client_start(
            static_cast<sasl_conn_t*>(connection_), mechanism, &prompts, &out, &outLength, &chosen);
        if (rc != SASL_OK && rc != SASL_CONTINUE)
            continue;  // the plug-in is missing or refused; try the next
        // The buffer belongs to the library, so it is copied, and by length, because a PLAIN
        // response contains zero bytes.
        return Start { chosen ? chosen : mechanism, std::string(out ? out : "", outLength) };
    }
    return saslError(StreamError::NoMechanism, "no SASL mechanism in common");
}

// Needs a successful start() first, since it continues the same connection. An error here also
// covers a server signature that the mechanism rejects.
foundation::Result<std::string> SaslClient::step(std::string_view challenge)
{
    const char* out = nullptr;
    unsigned outLength = 0;
    sasl_interact_t* prompts = nullptr;
    const int rc = sasl_client_step(static_cast<sasl_conn_t*>(connection_), challenge.data(),
        static_cast<unsigned>(challenge.size()), &prompts, &out, &outLength);
    if (rc != SASL_OK && rc != SASL_CONTINUE)
        return saslError(StreamError::NoMechanism,
            std::string("SASL step failed: ") + sasl_errstring(rc, nullptr, nullptr));
    return std::string(out ? out : "", outLength);
}

std::string encodeBase64(std::string_view raw)
{
    return foundation::Base64::encode(raw);
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    // A lone "=" is the empty payload; anything else must be canonical Base64.
    if (text == "=")
        return std::string();
    std::optional<foundation::Data> bytes = foundation::Base64::decode(text);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace xmpp::internal
