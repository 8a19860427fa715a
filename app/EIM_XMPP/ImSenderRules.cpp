// The sender allow-lists of the receive path.
#include "app/EIM_XMPP/ImSenderRules.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/ImWire.h"

#include <algorithm>

namespace {

// Folds only ASCII A to Z, so other bytes must match exactly. The four-iterator std::equal also
// compares lengths, so a mere prefix is no match.
bool equalFolded(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view hostOf(std::string_view bareAddress)
{
    std::size_t at = bareAddress.find('@');
    return at == std::string_view::npos ? bareAddress : bareAddress.substr(at + 1);
}

// A sender of server traffic: listed, or by default the bare domain itself. An empty domain
// (not connected yet) matches nothing.
bool listedOrDomain(const std::optional<std::vector<std::string>>& list, std::string_view from,
    std::string_view domain)
{
    std::string bare = ImAddress::bare(from);
    // A list that is set replaces the default entirely: an empty one matches nobody, and the
    // domain is no longer consulted.
    if (!list)
        return !domain.empty() && equalFolded(bare, domain);
    return std::any_of(list->begin(), list->end(),
        [&](const std::string& entry) { return !entry.empty() && equalFolded(bare, entry); });
}

}  // namespace

// Built on the first call and shared by reference, so a change made through it reaches every
// holder.
ImSenderRules& ImSenderRules::current()
{
    static ImSenderRules rules;
    return rules;
}

bool ImSenderRules::mayNotify(std::string_view from, std::string_view domain) const
{
    return listedOrDomain(noticeSenders, from, domain);
}

bool ImSenderRules::maySendArriveReceipt(std::string_view from, std::string_view domain) const
{
    return listedOrDomain(arriveReceiptSenders, from, domain);
}

bool ImSenderRules::isGroupService(std::string_view from, std::string_view domain) const
{
    std::string bare = ImAddress::bare(from);
    if (bare.find('@') == std::string::npos)
        return false;  // the service itself sends no events; rooms do
    std::string_view host = hostOf(bare);
    // The default compares the whole host, so a deeper subdomain fails.
    if (!groupServiceHosts) {
        std::string expected = std::string(im::wire::kGroupService) + "." + std::string(domain);
        return !domain.empty() && equalFolded(host, expected);
    }
    return std::any_of(groupServiceHosts->begin(), groupServiceHosts->end(),
        [&](const std::string& entry) { return !entry.empty() && equalFolded(host, entry); });
}

bool ImSenderRules::maySendErrorEcho(std::string_view from, std::string_view domain) const
{
    if (isGroupService(from, domain))
        return true;
    std::string bare = ImAddress::bare(from);
    // hostOf() leaves an address without '@' whole, so both the domain itself and any user at it
    // pass.
    return !domain.empty() && equalFolded(hostOf(bare), domain);
}
