// Saved groups, urgent letters, conferences and cards against the stand-in: the saved-group walk
// creates the conversations the store lacks and ends once whatever its look-ups do, conference
// creation signs in before success, and a refused card list reaches the failure block.
#include "tests/app/service/ServiceTestSupport.h"
#include "tests/support/Settle.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionRoomInfo.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"

#include <map>
#include <set>

namespace servicetest {
namespace {

// Answers look-ups on the main queue: a room with one member, or the configured error code.
class FakeRooms : public JTRoomInfoSource {
public:
    std::map<std::string, std::int32_t> failing;  // room → error code
    // Rooms in the order they were looked up. Failing look-ups are included, since the name is
    // added before the outcome is chosen.
    std::vector<std::string> asked;

    // Records the room, decides the outcome from the failing map and then queues one answer.
    // Exactly one of the two blocks runs for a look-up, and it runs after this method has
    // returned.
    void getRoomInfo(const std::string& roomJid, RoomSuccess success, Failure failure) override
    {
        asked.push_back(roomJid);
        auto it = failing.find(roomJid);
        std::optional<std::int32_t> code;
        if (it != failing.end())
            code = it->second;
        // The lambda holds copies of the name, the code and both blocks, so the late answer
        // depends neither on this object nor on the map iterator.
        foundation::DispatchQueue::main()->async([roomJid, code, success, failure] {
            if (code) {
                NRIMError error(*code);
                failure(error);
                return;
            }
            auto room = std::make_shared<RoomInfoModel>();
            // The name is derived from the room, for example "ga" gives "群ga", so the test can
            // tell that a conversation took its name from its own look-up.
            room->roomName = "群" + roomJid;
            room->roomMemberList = { std::make_shared<RoomMemberModel>("10002_1001", "") };
            room->roomOwner = std::make_shared<RoomMemberModel>("10001_1001", "");
            success(room);
        });
    }
};

// Adds the clean-up for the two process-wide objects these tests touch: the installed room source
// and the session database singleton.
class GroupsTest : public ServiceTest {
protected:
    void TearDown() override
    {
        // Both are dropped before the base class tears down its own state. A source left installed
        // would go on answering look-ups in the next test.
        JTRoomInfoSource::install(nullptr);
        JTIMSessionDataBaseNew::releaseShareInstance();
        ServiceTest::TearDown();
    }
};

// Runs the same walk over four saved lists. Each case saves its groups on the server, may put one
// conversation into the store beforehand, and then checks the number of callbacks, the rows
// created and the rooms asked.
TEST_F(GroupsTest, SavedGroupWalkCreatesMissingConversationsAndEndsOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> saved;
        std::string keptPinned;  // already a pinned group conversation
        std::map<std::string, std::int32_t> failing;
        // Groups that must have a conversation after the walk, leaving out the kept one. A saved
        // group in neither place must have no row.
        std::set<std::string> created;
        // No value means that the walk has to end in success.
        std::optional<std::int64_t> failureCode;
    };
    // With "ga" failing by code 3 and "gb" answering, the walk goes on, creates "gb" and succeeds.
    // With "gb", the last one, failing by code 4, it ends in failure with 4, although "ga" has
    // been created. The empty list has nothing to look up and must still call success.
    const Case cases[] = {
        { "KeptGroupIsPassedOver", { "ga", "gb", "gc" }, "gb", {}, { "ga", "gc" }, std::nullopt },
        { "MiddleFailureIsSkipped", { "ga", "gb" }, "", { { "ga", 3 } }, { "gb" }, std::nullopt },
        { "LastFailureEndsInFailure", { "ga", "gb" }, "", { { "gb", 4 } }, { "ga" }, 4 },
        { "EmptyListSucceedsAtOnce", {}, "", {}, {}, std::nullopt },
    };
    enterOwnCorp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_NE(store, nullptr);
        // A fresh saved list and store for each case.
        for (const char* id : { "ga", "gb", "gc" }) {
            (void)run([&](JTVoidBlock s, JTFailureBlock f) {
                // The result is dropped on purpose: not every case saves all three groups, so
                // there may be nothing to delete.
                JTPlatformManager::deleteImGroupIDWith(id, s, f);
            });
            (void)store->deleteSessionWithMessages(id);
        }
        for (const std::string& id : c.saved) {
            ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
                JTPlatformManager::syncImGroupIDWith(id, s, f);
            }),
                std::nullopt);
        }
        if (!c.keptPinned.empty()) {
            // The row differs from what a look-up would write: its name is "旧名" rather than "群gb",
            // and its address-book value is 1 rather than 2. Any rewrite of a kept group therefore
            // shows.
            auto kept = std::make_shared<JTSessionInfo>(c.keptPinned);
            kept->isTop = true;
            kept->isInAddressBook = 1;
            kept->sessionName = "旧名";
            ASSERT_TRUE(store->updateSessionTable({ kept }));
        }
        auto rooms = std::make_shared<FakeRooms>();
        rooms->failing = c.failing;
        // Has to happen before the walk starts, because the walk takes its answers from the
        // installed source.
        JTRoomInfoSource::install(rooms);

        // Counters instead of a flag, so that a second callback, or one of each kind, is noticed.
        int successes = 0, failures = 0;
        std::optional<JTError> error;
        JTPlatformManager::getImGroupIDListSuccess([&] { ++successes; },
            [&](const JTError& e) {
                ++failures;
                error = e;
            });
        // Returns at the first callback. If none comes, the list of rooms asked shows how far the
        // walk got.
        ASSERT_TRUE(wait([&] { return successes + failures > 0; }, 10))
            << testing::PrintToString(rooms->asked);
        // Nothing more arrives once the walk has ended.
        ASSERT_TRUE(testsupport::settleNetwork());
        EXPECT_EQ(successes + failures, 1);
        // Compares two truths: failure is reported exactly when the case names a code, so an
        // unexpected failure and a missing one are both caught.
        EXPECT_EQ(failures == 1, c.failureCode.has_value());
        if (c.failureCode && error) {
            // The code given to NRIMError by the room source has to arrive unchanged as the status
            // code of the JTError.
            EXPECT_EQ(error->statusCode, *c.failureCode);
        }
        for (const std::string& id : c.saved) {
            auto s = store->sessionWithID(id);
            if (id == c.keptPinned) {
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->sessionName, "旧名");
                continue;
            }
            // Checks both directions: a group in created must have a row, and a group whose
            // look-up failed must have none.
            EXPECT_EQ(s != nullptr, c.created.count(id) == 1) << id;
            if (s) {
                // Conversations made by the walk carry 2 here, and their name is the one the fake
                // room returned.
                EXPECT_EQ(s->isInAddressBook, 2);
                EXPECT_EQ(s->sessionName, "群" + id);
                EXPECT_EQ(s->sessionType, 1);
            }
        }
        // The kept group was never looked up.
        for (const std::string& asked : rooms->asked)
            EXPECT_NE(asked, c.keptPinned);
    }
}

