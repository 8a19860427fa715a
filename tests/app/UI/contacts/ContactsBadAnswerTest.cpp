// Answers that do not parse, or parse into the wrong shape, for the related-corp list, the
// person page's signature and the card list: the user sees the error's text or the app logs a
// line, and nothing on screen or in the store changes.
#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"
#include "tests/support/ImageServer.h"

#include "platform/foundation/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace contactsuitest {
namespace {

// The name ends up as the test's suffix, so it must stay a plain identifier and differ from the
// others.
struct BadBody {
    const char* name;
    std::string body;
};

// Each body runs through all three tests below. "Cut" stops inside a string of an open array,
// "NotJson" is markup, "Empty" has no bytes, and "Fragment" is a quoted string where a list or an
// object would be expected.
const std::vector<BadBody> kBadBodies = {
    { "Cut", "[{\"id\":1003,\"name\":\"半" },
    { "NotJson", "<html>bad gateway</html>" },
    { "Empty", "" },
    { "Fragment", "\"ok\"" },
};

class ContactsBadAnswerTest : public ContactsUiTest, public testing::WithParamInterface<BadBody> {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view tag, std::string_view message) {
                // The lock lets a line arrive from another thread while logged() is searching the
                // list.
                std::lock_guard lock(logMutex_);
                logs_.push_back(std::string(tag) + ": " + std::string(message));
            });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it is taken out before the fixture goes
        // away.
        foundation::setLogSink(nullptr);
        ContactsUiTest::TearDown();
    }
    // From now on every platform call goes to `bad_`, which answers `path` with `body`.
    void answerWith(const std::string& path, const std::string& body)
    {
        bad_.serve("/rizi_za/v1/" + path, body);
        auto set = std::make_shared<JTPlatformUrlObject>();
        set->platformDomainUrl = bad_.url("/");
        set->platformUrl = bad_.url("/rizi_za/v1/");
        set->platformOauthUrl = bad_.url("/login_sc/oauth/token");
        set->uploadUrl = bad_.url("/upload");
        JTPlatformAPI::setPlatformUrl(set);
    }
    bool waitForRequest(const std::string& path)
    {
        // True as soon as the request has arrived. It doesn't show that the answer was handled, so
        // the tests go on to wait for an alert or a log line.
        return wait([&] { return bad_.requests("/rizi_za/v1/" + path) > 0; });
    }
    [[nodiscard]] bool logged(const std::string& text)
    {
        std::lock_guard lock(logMutex_);
        for (const auto& line : logs_) {
            // A match anywhere in "tag: message" counts, so callers can pass just a piece of the
            // message.
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void drain() { ASSERT_TRUE(settleNetwork()); }

    testsupport::ImageServer bad_;
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};

TEST_P(ContactsBadAnswerTest, RelatedCorpListAlertsAndPushesNothing)
{
    signIn();
    int pages = 0;
    PXContactsScreenFactories factories;
    // Stands in for the page that a good answer would lead to. It counts its calls, so a push made
    // by mistake shows up as a number above zero.
    factories.relateCorpList = [&](const std::vector<PXRelateCorpInfoModel>&,
                                   const std::vector<PXRelateCorpInfoModel>&) {
        ++pages;
        return std::make_shared<ui::ViewController>();
    };
    PXContactsScreens::install(factories);
    auto root = PXContactRootVC::create();
    open(root);
    answerWith("corps/1001/relate", GetParam().body);
    root->enterpriseRightBarBtnClick();
    ASSERT_TRUE(waitForRequest("corps/1001/relate"));
    // The alert is the sign that the bad answer has been dealt with. Its wording may differ from
    // body to body, so the text need only be non-empty.
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    EXPECT_FALSE(alert()->message().empty());
    // Lets any answer still on its way land first. Without this a late push could come after the
    // checks and be missed.
    drain();
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // signIn() recorded 1002 as the downloaded corp. Finding exactly that one again shows that the
    // bad list neither added to the store nor cleared it.
    auto downloaded = JTContactsDatabase::create()->getHadDownloadRelateCorpsWithCorpID("1001");
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0].id, 1002);
}

TEST_P(ContactsBadAnswerTest, SignatureKeepsTheStoredOneAndLogs)
{
    signIn();
    auto model = PXContactUIModel::modelWithContacterPhoneNumber(
        kZhangPhone, JTContactsDatabase::create());
    ASSERT_TRUE(model);
    // A text that exists only in this model, so the label can have got it from nowhere else.
    model->signature = "本地签名";
    // Must come before the page opens, because opening it is what sends the signature request.
    answerWith("users/10001/signature", GetParam().body);
    auto page = std::make_shared<PXContactDetailVC>(model, true, false);
    open(page);
    ASSERT_TRUE(waitForRequest("users/10001/signature"));
    // The unchanged label proves something only after the failure has been handled, and the log
    // line marks that moment.
    ASSERT_TRUE(wait([&] { return logged("个性签名失败"); }));
    EXPECT_EQ(page->signLabel()->text(), "本地签名");
    EXPECT_EQ(model->signature, "本地签名");
}

TEST_P(ContactsBadAnswerTest, CardListKeepsItsRowsAndLogs)
{
    signIn();
    PXBCardParamModel card;
    card.name = "孙丽";
    card.bnew_phone = "13700000001";
    bool added = false;
    JTPlatformManager::confirmBCardInfoWithUserId(
        "10001", card, [&] { added = true; },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            added = true;
        });
    ASSERT_TRUE(wait([&] { return added; }));
    auto root = PXContactRootVC::create();
    open(root);
    // The button with this tag switches the root page to its card list, which is read back below
    // through bCardContactVC().
    root->btnClick(PXContactRootVC::kTagBase + 2);
    settle(1.2);
    auto cards = root->bCardContactVC();
    ASSERT_TRUE(wait([&] { return cards->listModel().fullCount() >= 1; }));
    // The first, good answer has to be finished before the addresses change. Otherwise it could
    // arrive during the second half and hide what the bad one did.
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(cards->listModel().fullCount(), 1u);

    answerWith("bizCard/10001/all", GetParam().body);
    // The list appears again: it asks for the cards once more.
    cards->beginAppearanceTransition(false, false);
    cards->endAppearanceTransition();
    cards->beginAppearanceTransition(true, false);
    cards->endAppearanceTransition();
    ASSERT_TRUE(waitForRequest("bizCard/10001/all"));
    ASSERT_TRUE(wait([&] { return logged("获取所有名片失败"); }));
    drain();
    // The model and the table are both checked, since the row could survive in one and be lost
    // from the other.
    ASSERT_EQ(cards->listModel().fullCount(), 1u);
    EXPECT_EQ(cards->listModel().fullList()[0]->name, "孙丽");
    EXPECT_EQ(cards->mainTableView()->numberOfRowsInSection(0), 1);
}

INSTANTIATE_TEST_SUITE_P(, ContactsBadAnswerTest, testing::ValuesIn(kBadBodies),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace contactsuitest
