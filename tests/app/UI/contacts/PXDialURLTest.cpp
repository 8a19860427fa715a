/*
 * Checks that a number as typed or stored turns into a call or message address made of dialable
 * characters alone, and that dialling passes exactly this address to the system's opener. A number
 * with nothing dialable in it gives no address, and then the opener is not asked at all.
 */
#include "app/UI/contacts/PXDialURL.h"

#include "platform/device/UrlOpener.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* name;
    const char* number;
    std::optional<std::string> tel;
};

class PXDialURLTest : public testing::TestWithParam<Case> { };

TEST_P(PXDialURLTest, OnlyDialableCharactersReachTheAddress)
{
    const Case& c = GetParam();
    EXPECT_EQ(PXDialURL::telURL(c.number), c.tel);
    // The opener is shared and keeps its record, so it is cleared before the call; the addresses
    // read below then belong to this case.
    device::UrlOpener::resetShared();
    bool opened = PXDialURL::openTel(c.number);
    EXPECT_EQ(opened, c.tel.has_value());
    auto urls = device::UrlOpener::shared()->openedURLs();
    if (c.tel)
        EXPECT_EQ(urls, (std::vector<std::string> { *c.tel }));
    else
        EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(device::UrlOpener::shared()->refusedURLs().empty());
}

// Unwanted characters are dropped one by one and the rest is kept: "?a=1" still gives 1, and "+86
// 755-2600,1#" loses only its blank and hyphen.
INSTANTIATE_TEST_SUITE_P(, PXDialURLTest,
    testing::Values(Case { "Plain", "13800000001", "tel://13800000001" },
        Case { "Extension", "+86 755-2600,1#", "tel://+867552600,1#" },
        Case { "ParameterCut", "138;x", "tel://138" }, Case { "QueryCut", "?a=1", "tel://1" },
        Case { "NothingDialable", "?a=b", std::nullopt },
        Case { "PathCut", "138/../x", "tel://138" }, Case { "Empty", "", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PXDialURLOtherTest, SmsAndColonForms)
{
    EXPECT_EQ(PXDialURL::smsURL("138&body=x"), "sms://138");
    EXPECT_EQ(PXDialURL::telColonURL("138?x"), "tel:138");
    EXPECT_EQ(PXDialURL::smsURL("&"), std::nullopt);
}

}  // namespace
