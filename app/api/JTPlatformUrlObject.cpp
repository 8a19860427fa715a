// The server address sets. The plist file is a keyed archive of a list of data items, each the
// archive of one set, written atomically.
#include "app/api/JTPlatformUrlObject.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

namespace {

// Looks a host up in three places and takes the first that holds text: the environment variable,
// then the stored user default, then `fallback`. The environment comes first, so a single run can
// be redirected without touching what is stored.
std::string setting(const char* key, const char* envName, std::string fallback)
{
    // getenv gives null for an unset variable. One that is set but empty is treated the same way
    // and falls through to the stored default.
    if (const char* env = std::getenv(envName); env && *env)
        return env;
    if (auto stored = foundation::UserDefaults::standard()->stringForKey(key);
        stored && !stored->empty())
        return *stored;
    return fallback;
}

// Builds a full set from one scheme and one API host. The hosts are read anew on each call and
// copied into the strings, so a set already built does not follow a later change of the settings.
// `scheme` reaches only the addresses that start with `root`.
std::shared_ptr<JTPlatformUrlObject> makeSet(
    const std::string& scheme, const std::string& apiHost, std::string title)
{
    JTPlatformUrlObject::registerModel();
    JTServerHosts hosts = JTServerHosts::current();
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->title = std::move(title);
    // The trailing slash belongs to `root`: the paths appended below start without one.
    std::string root = scheme + "://" + apiHost + "/";
    set->platformUrl = root + "rizi_za/v1/";
    set->platformDomainUrl = root;
    set->platformOauthUrl = root + "login_sc/oauth/token";
    set->platformFAQUrl = "http://" + hosts.webHost + "/webapp/QA/index.html#/";
    set->platformPrivacyUrl = "http://" + hosts.webHost + "/webapp/UserPrivacy/index.html";
    set->uploadUrl = "http://" + hosts.fileHost + "/pafs/rest/uploadservices/upload";
    return set;
}

}  // namespace

// Starts from the built-in names and hands each to setting() as its own fallback, so a host
// without an override keeps its default. Nothing is cached.
JTServerHosts JTServerHosts::current()
{
    JTServerHosts h;
    h.productionApiHost = setting("platformApiHost", "ORBALT_PLATFORMAPIHOST", h.productionApiHost);
    h.testApiHost = setting("platformTestApiHost", "ORBALT_PLATFORMTESTAPIHOST", h.testApiHost);
    h.webHost = setting("platformWebHost", "ORBALT_PLATFORMWEBHOST", h.webHost);
    h.fileHost = setting("platformFileHost", "ORBALT_PLATFORMFILEHOST", h.fileHost);
    h.accountHost = setting("workCircleAccountHost", "ORBALT_WORKCIRCLEACCOUNTHOST", h.accountHost);
    return h;
}

std::string JTServerHosts::sitePage(std::string_view builtIn)
{
    // The fallback is empty here, unlike in current(), because the code has to tell "no web host
    // configured" from the built-in name.
    std::string host = setting("platformWebHost", "ORBALT_PLATFORMWEBHOST", "");
    std::size_t scheme = builtIn.find("://");
    if (host.empty() || scheme == std::string_view::npos)
        return std::string(builtIn);
    // Skips the three characters of "://" so that its slashes are not taken for the start of the
    // path. For an https address `scheme` is 5 and the search begins at 8. An address without a
    // path gets "/".
    std::size_t path = builtIn.find('/', scheme + 3);
    return "http://" + host
        + std::string(
            path == std::string_view::npos ? std::string_view("/") : builtIn.substr(path));
}

void JTPlatformUrlObject::registerModel()
{
    // A local static is initialised once, even with several threads calling, so the methods here
    // can call this freely before they build, read or write a set.
    static bool once = [] {
        foundation::ModelClass<JTPlatformUrlObject>("JTPlatformUrlObject")
            .property("isCurrent", &JTPlatformUrlObject::isCurrent)
            .property("title", &JTPlatformUrlObject::title)
            .property("platformDomainUrl", &JTPlatformUrlObject::platformDomainUrl)
            .property("platformUrl", &JTPlatformUrlObject::platformUrl)
            .property("platformOauthUrl", &JTPlatformUrlObject::platformOauthUrl)
            .property("platformFAQUrl", &JTPlatformUrlObject::platformFAQUrl)
            .property("platformPrivacyUrl", &JTPlatformUrlObject::platformPrivacyUrl)
            .property("uploadUrl", &JTPlatformUrlObject::uploadUrl);
        return true;
    }();
    (void)once;
}

std::shared_ptr<JTPlatformUrlObject> JTPlatformUrlObject::createWithDistributionUrl()
{
    return makeSet("https", JTServerHosts::current().productionApiHost, "商用地址");
}

std::shared_ptr<JTPlatformUrlObject> JTPlatformUrlObject::createWithDevelopUrl()
{
    return makeSet("http", JTServerHosts::current().testApiHost, "测试地址");
}

std::string JTPlatformUrlObject::plistPath()
{
    return (foundation::AppHome::documents() / "platformUrl.plist").string();
}

std::shared_ptr<JTPlatformUrlObject> JTPlatformUrlObject::loadCurrentFromPlist()
{
    registerModel();
    auto bytes = foundation::FileManager::defaultManager().contents(plistPath());
    if (bytes.ok()) {
        std::string error;
        auto list = foundation::KeyedArchiver::unarchive(bytes.value(), &error);
        if (!list)
            foundation::logWarning("api", "platformUrl.plist unreadable: " + error);
        // An unreadable list is walked as an empty one and ends at the production set below. Each
        // item is an archive of its own, so an element that does not decode is skipped and the
        // search goes on.
        for (const foundation::Value& item : list ? list->array() : foundation::Array {}) {
            auto element = foundation::KeyedArchiver::unarchive(item.data());
            auto set = element ? element->objectAs<JTPlatformUrlObject>() : nullptr;
            if (set && set->isCurrent)
                return set;
        }
    }
    return createWithDistributionUrl();
}

bool JTPlatformUrlObject::saveAsCurrent(const std::shared_ptr<JTPlatformUrlObject>& set)
{
    if (!set)
        return false;
    registerModel();
    // Has to come before archiving, because loadCurrentFromPlist accepts only an element whose
    // archived flag is set.
    set->isCurrent = true;
    auto element = foundation::KeyedArchiver::archivedData(foundation::Value(set));
    if (!element)
        return false;
    // The second archiving step wraps the first: the element's bytes become the single data item
    // of the list, the nesting that loadCurrentFromPlist undoes.
    auto file = foundation::KeyedArchiver::archivedData(
        foundation::Value(foundation::Array { foundation::Value(std::move(*element)) }));
    if (!file)
        return false;
    auto& files = foundation::FileManager::defaultManager();
    if (!files.createDirectory(foundation::AppHome::documents()).ok())
        return false;
    return files.writeAtomically(plistPath(), *file).ok();
}
