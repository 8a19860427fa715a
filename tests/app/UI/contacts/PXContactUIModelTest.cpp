// The avatar-address list answer as the server may send it, whole or damaged.
#include "app/UI/contacts/PXContactUIModel.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One server answer as raw text with the model expected from it. Both fields have defined values
// for damaged input: an empty status and an empty list.
struct UrlsCase {
    const char* name;
    const char* json;
    const char* status;
    std::vector<std::string> avatars;  // "uid url"
};

class PXContactUrlsModelTest : public testing::TestWithParam<UrlsCase> { };

TEST_P(PXContactUrlsModelTest, ReadsWhatIsThereAndSkipsTheRest)
{
    const UrlsCase& c = GetParam();
    // Text that is not JSON also goes through parse and fromJSON here, so neither may throw on it.
    auto model = PXContactUrlsModel::fromJSON(foundation::Json::parse(c.json));
    EXPECT_EQ(model.status, c.status);
    std::vector<std::string> avatars;
    // Joined into one text so that entries compare at once. An entry with both fields empty turns
    // into a single blank, as the FieldsThatAreNotText case expects.
    for (const auto& a : model.userAvatars)
        avatars.push_back(a.uid + " " + a.url);
    EXPECT_EQ(avatars, c.avatars);
}

// Damage is handled at the smallest level. Of four entries, three that are not objects are dropped
// and the fourth is kept; an object whose fields have the wrong type stays in the list, with those
// fields empty.
INSTANTIATE_TEST_SUITE_P(, PXContactUrlsModelTest,
    testing::Values(UrlsCase { "Whole",
                        R"({"status":"ok","userAvatars":[{"uid":"10001","url":"https://a/1"},)"
                        R"({"uid":"10002","url":"https://a/2"}]})",
                        "ok", { "10001 https://a/1", "10002 https://a/2" } },
        UrlsCase { "EntriesThatAreNotObjects",
            R"({"status":"ok","userAvatars":["x",3,null,{"uid":"7","url":"u"}]})", "ok",
            { "7 u" } },
        UrlsCase { "FieldsThatAreNotText", R"({"status":1,"userAvatars":[{"uid":7,"url":["u"]}]})",
            "", { " " } },
        UrlsCase { "ListThatIsNotAList", R"({"status":"ok","userAvatars":{"uid":"7"}})", "ok", {} },
        UrlsCase { "Fragment", R"("ok")", "", {} }, UrlsCase { "NotJson", "<html>", "", {} }),
    [](const auto& info) { return std::string(info.param.name); });

// A contact whose short number was not set gives the text "0", not an empty text, so code that
// shows or compares short numbers must treat "0" as none.
TEST(PXContactUIModelTest, ColleagueWithoutAShortNumberHasTheTextZero)
{
    JTContacter none;
    none.contacterID = "10004";
    none.name = "刘洋";
    JTContacter some = none;
    some.shortNum = 601;
    EXPECT_EQ(PXContactUIModel::modelWithJTContacter(none)->shortPhone, "0");
    EXPECT_EQ(PXContactUIModel::modelWithJTContacter(some)->shortPhone, "601");
    // The avatar address is built from the contact's ID, so it is there even though nothing else
    // about an avatar was given.
    EXPECT_NE(PXContactUIModel::modelWithJTContacter(none)->url.find("users/10004/avatar"),
        std::string::npos);
}

}  // namespace
