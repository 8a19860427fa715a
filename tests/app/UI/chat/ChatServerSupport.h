// The IM stand-in for the bubble tests that fetch: one server per test binary on loopback
// (plain streams), its upload service filled the way a sender fills it, and the links it
// answers, directly or through a fault proxy's port.
#pragma once

#include "testservers/im/ImServer.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace chattest {

inline imserver::ImServer& imServer()
{
    static std::unique_ptr<imserver::ImServer> instance = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        o.requireTls = false;
        auto s = std::make_unique<imserver::ImServer>(o);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        return s;
    }();
    return *instance;
}

struct UploadLinks {
    std::string original;
    std::string middle;
};

// Uploads `bytes` as `name` through the stand-in's upload service, as a sender does.
inline UploadLinks upload(const std::string& name, const std::string& bytes, const char* mime)
{
    httplib::Client http("127.0.0.1", imServer().httpPort());
    httplib::MultipartFormDataItems items = {
        { "fileName", name, "", "" },
        { name, bytes, name, mime },
    };
    auto res = http.Post("/pafs/rest/uploadservices/uploadbynewimagetype", items);
    EXPECT_TRUE(res && res->status == 200);
    if (!res || res->status != 200)
        return {};
    auto answer = foundation::Json::parse(res->body);
    EXPECT_FALSE(answer["original_link"].string().empty()) << res->body;
    return { answer["original_link"].string(), answer["middle_link"].string() };
}

// `link` with its port replaced by `port`: the same file through a fault proxy.
inline std::string viaPort(const std::string& link, std::uint16_t port)
{
    auto hostEnd = link.find(':', link.find("//") + 2);
    auto pathStart = link.find('/', hostEnd);
    return link.substr(0, hostEnd + 1) + std::to_string(port) + link.substr(pathStart);
}

// How many GETs of `link`'s path the stand-in answered.
inline int downloads(const std::string& link)
{
    auto path = link.substr(link.find('/', link.find("//") + 2));
    int n = 0;
    for (const auto& r : imServer().received())
        n += r.channel == "http" && r.user == "GET " + path;
    return n;
}

// Every regular file under `root`.
inline std::set<std::string> filesUnder(const std::filesystem::path& root)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out.insert(it->path().string());
    return out;
}

}  // namespace chattest
