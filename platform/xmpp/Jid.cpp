// Address preparation with libidn's stringprep profiles; each part is at most 1023 bytes.
#include "platform/xmpp/Jid.h"

#include <stringprep.h>

#include <array>
#include <cstring>
#include <vector>

namespace xmpp {
namespace {

constexpr std::size_t kMaxPartBytes = 1023;

std::optional<std::string> prepare(std::string_view part, const Stringprep_profile* profile)
{
    if (part.size() > kMaxPartBytes || part.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Preparation may grow the text (case folding); stringprep fails rather than overflow.
    // One buffer per thread: a stream prepares the address of every stanza it sends.
    thread_local std::vector<char> buffer(kMaxPartBytes * 4 + 1);
    std::memcpy(buffer.data(), part.data(), part.size());
    buffer[part.size()] = '\0';
    if (stringprep(buffer.data(), buffer.size(), static_cast<Stringprep_profile_flags>(0), profile)
        != STRINGPREP_OK)
        return std::nullopt;
    std::string out(buffer.data());
    if (out.size() > kMaxPartBytes)
        return std::nullopt;
    return out;
}

std::optional<Jid> parseText(std::string_view text)
{
    std::string_view rest = text;
    std::string_view resource;
    const auto slash = rest.find('/');
    if (slash != std::string_view::npos) {
        resource = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (resource.empty())
            return std::nullopt;
    }
    std::string_view node;
    const auto at = rest.find('@');
    if (at != std::string_view::npos) {
        node = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (node.empty())
            return std::nullopt;
    }
    return Jid::make(node, rest, resource);
}

}  // namespace

std::optional<Jid> Jid::make(
    std::string_view node, std::string_view domain, std::string_view resource)
{
    Jid jid;
    if (!node.empty()) {
        auto prepared = prepare(node, stringprep_xmpp_nodeprep);
        if (!prepared || prepared->empty())
            return std::nullopt;
        jid.node_ = std::move(*prepared);
    }
    // A trailing dot names the same domain.
    if (!domain.empty() && domain.back() == '.')
        domain.remove_suffix(1);
    auto preparedDomain = prepare(domain, stringprep_nameprep);
    if (!preparedDomain || preparedDomain->empty())
        return std::nullopt;
    // nameprep allows what host names do not; these would break the address syntax.
    if (preparedDomain->find_first_of("@/ ") != std::string::npos)
        return std::nullopt;
    jid.domain_ = std::move(*preparedDomain);
    if (!resource.empty()) {
        auto prepared = prepare(resource, stringprep_xmpp_resourceprep);
        if (!prepared || prepared->empty())
            return std::nullopt;
        jid.resource_ = std::move(*prepared);
    }
    return jid;
}

std::optional<Jid> Jid::parse(std::string_view text)
{
    // A stream prepares the address of every stanza it sends, and a conversation goes to the
    // same few addresses: each thread keeps its last few answers (they depend on the text
    // alone), answers that do not exist included.
    struct Answer {
        bool used = false;
        std::string text;
        std::optional<Jid> jid;
    };
    constexpr std::size_t kKept = 8;
    thread_local std::array<Answer, kKept> kept;
    thread_local std::size_t next = 0;
    for (const Answer& answer : kept) {
        if (answer.used && answer.text == text)
            return answer.jid;
    }
    auto jid = parseText(text);
    kept[next] = { true, std::string(text), jid };
    next = (next + 1) % kKept;
    return jid;
}

Jid Jid::bare() const
{
    Jid jid = *this;
    jid.resource_.clear();
    return jid;
}

Jid Jid::withResource(std::string_view resource) const
{
    if (resource.empty())
        return bare();
    auto prepared = prepare(resource, stringprep_xmpp_resourceprep);
    Jid jid = bare();
    if (prepared)
        jid.resource_ = std::move(*prepared);
    return jid;
}

std::string Jid::bareString() const
{
    return node_.empty() ? domain_ : node_ + "@" + domain_;
}

std::string Jid::full() const
{
    return resource_.empty() ? bareString() : bareString() + "/" + resource_;
}

}  // namespace xmpp
