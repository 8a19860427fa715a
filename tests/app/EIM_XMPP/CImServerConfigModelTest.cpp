// The configuration request's address: the answer picks every other IM host, so it goes over
// https, and plain http only to a stand-in on this machine.
#include "app/EIM_XMPP/CImServerConfigModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CImServerConfigModelTest, TheConfigurationIsAskedOverHttpsOrOnThisMachine)
{
    struct Case {
        const char* service;
        const char* appKey;
        std::optional<std::string> url;
    };
    const std::string path = "/imadapter/client/params?appkey=";
    for (const Case& c : {
             Case { "https://im.orbalt.example", "k1", "https://im.orbalt.example" + path + "k1" },
             Case { "https://10.0.0.2:8443", "k1", "https://10.0.0.2:8443" + path + "k1" },
             Case { "http://127.0.0.1:8080", "k1", "http://127.0.0.1:8080" + path + "k1" },
             Case { "http://localhost", "k1", "http://localhost" + path + "k1" },
             // The key is one query value, whatever it holds.
             Case { "https://im.orbalt.example", "a&b=c",
                 "https://im.orbalt.example" + path + "a%26b%3Dc" },
             Case { "http://im.orbalt.example", "k1", std::nullopt },
             Case { "http://10.0.0.2:8080", "k1", std::nullopt },
             Case { "http://127.0.0.1.evil.example", "k1", std::nullopt },
             Case { "http://127.0.0.1@evil.example", "k1", std::nullopt },
             Case { "http://localhost@evil.example/", "k1", std::nullopt },
             Case { "ftp://127.0.0.1", "k1", std::nullopt },
             Case { "", "k1", std::nullopt },
         }) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(CImServerConfigModel::configRequestUrl(c.service, c.appKey), c.url);
    }
}

}  // namespace