TEST_F(GroupsTest, SavedGroupDownloadFailureCreatesNothing)
{
    // Not signed in: the server refuses the list.
    auto rooms = std::make_shared<FakeRooms>();
    // Installed although no look-up is expected: an empty asked list then proves that the walk
    // stopped at the refused download.
    JTRoomInfoSource::install(rooms);
    auto error = run(
        [](JTVoidBlock s, JTFailureBlock f) { JTPlatformManager::getImGroupIDListSuccess(s, f); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->statusCode, 401);
    EXPECT_TRUE(rooms->asked.empty());
}

TEST_F(GroupsTest, UrgentLetterRegistrationHandsBackIdAndTimeThenReads)
{
    enterOwnCorp();
    foundation::Dictionary letter;
    // The list and the content travel as JSON text inside strings, not as nested values.
    letter.set("members", foundation::Value("[\"10002\"]"));
    letter.set("content", foundation::Value("{\"text\":\"急\"}"));
    letter.set("module", foundation::Value("jimao"));
    bool done = false;
    std::string jid;
    std::int64_t created = 0;
    JTPlatformManager::getJMXJidWith(
        letter,
        [&](const foundation::Value& id, const foundation::Value& time) {
            EXPECT_TRUE(id.isIntegral()) << "handed on as the server's number";
            // The ID arrives as a number, but readJMXWithJid takes text, so it is converted once
            // and kept for the second half of the test.
            jid = std::to_string(id.longLongValue());
            created = time.longLongValue();
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_GT(std::stoll(jid), 0);
    EXPECT_GT(created, 0);

    foundation::Dictionary state;
    state.set("action", foundation::Value("read"));
    // Uses the ID handed back by the registration, so this step works only after the letter exists
    // on the server.
    EXPECT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::readJMXWithJid(jid, state, s, f);
    }),
        std::nullopt);
}

