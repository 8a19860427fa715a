// Address rules and the process-wide domain learned at connect.
#include "app/EIM_XMPP/ImAddress.h"

#include "app/EIM_XMPP/ImWire.h"
#include "app/EIM_XMPP/NRIMPersonal.h"

#include <mutex>

namespace ImAddress {
namespace {

// Composes and cuts IM addresses around two process-wide texts, the learned domain and the server
// host name, which share one mutex. The builders join user, key, service and domain, and read the
// domain afresh at each call, so an address built before setDomain() carries "(null)" as its
// domain. The cutting functions work on their arguments alone, except that the short overload
// looks up the signed-in user's key.
struct State {
    std::mutex mutex;
    std::string domain;
    std::string host = kDefaultImServerHostName;
};

State& state()
{
    // Built at the first call, which the language makes thread-safe, so other static initialisers
    // may already use it.
    static State s;
    return s;
}

std::string personalAppkey()
{
    return NRIMPersonal::shareInstance()->appkey;
}

std::string beforeFirst(std::string_view text, std::string_view separator)
{
    // find() reports an empty separator at position 0, which would cut everything away. It counts
    // as absent instead, so an empty key gives back the whole address.
    std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

}  // namespace

std::string userNameFor(std::string_view uid, std::string_view corpId)
{
    return formatted(uid) + "_" + formatted(corpId);
}

void setDomain(std::string domain)
{
    std::lock_guard lock(state().mutex);
    state().domain = std::move(domain);
}

std::string domain()
{
    // The copy is made while the lock is held, so callers never hold a reference that setDomain()
    // could change.
    std::lock_guard lock(state().mutex);
    return state().domain;
}

void setImServerHostName(std::string host)
{
    std::lock_guard lock(state().mutex);
    state().host = std::move(host);
}

std::string imServerHostName()
{
    std::lock_guard lock(state().mutex);
    return state().host;
}

std::string formatted(std::string_view text)
{
    return text.empty() ? std::string("(null)") : std::string(text);
}

std::string node(std::string_view user, std::string_view appkey)
{
    // No "#" is added, because the key brings its own: "alice" and "#k" give "alice#k", and an
    // empty user gives "(null)#k".
    return formatted(user) + formatted(appkey);
}

std::string fullUserAddress(std::string_view user, std::string_view appkey)
{
    return node(user, appkey) + "@" + formatted(domain()) + "/" + im::wire::kResource;
}

std::string fullUserAddress(std::string_view user)
{
    return fullUserAddress(user, personalAppkey());
}

std::string bareUserAddress(std::string_view user, std::string_view appkey)
{
    return node(user, appkey) + "@" + formatted(domain());
}

std::string bareUserAddress(std::string_view user)
{
    return bareUserAddress(user, personalAppkey());
}

std::string groupAddress(std::string_view groupId, std::string_view appkey)
{
    return node(groupId, appkey) + "@" + im::wire::kGroupService + "." + formatted(domain());
}

std::string groupAddress(std::string_view groupId)
{
    return groupAddress(groupId, personalAppkey());
}

std::string groupService()
{
    return std::string(im::wire::kGroupService) + "." + formatted(domain());
}

std::string searchService()
{
    return std::string(im::wire::kSearchService) + "." + formatted(domain());
}

std::string pushSilenceService()
{
    // Nothing is put between the constant and the domain, so any separator has to be part of the
    // constant.
    return im::wire::kPushSilenceUser + formatted(domain());
}

std::string userPartBeforeHash(std::string_view address)
{
    return beforeFirst(address, "#");
}

std::string userPartBeforeAppkey(std::string_view address, std::string_view appkey)
{
    // Cuts at the whole key, not at the first "#": "a#b#k@d" with key "#k" gives "a#b", where
    // userPartBeforeHash() gives "a".
    return beforeFirst(address, appkey);
}

std::string userPartBeforeAppkey(std::string_view address)
{
    return userPartBeforeAppkey(address, personalAppkey());
}

std::string bare(std::string_view address)
{
    return beforeFirst(address, "/");
}

std::string lastPieceAfterHost(std::string_view address, std::string_view host)
{
    std::string separator = std::string(host) + "/";
    // Searching from the end takes the last occurrence: with host "h", "a@h/x/h/y" gives "y". An
    // empty host would reduce the separator to "/", so it is turned away below.
    std::size_t at = address.rfind(separator);
    if (host.empty() || at == std::string_view::npos)
        return std::string(address);
    return std::string(address.substr(at + separator.size()));
}

}  // namespace ImAddress
