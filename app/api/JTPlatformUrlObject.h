// One complete set of server addresses (REST API base, root, token endpoint, FAQ and privacy
// pages, upload endpoint), the two built-in sets, and `platformUrl.plist` in the documents
// folder, which remembers the set chosen in the picker across launches.
#pragma once

#include "app/api/JTDataObject.h"

#include <memory>
#include <string>
#include <string_view>

// Host names of the built-in sets: configuration, not code. Each can be overridden by the
// user default of the same name (or the environment variable ORBALT_<NAME>), which is how the
// stand-in servers on loopback are selected.
struct JTServerHosts {
    std::string productionApiHost = "api.orbalt.example";  // key "platformApiHost"
    std::string testApiHost = "test-api.orbalt.example";  // key "platformTestApiHost"
    std::string webHost = "web.orbalt.example";  // key "platformWebHost"
    std::string fileHost = "files.orbalt.example";  // key "platformFileHost"
    // The work-circle account server (its token endpoint).
    std::string accountHost = "circle.orbalt.example";  // key "workCircleAccountHost"

    // The defaults above with any stored overrides applied.
    [[nodiscard]] static JTServerHosts current();

    // A page of the product's web site or the operator's built into the app (`builtIn`, an
    // absolute http or https address): served from the web host instead, over http with the
    // same path, when a web host is configured (ORBALT_PLATFORMWEBHOST or the user default
    // "platformWebHost"), as a run against the stand-ins does; otherwise `builtIn` itself.
    [[nodiscard]] static std::string sitePage(std::string_view builtIn);
};

class JTPlatformUrlObject : public JTDataObject {
public:
    bool isCurrent = false;
    std::string title;
    std::string platformDomainUrl;
    std::string platformUrl;
    std::string platformOauthUrl;
    std::string platformFAQUrl;
    std::string platformPrivacyUrl;
    std::string uploadUrl;

    // initWithDistributionUrl / initWithDevelopUrl.
    [[nodiscard]] static std::shared_ptr<JTPlatformUrlObject> createWithDistributionUrl();
    [[nodiscard]] static std::shared_ptr<JTPlatformUrlObject> createWithDevelopUrl();

    // <Documents>/platformUrl.plist.
    [[nodiscard]] static std::string plistPath();
    // The set the launch takes: the first element of the file marked current, else (no file,
    // an unreadable file, or no element marked current) a new production set.
    [[nodiscard]] static std::shared_ptr<JTPlatformUrlObject> loadCurrentFromPlist();
    // The picker's write: marks `set` current and replaces the file with a one-element list.
    static bool saveAsCurrent(const std::shared_ptr<JTPlatformUrlObject>& set);

    static void registerModel();
};