TEST_F(GroupsTest, ConferenceCreationSignsInBeforeSuccessAndEndsOnce)
{
    enterOwnCorp();
    struct Case {
        const char* name;
        const char* members;
        bool succeeds;
    };
    // The second case sends a text that is not a JSON list as members. The creation is refused,
    // and no sign-in may follow it.
    const Case cases[] = {
        { "InstantConferenceSignsIn",
            "[{\"name\":\"李娜\",\"phone\":\"13800000002\",\"email\":\"\",\"sms\":\"0\"}]", true },
        { "RefusedCreationFails", "not a list", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the sign-in request of the first case would otherwise be
        // found while the second is checked.
        server_->clearRecordedRequests();
        foundation::Dictionary fields;
        fields.set("name", foundation::Value("周会"));
        fields.set("members", foundation::Value(c.members));
        int successes = 0, failures = 0;
        std::string body;
        JTPlatformManager::createTeleconference(
            fields,
            [&](const std::string& bytes) {
                ++successes;
                body = bytes;
            },
            [&](const JTError&) { ++failures; });
        ASSERT_TRUE(wait([&] { return successes + failures > 0; }));
        // The wait ends with the first callback; letting the network settle gives a surplus one
        // the time to arrive before the counts are compared.
        ASSERT_TRUE(testsupport::settleNetwork());
        EXPECT_EQ(successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(failures, c.succeeds ? 0 : 1);
        bool signedIn = false;
        // Any sign-in request counts, wherever it stands in the list and whatever follows that
        // part of its path.
        for (const auto& r : server_->recordedRequests())
            signedIn = signedIn || r.path.find("teleconfs/signin/") != std::string::npos;
        EXPECT_EQ(signedIn, c.succeeds);
        if (!c.succeeds)
            continue;
        EXPECT_TRUE(JTCredentialStore::conferenceToken().has_value());
        // Success hands over the answer as raw JSON text, so the conference ID has to be parsed
        // out of it before the conference can be queried.
        std::string conf = foundation::Json::parse(body)["conf_id"].string();
        // The running conference answers with the stored token.
        bool answered = false;
        JTPlatformManager::getOnlineTeleConferenceInfo(
            conf, [&](const foundation::Value&) { answered = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                answered = true;
            });
        ASSERT_TRUE(wait([&] { return answered; }));
    }
}

TEST_F(GroupsTest, CardListFailureReachesTheFailureBlock)
{
    enterOwnCorp();
    PXBCardParamModel card;
    card.name = "周杰";
    card.bnew_phone = "13900000009";
    card.imgSmallLink = "s";
    card.imgBigLink = "b";
    // Goes over pointers so that the assignment reaches the card's own eight remaining fields; a
    // list of strings would hold copies.
    for (auto* field : { &card.fix_phone, &card.duty, &card.dept, &card.corp, &card.addr, &card.fax,
             &card.email, &card.site })
        *field = " ";
    // The card must be stored before the list is asked for, since the first case below expects
    // exactly one.
    ASSERT_EQ(run([&](JTVoidBlock s, JTFailureBlock f) {
        JTPlatformManager::confirmBCardInfoWithUserId("10001", card, s, f);
    }),
        std::nullopt);

    struct Case {
        const char* name;
        const char* user;
        bool succeeds;
    };
    // The same call runs for both users with 10001 signed in: the own list comes back, and the
    // list of 10002 is refused with 403.
    for (const Case& c : { Case { "OwnCards", "10001", true },
             Case { "SomeoneElsesCardsAreRefused", "10002", false } }) {
        SCOPED_TRACE(c.name);
        bool done = false;
        std::optional<JTError> error;
        std::vector<PXbCardModel> cards;
        JTPlatformManager::getAllBCardWithUserID(
            c.user,
            [&](const std::vector<PXbCardModel>& list) {
                cards = list;
                done = true;
            },
            [&](const JTError& e) {
                error = e;
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        // An error must be present exactly when the case is meant to fail, so a refusal that
        // arrives as an empty list would not pass.
        EXPECT_EQ(error.has_value(), !c.succeeds);
        if (c.succeeds) {
            ASSERT_EQ(cards.size(), 1u);
            EXPECT_EQ(cards[0].name, "周杰");
            // The number was sent as bnew_phone and comes back as phone: the model for confirming
            // a card and the one for listing cards name it differently.
            EXPECT_EQ(cards[0].phone, "13900000009");
        } else if (error) {
            EXPECT_EQ(error->statusCode, 403);
        }
    }
}

TEST_F(GroupsTest, TickerJoinsMessagesWithTenBlanks)
{
    enterOwnCorp();
    bool done = false;
    std::optional<std::string> text;
    JTPlatformManager::getMarqueeWithGID(
        "1001",
        [&](const std::string& t) {
            text = t;
            done = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    // Tells an answer with empty text, which is allowed, from no answer at all.
    ASSERT_TRUE(text.has_value());
    // Every message is followed by exactly ten blanks.
    if (!text->empty()) {
        // The blanks follow the last message too and are not just put between messages, so a text
        // that is not empty ends with them.
        EXPECT_EQ(text->substr(text->size() - 10), std::string(10, ' '));
    }
}

}  // namespace
}  // namespace servicetest
