// The platform stand-in's card recognition on its own: the fields come from the JSON object in
// the QR code on the uploaded photo, every key is answered, and anything else gives empty
// fields beside the kept photo.
#include "tests/app/UI/services/CardsTestSupport.h"
#include "tests/support/ApiClient.h"

namespace cardstest {
namespace {

using platformserver::test::Answer;
using platformserver::test::ApiClient;
using platformserver::test::Json;

class CardRecognitionStandInTest : public CardsUiTest {
protected:
    Answer upload(const std::shared_ptr<ui::Image>& photo, bool asPng = false)
    {
        auto bytes = asPng ? photo->encodePNG() : photo->encodeJPEG(0.9);
        EXPECT_TRUE(bytes);
        ApiClient api = platformserver::test::signedInClient(
            server_->port(), contactsuitest::kZhangPhone, contactsuitest::kZhangPassword);
        return api.multipart("bizCard/10001/upload",
            { { "file", std::string(bytes->begin(), bytes->end()), "card.jpg", "image/jpeg" } });
    }
    static std::vector<std::string> fieldsOf(const Json& info)
    {
        std::vector<std::string> out;
        for (const char* key : { "name", "phone", "fix_phone", "fax", "email", "duty", "dept",
                 "corp_name", "corp_address", "official_site" }) {
            const Json* value = info.find(key);
            out.push_back(value && value->isString() ? value->asString() : "<missing>");
        }
        return out;
    }
};

TEST_F(CardRecognitionStandInTest, FieldsComeFromTheCodeOnThePhoto)
{
    for (bool png : { false, true }) {
        SCOPED_TRACE(png ? "png" : "jpeg");
        Answer a = upload(makeCardPhoto(1600, 1000,
                              R"({"name":"孙丽 \"Lily\" & 李","phone":"13700000001","duty":7,)"
                              R"("dept":null,"corp_name":"远山#贸易","extra":"x"})"),
            png);
        ASSERT_EQ(a.status, 200) << a.body;
        const Json info = a.json()["info"];
        EXPECT_EQ(fieldsOf(info),
            (std::vector<std::string> {
                "孙丽 \"Lily\" & 李", "13700000001", "", "", "", "", "", "远山#贸易", "", "" }));
        EXPECT_EQ(info.find("extra"), nullptr);
        EXPECT_FALSE(info["img_big_link"].asString().empty());
    }
}

TEST_F(CardRecognitionStandInTest, NoReadableCodeGivesEmptyFields)
{
    struct Case {
        const char* name;
        std::string code;  // on the photo; empty: no code
    };
    for (const Case& c : { Case { "NoCode", "" }, Case { "NotJson", "孙丽 13700000001" },
             Case { "JsonList", R"(["孙丽","13700000001"])" } }) {
        SCOPED_TRACE(c.name);
        Answer a = upload(makeCardPhoto(1200, 800, c.code));
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(fieldsOf(a.json()["info"]), std::vector<std::string>(10, ""));
    }
    // Bytes that are no picture at all are kept and recognised as nothing.
    ApiClient api = platformserver::test::signedInClient(
        server_->port(), contactsuitest::kZhangPhone, contactsuitest::kZhangPassword);
    Answer a = api.multipart(
        "bizCard/10001/upload", { { "file", "\xff\xd8 broken", "card.jpg", "image/jpeg" } });
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(fieldsOf(a.json()["info"]), std::vector<std::string>(10, ""));
}

}  // namespace
}  // namespace cardstest
