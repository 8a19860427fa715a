/*
 * Pins down how raw address book data becomes what the contacts screens show: display names,
 * cleaned phone numbers, labels, addresses, avatar colours and the rows of a detail page. Most
 * checks call a static formatter with small literal inputs and compare the exact text. The name
 * formatter returns the name and also writes its kind into a dictionary passed to it, and the last
 * test relies on this: it builds contact models from such dictionaries and hands them to the
 * manager for grouping.
 */
#include "app/UI/contacts/FormatUtility.h"

#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXContactModel.h"

#include "platform/device/AddressBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The given name comes before the family name, as in the formatter's arguments. The expected full
// name shows which order the formatter chose.
struct NameCase {
    const char* name;
    const char* first;
    const char* last;
    std::vector<std::string> phones;
    const char* fullName;
    const char* nameType;  // "" when none
};

class FormatUtilityNameTest : public testing::TestWithParam<NameCase> { };

TEST_P(FormatUtilityNameTest, DisplayNameAndType)
{
    const NameCase& c = GetParam();
    foundation::Dictionary dict;
    EXPECT_EQ(FormatUtility::formattingFullNameWithFirstName(c.first, c.last, c.phones, dict),
        c.fullName);
    // A key that isn't there also reads as an empty string, so the next check asks whether it
    // exists at all. For "LettersAndDigits" nothing may be written.
    EXPECT_EQ(dict.get("nameType").string(), c.nameType);
    EXPECT_EQ(dict.contains("nameType"), std::string(c.nameType) != "");
}

