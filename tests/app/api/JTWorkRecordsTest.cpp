// The work records built from server answers: texts that arrive as numbers, flags and sizes in
// either shape, lists that skip what is not an object, and request parameters that send an
// empty text but leave an unset field out.
#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using foundation::Json;
using foundation::Value;

// A parse error is reported together with its text but does not stop the test, so the checks that
// follow run on whatever parse returned.
Value json(const char* text)
{
    std::string error;
    Value v = Json::parse(text, &error);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return v;
}

TEST(JTWorkRecordsTest, RecordTextOfEveryJsonKind)
{
    struct Case {
        const char* json;
        const char* text;
    };
    // Integers keep all their digits, so a millisecond time does not turn into exponent form, and
    // a fraction is cut rather than rounded: 12.9 gives "12". Flags, null, lists, objects and a
    // missing key all give the empty text, which makes them indistinguishable from "".
    const Case cases[] = {
        { R"({"v":"abc"})", "abc" },
        { R"({"v":""})", "" },
        { R"({"v":1700000000123})", "1700000000123" },
        { R"({"v":-5})", "-5" },
        { R"({"v":12.9})", "12" },
        { R"({"v":true})", "" },
        { R"({"v":null})", "" },
        { R"({"v":[1]})", "" },
        { R"({"v":{"a":1}})", "" },
        { R"({})", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(jtRecordText(json(c.json)["v"]), c.text);
    }
}

TEST(JTWorkRecordsTest, CloudFileFromTheFolderList)
{
    struct Case {
        const char* name;
        const char* json;
        std::string fileID, fileName, creatTime;
        bool isDir, thumb;
        std::int64_t bytes;
        std::uint64_t fileType;
    };
    // Sizes may come as a number or as text, but the text must be a number as a whole: "2048"
    // gives 2048, while "12kb" gives 0 and not 12. The expected fileType is 1 for the .pdf name, 8
    // for a.PNG and 0 for x.Png, so the mixed-case spelling gets no type of its own.
    const Case cases[] = {
        { "Typical",
            R"({"id":"f1","name":"报告.pdf","creator_id":10001,"size_string":"1.2M","version":"3",
                "create_time":1700000000123,"is_dir":false,"thumb_exist":1,"bytes":1258291,
                "creator_name":"张三","path":"/docs"})",
            "f1", "报告.pdf", "1700000000123", false, true, 1258291, 1 },
        { "NumericIdAndBytesAsText", R"({"id":42,"name":"a.PNG","bytes":"2048","is_dir":1})", "42",
            "a.PNG", "", true, false, 2048, 8 },
        { "BytesNotANumber", R"({"id":"f2","name":"x.Png","bytes":"12kb"})", "f2", "x.Png", "",
            false, false, 0, 0 },
        { "Empty", R"({})", "", "", "", false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = JTCloudFileModel::initWith(json(c.json));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fileID, c.fileID);
        EXPECT_EQ(f->fileName, c.fileName);
        EXPECT_EQ(f->creat_time, c.creatTime);
        EXPECT_EQ(f->is_Dir, c.isDir);
        EXPECT_EQ(f->thumb_Exist, c.thumb);
        EXPECT_EQ(f->fileBytes, c.bytes);
        EXPECT_EQ(f->fileType, c.fileType);
    }
    // The object has no id, name or size, and the remaining fields are still filled. The numeric
    // creator_id becomes text in the same way as the file's id.
    auto typical = JTCloudFileModel::initWith(
        json(R"({"creator_id":10001,"size_string":"1.2M","creator_name":"张三","path":"/docs"})"));
    EXPECT_EQ(typical->creator_ID, "10001");
    EXPECT_EQ(typical->fileSize, "1.2M");
    EXPECT_EQ(typical->creator_name, "张三");
    EXPECT_EQ(typical->filePath, "/docs");
}

