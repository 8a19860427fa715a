/*
 * Pins the error table and the value class that reads it. One test walks the raw table for order,
 * uniqueness, size and gaps; the parameterised one enters through the constructor and expects a
 * code's own texts, or the last row's texts when the table does not hold the code. The remaining
 * two cover the default-constructed value and the independence of copies.
 */
#include "app/EIM_XMPP/NRIMError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(NRIMErrorTest, TableHas112CodesAndTheDefaultRow)
{
    std::size_t count = 0;
    const NRIMError::Row* rows = NRIMError::table(&count);
    ASSERT_EQ(count, 113u);
    std::set<std::int32_t> codes;
    std::set<std::string> names;
    int emptyTexts = 0;
    // Stops one short of the end, because the last row is the fallback and takes no part in the
    // ordering: with 113 rows, i runs from 0 to 111.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        codes.insert(rows[i].code);
        names.insert(rows[i].codeDescription);
        if (std::string(rows[i].detailDescription).empty())
            ++emptyTexts;
        if (i > 0) {
            EXPECT_LT(rows[i - 1].code, rows[i].code) << "table must stay sorted";
        }
    }
    EXPECT_EQ(codes.size(), 112u);
    // Ascending codes are already distinct, but names are not bound to that order, so this set
    // catches two codes that share one name.
    EXPECT_EQ(names.size(), 112u);
    // Code 16 is one of these five, as its case below shows; a missing detail text is an empty
    // string here.
    EXPECT_EQ(emptyTexts, 5);
    EXPECT_STREQ(rows[count - 1].codeDescription, "NRIMErrorCodeFailUnKnow");
    // The bounds below do not reveal holes. A lookup of 43, 72 or 1015 must end in the default
    // row, which the cases below check.
    for (std::int32_t gap : { 43, 44, 49, 72, 82, 1015 })
        EXPECT_EQ(codes.count(gap), 0u) << gap;
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), 1027);
}

struct Row {
    std::int32_t code;
    const char* name;
    const char* text;
};

class NRIMErrorRowTest : public testing::TestWithParam<Row> { };

TEST_P(NRIMErrorRowTest, CodeGivesExactTexts)
{
    NRIMError e(GetParam().code);
    // An unlisted code is kept as given: 43 still reads back as 43, and just the two texts come
    // from the default row.
    EXPECT_EQ(e.code(), GetParam().code);
    EXPECT_EQ(e.codeDescription(), GetParam().name);
    EXPECT_EQ(e.detailDescription(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(, NRIMErrorRowTest,
    testing::Values(Row { 0, "NRIMErrorCodeSucess", "成功" },
        Row { 11, "NRIMErrorCodeUsernameIllegal", "获取本地自己的用户名失败" },
        Row { 12, "NRIMErrorCodeLimitIllegal", "查询条数不大于0" },
        Row { 16, "NRIMErrorCodeUserNameIsNil", "" },
        Row { 18, "NRIMErrorCodeNoNetwork", "当前网络不可用,请检查网络设置" },
        Row { 26, "NRIMErrorCodeUserNameIllegal", "用户名不合法" },
        Row { 45, "NRIMErrorCodeHandOverSelf", "群主移交，不能移交给自己" },
        Row { 48, "NRIMErrorCodeBccIllegal", "Bcc信息非法" },
        Row { 73, "NRIMErrorCodeRegisterNoPhoneNumer",
            "注册发送验证码时没有可用手机号，未调用带手机号注册接口" },
        Row { 89, "NRIMErrorCodeJoinGroupRequestHasBeenRefused",
            "申请入群请求已被他人处理，结果为拒绝" },
        Row { 500, "NRIMErrorCodeInternalError", "服务器内部错误" },
        Row { 1001, "NRIMErrorCodeNotInGroup", "不是该群成员" },
        Row { 1027, "NRIMErrorCodeAdminAlready", "对方已经是管理员" },
        Row { 43, "NRIMErrorCodeFailUnKnow", "未知错误" },
        Row { 72, "NRIMErrorCodeFailUnKnow", "未知错误" },
        Row { 1015, "NRIMErrorCodeFailUnKnow", "未知错误" },
        Row { 1028, "NRIMErrorCodeFailUnKnow", "未知错误" },
        Row { -1, "NRIMErrorCodeFailUnKnow", "未知错误" },
        Row { 100000, "NRIMErrorCodeFailUnKnow", "未知错误" }));

TEST(NRIMErrorTest, FreshErrorIsSuccessWithoutTexts)
{
    NRIMError e;
    EXPECT_EQ(e.code(), 0);
    // Differs from NRIMError(0), which has the same code but carries the success row's texts.
    EXPECT_TRUE(e.codeDescription().empty());
    EXPECT_TRUE(e.detailDescription().empty());
}

TEST(NRIMErrorTest, EachReportIsItsOwnValue)
{
    // A caller that keeps a reported error must not see a later report's code in it.
    NRIMError kept = NRIMError::errorWithCode(58);
    NRIMError holder = kept;
    // Overwrites the copy with code 0; if copies shared their state, kept would now read 0 instead
    // of 58.
    holder = NRIMError(0);
    EXPECT_EQ(kept.code(), 58);
    EXPECT_EQ(kept.detailDescription(), "用户名或密码错误");
    EXPECT_EQ(holder.codeDescription(), "NRIMErrorCodeSucess");
    EXPECT_EQ(holder.detailDescription(), "成功");
}

}  // namespace
