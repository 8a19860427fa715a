/*
 * Checks which web addresses are found in a moment's text and which of them can be opened. These
 * are separate steps: webAddressRanges also picks out an ftp address, which openableAddress then
 * refuses, so a found address still has to pass the second. Both tests walk a table of inputs and
 * expected results.
 */
#include "app/UI/workCircle/WorkCircleUiSupport.h"

#include "platform/foundation/TextUnits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(WorkCircleUiSupportTest, AddressesFoundInAMomentsText)
{
    struct Case {
        std::string text;
        std::vector<std::string> found;
    };
    const std::string longRun(10000, 'a');
    for (const Case& c : {
             Case { "周会改到三点[微笑] www.example.com", { "www.example.com" } },
             Case { "看 HTTPS://Example.COM/a?b=1 和 http://10.0.0.1:8080/x",
                 { "HTTPS://Example.COM/a?b=1", "http://10.0.0.1:8080/x" } },
             Case { "ftp://files.example.com/a", { "ftp://files.example.com/a" } },
             Case { "javascript:alert(1) tel:10086", {} }, Case { "没有地址", {} },
             Case { longRun + ".com", {} },  // longer than any address: not searched
         }) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::vector<std::string> found;
        // The ranges are cut back to text, so one counted in the wrong units after the Chinese
        // characters would give another string and fail.
        for (auto r : workcircle::webAddressRanges(c.text))
            found.push_back(foundation::substringWithRange(c.text, r));
        EXPECT_EQ(found, c.found);
    }
}

TEST(WorkCircleUiSupportTest, OnlyHttpAndHttpsOpen)
{
    struct Case {
        const char* address;
        std::optional<std::string> opens;
    };
    for (const Case& c : { Case { "www.example.com", "http://www.example.com" },
             Case { "https://example.com/a", "https://example.com/a" },
             Case { "HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM" },
             Case { "ftp://files.example.com", std::nullopt },
             Case { "javascript://alert(1)", std::nullopt },
             Case { "file:///etc/passwd", std::nullopt }, Case { "", std::nullopt } }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(workcircle::openableAddress(c.address), c.opens);
    }
}

}  // namespace