TEST(JTWorkRecordsTest, CardListKeepsOnlyObjects)
{
    // Of the five entries the text, the number and the null are dropped, which leaves two cards in
    // their original order. The second has a name alone, and its other texts stay empty.
    auto all = PXGetAllBCardModel::fromJSON(json(R"({"status":200,"bizCard":[
        {"name":"李四","phone":13800000000,"alterPhone":"139","fixPhone":"010-1","fax":"f",
         "email":"l@x.cn","duty":"经理","department":"销售","corpName":"公司","corpAddress":"路",
         "officialSite":"x.cn","imgBigLink":"b","imgSmallLink":"s","createDate":1700000000000,
         "user_id":10002},
        "not a card", 7, null, {"name":"王五"}]})"));
    EXPECT_EQ(all.status, "200");
    ASSERT_EQ(all.bizCard.size(), 2u);
    const PXbCardModel& c = all.bizCard[0];
    EXPECT_EQ(c.name, "李四");
    EXPECT_EQ(c.phone, "13800000000");
    EXPECT_EQ(c.department, "销售");
    EXPECT_EQ(c.imgSmallLink, "s");
    EXPECT_EQ(c.createDate, "1700000000000");
    EXPECT_EQ(c.user_id, "10002");
    EXPECT_EQ(all.bizCard[1].name, "王五");
    EXPECT_TRUE(all.bizCard[1].phone.empty());

    struct Case {
        const char* name;
        const char* json;
        std::size_t cards;
    };
    // An object in place of the list is not taken as a single card, even though it has a name.
    // Each of these answers still gives a record, with an empty list.
    const Case odd[] = {
        { "NoList", R"({"status":"ok"})", 0 },
        { "ListIsAnObject", R"({"bizCard":{"name":"x"}})", 0 },
        { "ListIsText", R"({"bizCard":"x"})", 0 },
    };
    for (const Case& o : odd) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(PXGetAllBCardModel::fromJSON(json(o.json)).bizCard.size(), o.cards);
    }
}

TEST(JTWorkRecordsTest, UploadedCardInfo)
{
    // This answer names its fields differently from the card list: fix_phone, dept and corp_name
    // here, fixPhone, department and corpName there. The two models therefore can't share one set
    // of keys.
    auto info = PXbCardUpLoadInfoModel::fromJSON(json(
        R"({"name":"赵六","phone":"138","fix_phone":"010","fax":"","email":"z@x.cn","duty":"工程师",
            "dept":"研发","corp_name":"公司","corp_address":"路","official_site":"x.cn",
            "img_big_link":"b","img_small_link":"s"})"));
    EXPECT_EQ(info.name, "赵六");
    EXPECT_EQ(info.fix_phone, "010");
    EXPECT_EQ(info.dept, "研发");
    EXPECT_EQ(info.corp_address, "路");
    EXPECT_EQ(info.official_site, "x.cn");
    EXPECT_EQ(info.img_big_link, "b");
    EXPECT_EQ(info.img_small_link, "s");
}

TEST(JTWorkRecordsTest, CardParametersSendEmptyTextsAndLeaveUnsetFieldsOut)
{
    // Fields left untouched here, such as dept and imgBigLink, are unset, which is not the same as
    // empty: the first kind is missing from the dictionary, the second is sent as "".
    PXBCardParamModel p;
    p.name = "李四";
    p.duty = "";  // cleared by the user: sent as empty
    p.bnew_phone = "139";
    p.old_phone = "138";
    p.imgSmallLink = "s";

    foundation::Dictionary confirm = p.confirmParameters();
    EXPECT_EQ(confirm["name"].string(), "李四");
    EXPECT_TRUE(confirm.contains("duty"));
    EXPECT_EQ(confirm["duty"].string(), "");
    EXPECT_FALSE(confirm.contains("dept"));
    // When a card is confirmed the new number goes under "phone", and the old one is not sent at
    // all.
    EXPECT_EQ(confirm["phone"].string(), "139");
    // The key in the dictionary is spelled img_samll_link, unlike the img_small_link read from the
    // upload answer, and a lookup has to use exactly this spelling.
    EXPECT_EQ(confirm["img_samll_link"].string(), "s");
    EXPECT_FALSE(confirm.contains("img_big_link"));
    EXPECT_FALSE(confirm.contains("old_phone"));

    // An update sends both numbers, 138 as old_phone and 139 as new_phone, in place of "phone".
    // The small image link is set on the model but is not part of this request.
    foundation::Dictionary update = p.updateParameters();
    EXPECT_EQ(update["old_phone"].string(), "138");
    EXPECT_EQ(update["new_phone"].string(), "139");
    EXPECT_FALSE(update.contains("phone"));
    EXPECT_FALSE(update.contains("img_samll_link"));
    EXPECT_TRUE(update.contains("duty"));

    EXPECT_EQ(PXBCardParamModel().confirmParameters().size(), 0u);
}

