// The shipped skin colour table: every colour key the screens ask for has a six-digit
// hexadecimal red-green-blue value, the skinned entries are of skins that exist, and the
// standard accent is the app's blue.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool isSixHexDigits(const std::string& s)
{
    return s.size() == 6 && s.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

TEST(SkinColorsTest, EveryAskedKeyHasASixDigitColour)
{
    auto bytes = foundation::Resources::read("skinColors", "plist");
    ASSERT_TRUE(bytes.ok());
    auto table = foundation::PropertyList::read(*bytes);
    ASSERT_TRUE(table.ok()) << table.error().description();
    ASSERT_TRUE(table->isDictionary());

    for (const char* key : { "bgcor4", "bgcor5", "bgcor6", "bgcor7", "bgcor8", "bgcor9", "bgcor10",
             "cor1", "cor2", "cor3", "cor8", "cor9", "cor10", "cor12", "cor16", "cor18", "linecor1",
             "linecor2", "linecor3" }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE((*table)[key].isString());
        EXPECT_TRUE(isSixHexDigits((*table)[key].string())) << (*table)[key].string();
    }
    EXPECT_EQ((*table)["bgcor6"], foundation::Value("5C9AFE"));  // (92, 154, 254)

    for (const auto& [key, value] : table->dictionary()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(isSixHexDigits(value.string())) << value.string();
        if (auto underscore = key.find('_'); underscore != std::string::npos) {
            std::string skin = key.substr(underscore + 1);
            EXPECT_TRUE(skin.size() == 1 && skin[0] >= '1' && skin[0] <= '9');
            EXPECT_TRUE(table->dictionary().contains(key.substr(0, underscore)))
                << "a skinned key without its plain fallback";
        }
    }
}

}  // namespace
