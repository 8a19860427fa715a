// An XMPP address, prepared: node with nodeprep, domain with nameprep, resource with
// resourceprep (stringprep through libidn). An address that does not prepare does not exist:
// parse() and make() answer nothing, and callers leave it off the stanza rather than send it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xmpp {

class Jid {
public:
    // "node@domain/resource", each part but the domain optional.
    [[nodiscard]] static std::optional<Jid> parse(std::string_view text);
    [[nodiscard]] static std::optional<Jid> make(
        std::string_view node, std::string_view domain, std::string_view resource = {});

    [[nodiscard]] const std::string& node() const { return node_; }
    [[nodiscard]] const std::string& domain() const { return domain_; }
    [[nodiscard]] const std::string& resource() const { return resource_; }

    [[nodiscard]] bool isBare() const { return resource_.empty(); }
    [[nodiscard]] Jid bare() const;
    [[nodiscard]] Jid withResource(std::string_view resource) const;  // unprepared: bare
    // "node@domain".
    [[nodiscard]] std::string bareString() const;
    // "node@domain/resource".
    [[nodiscard]] std::string full() const;

    friend bool operator==(const Jid&, const Jid&) = default;

private:
    Jid() = default;
    std::string node_;
    std::string domain_;
    std::string resource_;
};

}  // namespace xmpp