// Chinese names run family name first with no space, English ones given name first with a space.
// "John2" has a digit, so it counts as neither: the parts are joined as "SmithJohn2" and no kind
// is set. With no name the phone number is shown, and with no number either, "无".
INSTANTIATE_TEST_SUITE_P(, FormatUtilityNameTest,
    testing::Values(NameCase { "Chinese", "三", "张", { "1" }, "张三", "Chinese" },
        NameCase { "English", "John", "Smith", { "1" }, "John Smith", "English" },
        NameCase { "FirstOnly", "Tom", "", { "1" }, "Tom", "English" },
        NameCase { "LettersAndDigits", "John2", "Smith", { "1" }, "SmithJohn2", "" },
        NameCase { "NumberOnly", "", "", { "13911110005" }, "13911110005", "unNormal" },
        NameCase { "NothingAtAll", "", "", {}, "无", "unNormal" },
        NameCase { "LeadingDigit", "7号", "", { "1" }, "7号", "unNormal" },
        NameCase { "LeadingMark", "!Ann", "", { "1" }, "!Ann", "unNormal" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatUtilityTest, CleaningAndNumbers)
{
    // The literal text "(null)" counts as no value.
    EXPECT_EQ(FormatUtility::stringByInspectingString("(null)"), "");
    EXPECT_EQ(FormatUtility::stringByInspectingString("   "), "");
    // Spaces inside the text go too, both the plain one and the no-break space U+00A0.
    EXPECT_EQ(FormatUtility::stringByInspectingString("138 0000\u00a00001"), "13800000001");
    // The country code goes along with the brackets and the dash, leaving the eleven digits.
    EXPECT_EQ(FormatUtility::phoneStringByformattingPhone("+86(138)0000-0001"), "13800000001");
    EXPECT_TRUE(FormatUtility::hasChinese("a张"));
    // The emoji lies outside the 16-bit range and must not be taken for a Chinese character.
    EXPECT_FALSE(FormatUtility::hasChinese("abc\U0001F600"));
    // An empty string answers true, so callers that care about emptiness have to test for it
    // themselves.
    EXPECT_TRUE(FormatUtility::isUnichar(""));
    EXPECT_FALSE(FormatUtility::isUnichar("aB"));
    EXPECT_EQ(FormatUtility::pinyinWithChineseString("张三"), "zhangsan");
}

TEST(FormatUtilityTest, LabelsBothWays)
{
    EXPECT_EQ(FormatUtility::CFPhoneLabelWithLabelString("工作"), device::kWorkLabel);
    EXPECT_EQ(FormatUtility::CFPhoneLabelWithLabelString("手机"), device::kPhoneMobileLabel);
    // A label with no counterpart is passed through unchanged, which keeps labels the user made
    // up. The common-label variant below doesn't know "手机" and so returns it as it is.
    EXPECT_EQ(FormatUtility::CFPhoneLabelWithLabelString("我的"), "我的");
    EXPECT_EQ(FormatUtility::CFCommonLabelWithLabelString("手机"), "手机");
    // An empty label still gets a caption here, "住宅".
    EXPECT_EQ(FormatUtility::labelStringWithBookLabel("", true), "住宅");
    EXPECT_EQ(FormatUtility::labelStringWithBookLabel(device::kPhonePagerLabel, true), "传呼");
}

TEST(FormatUtilityTest, AddressAndAvatarColour)
{
    foundation::Dictionary city { { "City", "深圳" } };
    // Empty parts still leave their separators, hence two spaces before the city and one after. A
    // value that isn't a dictionary gives an empty string.
    EXPECT_EQ(FormatUtility::addressWithAddressDict(foundation::Value(city)), "  深圳 ");
    EXPECT_EQ(FormatUtility::addressWithAddressDict(foundation::Value("x")), "");
    EXPECT_EQ(FormatUtility::headColorWithFullName("Tom"), ui::Color::hex(0x4bbde7));
    // The é takes more than one byte, so this covers a name beyond plain ASCII.
    EXPECT_EQ(FormatUtility::headColorWithFullName("José"), ui::Color::hex(0x91ba39));
}

// Numbers whose label lists are shorter (the reader gives none) still get captions, and
// nothing reads past the end of the labels.
TEST(FormatUtilityTest, DetailRowsWithoutLabelsAreCaptioned)
{
    // Two numbers but one label: 139 takes "工作" and becomes "单位电话", while 138 has none and falls
    // back to "手机号". The e-mail value has no label and gets no row, so three rows remain with the
    // job first.
    foundation::Dictionary dict { { "phoneNums", foundation::Array { "139", "138" } },
        { "phoneLabels", foundation::Array { "工作" } }, { "job", "经理" },
        { "emailLabels", foundation::Array {} }, { "emailValues", foundation::Array { "a@b.c" } } };
    auto rows = FormatUtility::infoArrDictWithContactDict(dict);
    EXPECT_EQ(
        rows.get("keysArr").array(), (foundation::Array { "单位职务", "单位电话", "手机号" }));
    // Captions and values are matched by position, so both arrays must have the same length and
    // order.
    EXPECT_EQ(rows.get("valuesArr").array(), (foundation::Array { "经理", "139", "138" }));
    EXPECT_EQ(rows.get("phonesSet").array().size(), 2u);
}

TEST(FormatUtilityTest, GroupsRunAToZThenOther)
{
    std::vector<std::shared_ptr<PXContactModel>> models;
    for (auto [first, last] :
        std::vector<std::pair<const char*, const char*>> { { "三", "张" }, { "", "" },
            { "Tom", "" }, { "John", "Smith" }, { "7号", "" }, { "四", "李" }, { "Amy", "" } }) {
        foundation::Dictionary d { { "phoneNums", foundation::Array { "13900000000" } } };
        // The formatter also writes the name's kind into `d`, so it has to run before the model is
        // built from that dictionary.
        d.set("fullName",
            FormatUtility::formattingFullNameWithFirstName(first, last, { "13900000000" }, d));
        models.push_back(PXContactModel::modelWithContactDictionary(d));
    }
    auto groups = PXContactManager::newGrpMdlsArrayWithModelsArray(models);
    std::vector<std::string> titles;
    for (const auto& g : groups)
        titles.push_back(g->groupTitle);
    // Amy, John, 李四, Tom and 张三 each open a letter group. The nameless entry is shown by its
    // number and "7号" starts with a digit, so those two share "#", which comes last. Letters
    // without anyone get no group.
    EXPECT_EQ(titles, (std::vector<std::string> { "A", "J", "L", "T", "Z", "#" }));
    EXPECT_EQ(groups.back()->contactModelArr.size(), 2u);
    // A Chinese name is spelled in lower case, with the first letter of each syllable as its short
    // form. An English name keeps its capitals and loses the space.
    EXPECT_EQ(models[0]->nameOfpinyin, "zhangsan");
    EXPECT_EQ(models[0]->nameForShort, "zs");
    EXPECT_EQ(models[3]->nameOfpinyin, "JohnSmith");
    // No contacts means no groups at all, not an empty "#".
    EXPECT_TRUE(PXContactManager::newGrpMdlsArrayWithModelsArray({}).empty());
}

}  // namespace
