// Masking of secrets in the IM stand-in's received log. Stanzas and bodies without a secret are
// recorded as they came; only those with one are copied and rewritten.
#include "testservers/im/internal/Redact.h"

#include "tools/wire/Json.h"

#include "testservers/im/internal/Ascii.h"

#include <httplib.h>

#include <algorithm>
#include <array>

namespace imserver::internal {

namespace {

// Replaces secret values by a fixed mark, with isSecretName() as the common test for elements,
// form fields, JSON keys and URL-encoded keys. A stanza is searched first, and its tree is copied
// and masked only on a hit. A body takes the form path by its content type or the JSON path by its
// first character, and comes back as it was when nothing was masked.
constexpr std::string_view kSaslNs = "urn:ietf:params:xml:ns:xmpp-sasl";

// An element whose whole content is secret: SASL exchanges (PLAIN carries the password), a
// password element, a form field named like a secret.
bool holdsSecret(const Element& e)
{
    // In the SASL namespace only these two names count, so answers such as success or failure stay
    // readable.
    if (e.ns == kSaslNs)
        return e.name == "auth" || e.name == "response";
    if (e.name == "field")
        return isSecretName(e.attrOr("var"));
    return isSecretName(e.name);
}

bool containsSecret(const Element& e)
{
    return holdsSecret(e) || std::any_of(e.children.begin(), e.children.end(), containsSecret);
}

// Replaces text only: element names and attributes remain, so the log still shows the stanza's
// shape. Empty text stays empty.
void maskAll(Element& e)
{
    if (!e.text.empty())
        e.text = kRedacted;
    for (auto& c : e.children)
        maskAll(c);
}

void mask(Element& e)
{
    if (holdsSecret(e)) {
        maskAll(e);
        return;
    }
    for (auto& c : e.children)
        mask(c);
}

// `changed` is only ever raised, so one flag serves the whole recursion.
wire::Json maskJson(const wire::Json& value, bool& changed)
{
    if (value.isObject()) {
        wire::Json::Object out;
        for (const auto& [key, member] : value.members()) {
            // A secret of any type is replaced whole, so {"token":{"a":1}} becomes
            // {"token":"***"}; null stays, as it carries no value.
            if (isSecretName(key) && !member.isNull()) {
                out.emplace_back(key, wire::Json(kRedacted));
                changed = true;
            } else {
                out.emplace_back(key, maskJson(member, changed));
            }
        }
        return wire::Json(std::move(out));
    }
    if (value.isArray()) {
        wire::Json::Array out;
        for (const auto& item : value.items())
            out.push_back(maskJson(item, changed));
        return wire::Json(std::move(out));
    }
    return value;
}

std::string maskForm(const std::string& body)
{
    std::string out;
    bool changed = false;
    std::size_t start = 0;
    // The `<=` admits the empty pair after a trailing '&', so "a=1&" keeps its last character when
    // rebuilt.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        std::string_view pair(body.data() + start, end - start);
        std::size_t eq = pair.find('=');
        if (start > 0)
            out += '&';
        std::string key(pair.substr(0, eq));
        // Decoded for the comparison only: "pass%77ord=x" matches password and is written as
        // "pass%77ord=***". A pair without '=' has no value and is copied.
        if (eq != std::string_view::npos && isSecretName(httplib::detail::decode_url(key, true))) {
            out += key + "=" + kRedacted;
            changed = true;
        } else {
            out += pair;
        }
        start = end + 1;
    }
    return changed ? out : body;
}

}  // namespace

bool isSecretName(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> kNames
        = { "password", "pwd", "passwd", "oldpassword", "newpassword", "phonecode", "client_secret",
              "access_token", "refresh_token", "token" };
    return std::any_of(
        kNames.begin(), kNames.end(), [&](std::string_view k) { return equalsFolded(k, name); });
}

std::string redactedStanza(const Element& stanza)
{
    if (!containsSecret(stanza))
        return serialize(stanza);
    Element copy = stanza;
    mask(copy);
    return serialize(copy);
}

std::string redactedBody(const std::string& body, std::string_view contentType)
{
    if (contentType.starts_with("application/x-www-form-urlencoded"))
        return maskForm(body);
    auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (body[first] != '{' && body[first] != '['))
        return body;
    auto json = wire::Json::parse(body);
    if (!json)
        return body;
    bool changed = false;
    wire::Json masked = maskJson(*json, changed);
    // dump() may lay the text out differently, so the original is returned when no key was masked.
    return changed ? masked.dump() : body;
}

}  // namespace imserver::internal