TEST(JTWorkRecordsTest, RecommendationsAndRecommenders)
{
    // The confirm flag is read from the number 1 and from the text "0" alike. Both times stay
    // texts in milliseconds here, unlike the recommender's time below, which is converted to
    // seconds. The bare 5 is skipped.
    auto sent = PXRecommendUserArrModel::fromJSON(json(R"({"invites":[
        {"confirm":1,"invite_time":1700000000000,"confirm_time":"1700000100000",
         "invitee":"138","invitee_name":"甲","name":"乙","user_id":10002},
        {"confirm":"0"}, 5]})"));
    ASSERT_EQ(sent.invites.size(), 2u);
    EXPECT_EQ(sent.invites[0].confirm, 1);
    EXPECT_EQ(sent.invites[0].invite_time, "1700000000000");
    EXPECT_EQ(sent.invites[0].confirm_time, "1700000100000");
    EXPECT_EQ(sent.invites[0].user_id, "10002");
    EXPECT_EQ(sent.invites[1].confirm, 0);
    EXPECT_TRUE(PXRecommendUserArrModel::fromJSON(json(R"({"invites":{}})")).invites.empty());

    struct Case {
        const char* name;
        const char* json;
        bool maps;
        double seconds;
    };
    // The time must be a JSON number and is divided by 1000 without losing the fraction:
    // 1700000000500 gives 1700000000.5. Text is refused even when it holds digits, and so are a
    // flag and a missing time, because a record without a usable time is not built.
    const Case cases[] = {
        { "MillisecondsBecomeSeconds", R"({"invite_time":1700000000500,"confirm":1})", true,
            1700000000.5 },
        { "TimeAsTextRefused", R"({"invite_time":"1700000000500"})", false, 0 },
        { "TimeAsFlagRefused", R"({"invite_time":true})", false, 0 },
        { "NoTimeRefused", R"({"name":"x"})", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = PXInvitorModel::fromJSON(json(c.json));
        ASSERT_EQ(r.has_value(), c.maps);
        // A refused record has no value to read, so the seconds given in its case are just filler.
        if (r) {
            EXPECT_DOUBLE_EQ(r->invite_time, c.seconds);
        }
    }
    // Refused entries are left out without ending the list: the second has a text time and the
    // third is no object, so index 1 holds the fourth entry, 2000 ms or 2.0 s.
    auto list = PXInvitorModel::listFromJSON(
        json(R"([{"invite_time":1000,"name":"a"},{"invite_time":"x"},"y",{"invite_time":2000}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "a");
    EXPECT_DOUBLE_EQ(list[1].invite_time, 2.0);
    EXPECT_TRUE(PXInvitorModel::listFromJSON(json(R"({"invite_time":1})")).empty());
}

TEST(JTWorkRecordsTest, SignRecordFieldsAndTheirShapes)
{
    struct Case {
        const char* name;
        const char* json;
        bool maps;
        bool isToday;
        std::optional<double> date;
        std::int64_t left;
    };
    // The flag may arrive as 1, "1" or true, and a missing one means false. A date of 0 is a real
    // value and gives 0.0, whereas a missing or non-numeric one gives no date. Only input that is
    // not an object gives no record.
    const Case cases[] = {
        { "TodayAsOne", R"({"isToday":1,"lastSigninDate":1470000000000,"leftCredit":155})", true,
            true, 1470000000.0, 155 },
        { "TodayAsText", R"({"isToday":"1","lastSigninDate":0})", true, true, 0.0, 0 },
        { "TodayAsFlag", R"({"isToday":true,"lastSigninDate":0})", true, true, 0.0, 0 },
        { "TodayZero", R"({"isToday":0,"lastSigninDate":0})", true, false, 0.0, 0 },
        { "TodayMissing", R"({"lastSigninDate":0})", true, false, 0.0, 0 },
        { "TodayFalseFlag", R"({"isToday":false})", true, false, std::nullopt, 0 },
        // The date is only ever read back as "when", so a bad one must not cost the figures.
        { "DateAsTextKeptWithoutDate", R"({"lastSigninDate":"yesterday","leftCredit":-15})", true,
            false, std::nullopt, -15 },
        { "DateNullKeptWithoutDate", R"({"lastSigninDate":null,"leftCredit":"40"})", true, false,
            std::nullopt, 40 },
        { "DateAsFlagKeptWithoutDate", R"({"lastSigninDate":true})", true, false, std::nullopt, 0 },
        { "NotAnObject", R"([1,2])", false, false, std::nullopt, 0 },
        { "Text", R"("signin")", false, false, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = PXSignRecordModel::fromJSON(json(c.json));
        ASSERT_EQ(r.has_value(), c.maps);
        if (!r)
            continue;
        EXPECT_EQ(r->isToday, c.isToday);
        // Two optionals are compared, so an expected nullopt matches only an absent date and never
        // 0.0.
        EXPECT_EQ(r->lastSigninDate, c.date);
        EXPECT_EQ(r->leftCredit, c.left);
    }

    // Figures past 32 bits keep every digit.
    auto big = PXSignRecordModel::fromJSON(json(R"({"continuedSigninTimes":3,
        "creditForFee":99,"feeGot":9,"lastSigninCredit":3,"totalCredit":5000000000,
        "leftCredit":-4294967296,"user_id":10001})"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->continuedSigninTimes, 3);
    EXPECT_EQ(big->creditForFee, 99);
    EXPECT_EQ(big->feeGot, 9);
    EXPECT_EQ(big->lastSigninCredit, 3);
    EXPECT_EQ(big->totalCredit, 5000000000LL);
    EXPECT_EQ(big->leftCredit, -4294967296LL);
    EXPECT_EQ(big->user_id, "10001");
}

TEST(JTWorkRecordsTest, SignAnswerTakesTheBoardFromTopFive)
{
    struct Case {
        const char* name;
        const char* json;
        std::int64_t left;
        std::vector<std::string> board;  // "phone=credit"
    };
    // The first case has a top5 at both levels, and the outer one must win, so "inner" never
    // reaches the board. Entries are read leniently: the credit "20" becomes 20, the phone 139
    // becomes text, a missing credit counts as 0 and the bare "x" is skipped.
    const Case cases[] = {
        { "RecordAndBoard",
            R"({"signin":{"leftCredit":20,"top5":[{"credit":1,"phone":"inner"}]},
                "top5":[{"credit":30,"phone":"138"},{"credit":"20","phone":139},"x",
                        {"phone":"140"}]})",
            20, { "138=30", "139=20", "140=0" } },
        { "NoSigninGivesAnEmptyRecord", R"({"top5":[{"credit":5,"phone":"138"}]})", 0,
            { "138=5" } },
        { "RefusedSigninGivesAnEmptyRecord", R"({"signin":"x","top5":[]})", 0, {} },
        { "NullBoard", R"({"signin":{"leftCredit":7},"top5":null})", 7, {} },
        { "BoardNotAList", R"({"signin":{"leftCredit":7},"top5":{"credit":1}})", 7, {} },
        { "NotAnObjectAtAll", R"([])", 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike fromJSON this returns a record and not an optional, so an answer without a usable
        // signin object gives zero figures, while a valid board beside it is still taken.
        PXSignRecordModel r = PXSignRecordModel::fromSignAnswer(json(c.json));
        EXPECT_EQ(r.leftCredit, c.left);
        EXPECT_FALSE(r.isToday);
        std::vector<std::string> board;
        // Joining each entry into "phone=credit" lets one comparison check the order, the length
        // and both fields of the board.
        for (const auto& e : r.top5)
            board.push_back(e.phone + "=" + std::to_string(e.credit));
        EXPECT_EQ(board, c.board);
    }
}

TEST(JTWorkRecordsTest, ExchangeRecordsNeedANumericTime)
{
    // Seven entries go in and two come out, the first and the last. Those between have a time that
    // is text, null, missing or a flag, or are no object at all.
    auto list = PXExchangeRecordModel::listFromJSON(json(R"([
        {"approve":0,"creditCost":300,"exchangeTime":1469999000000,"phone":"13800000001",
         "user_id":10001},
        {"creditCost":100,"exchangeTime":"1469999000000","phone":"a"},
        {"creditCost":100,"exchangeTime":null,"phone":"b"},
        {"creditCost":100,"phone":"c"},
        {"creditCost":100,"exchangeTime":true,"phone":"d"},
        "e",
        {"creditCost":"200","exchangeTime":1469999000500,"phone":13900000000,"approve":"1"}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].creditCost, 300);
    EXPECT_DOUBLE_EQ(list[0].exchangeTime, 1469999000.0);
    EXPECT_EQ(list[0].phone, "13800000001");
    EXPECT_EQ(list[0].user_id, "10001");
    // Only the time is strict: in this kept entry the cost "200" and the approval "1" are texts
    // and are read as numbers, and the numeric phone becomes text. 1469999000500 ms keeps its half
    // second as 1469999000.5.
    EXPECT_EQ(list[1].creditCost, 200);
    EXPECT_EQ(list[1].approve, 1);
    EXPECT_DOUBLE_EQ(list[1].exchangeTime, 1469999000.5);
    EXPECT_EQ(list[1].phone, "13900000000");
    // A single record outside a list is not wrapped into one, and a default-made Value holds no
    // list, so both give an empty result.
    EXPECT_TRUE(PXExchangeRecordModel::listFromJSON(json(R"({"exchangeTime":1})")).empty());
    EXPECT_TRUE(PXExchangeRecordModel::listFromJSON(Value()).empty());
}

}  // namespace
