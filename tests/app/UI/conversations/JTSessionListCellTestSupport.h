// The row tests' set-up: a signed-in user (10001 in corp 1001) on a throw-away home with the
// virtual clock and the default screen; a contacts store with people whose avatar times are
// known; an engine that is made but not started (the rows save through it); avatar pictures
// answered by hand; room look-ups held until the test answers them.
#pragma once

#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTContacterAvatar.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rowtest {

using conversationstest::kCorp;
using conversationstest::kUser;

// Every call makes a separate image. The tests compare image pointers, not pixels, so two solids
// of the same colour are not equal to each other.
inline std::shared_ptr<ui::Image> solid(const ui::Color& color, int side = 8)
{
    ui::ImageContext context({ double(side), double(side) });
    context.context().fillRect({ 0, 0, double(side), double(side) }, color);
    return context.makeImage();
}

// Room look-ups the test answers by hand.
class HeldRooms : public JTRoomInfoSource {
public:
    // Holds both callbacks, so a test can finish a look-up either way, at a moment of its
    // choosing.
    struct Call {
        std::string jid;
        RoomSuccess success;
        Failure failure;
    };
    std::vector<Call> calls;
    // Returns without calling either callback, so a row that asks for a room stays in its waiting
    // state until a test runs one of them from calls.
    void getRoomInfo(const std::string& jid, RoomSuccess success, Failure failure) override
    {
        calls.push_back({ jid, std::move(success), std::move(failure) });
    }
};

// Puts the row's collaborators under the test's control: contacts come from a real store, pictures
// and rooms wait for an answer, and time moves only through clock_. Screen, text measurer,
// application, picture loader and room source are process-wide, so whatever SetUp() installs
// TearDown() has to take back, or the next test would inherit it.
class RowTest : public conversationstest::SignedInTest {
protected:
    struct Pending {
        std::shared_ptr<JTContacter> contact;  // null for a placeholder entry
        JTAvatarNewImageView::Completion complete;
    };

    // The base goes first because addContact() writes to the signed-in user's store. The loader
    // and the room source are in place before any test can build a row, so no request gets past
    // them.
    void SetUp() override
    {
        SignedInTest::SetUp();
        ui::Screen::setSize({ 375, 667 });
        ui::TextMeasurer::setShared(nullptr);
        ui::Application::reset();
        // 10003 "王五" comes from SignedInTest, without an avatar time.
        addContact("10005", "赵六", 500);
        addContact("10006", "孙七", 900);
        addContact("10007", "周八", 700);
        addContact(kMessageGatewayContacterID, "短信网关", 0);
        // The loader captures this fixture, so it must be removed before the fixture is destroyed.
        // A contact that is null or of another type is recorded as null instead of being dropped,
        // which keeps the request count true.
        JTAvatarNewImageView::setLoader(
            [this](const NSUtil::AvatarContactPtr& contact, JTAvatarNewImageView::Completion done) {
                auto avatar = std::dynamic_pointer_cast<JTContacterAvatar>(contact);
                pending.push_back({ avatar ? avatar->contacter() : nullptr, std::move(done) });
            });
        JTRoomInfoSource::install(rooms);
        engine = JTConversationEngine::create(delegate);
    }
    // The engine is stopped first and the clock then drained while the engine still exists, so
    // work already queued can finish before it is released. The base comes last, since clock_ is
    // still needed until then.
    void TearDown() override
    {
        engine->stop();
        clock_->runUntilIdle();
        engine.reset();
        JTRoomInfoSource::install(nullptr);
        JTAvatarNewImageView::setLoader(nullptr);
        ui::Application::reset();
        ui::TextMeasurer::setShared(nullptr);
        ui::Screen::setSize({ 375, 667 });
        SignedInTest::TearDown();
    }

    // A failed ASSERT here ends only this helper, not the calling test. Tests also call it again
    // with a known ID to change that person, as with 10005.
    void addContact(const std::string& id, const std::string& name, std::int64_t avatarTime)
    {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->corpID = 1001;
        c->name = name;
        c->avatarUpdateTime = avatarTime;
        auto store = JTContactsDatabase::create(kUser, kCorp);
        ASSERT_TRUE(store && store->insertItemLocalContactData(c));
    }

    // An empty name makes the row fill one in from the contact; an empty contacterID makes it
    // search by the start of the session ID.
    static std::shared_ptr<JTSessionInfo> single(
        const std::string& id, const std::string& name, const std::string& contacterID = {})
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionType = std::int64_t(JTSessionType::Single);
        s->sessionID = id;
        s->buddyID = id;
        s->sessionName = name;
        s->contacterID = contacterID;
        return s;
    }
    // A group whose room lists `members` (user names; "" for a null entry).
    static std::shared_ptr<JTSessionInfo> group(
        const std::string& id, const std::vector<std::string>& members, std::string name = "项目组")
    {
        auto s = std::make_shared<JTSessionInfo>(id);
        s->sessionName = std::move(name);
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        s->roomInfoModel->roomJid = id;
        for (const auto& m : members)
            s->roomInfoModel->roomMemberList.push_back(
                m.empty() ? nullptr : std::make_shared<RoomMemberModel>(m, m));
        return s;
    }
    // Leaves the name, buddy and contact unset; tests add what their case needs.
    static std::shared_ptr<JTSessionInfo> ofType(JTSessionType type, const std::string& id)
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionType = std::int64_t(type);
        s->sessionID = id;
        return s;
    }

    // The button index a delegate receives is the place in this title list, and the colours run in
    // the same order. With no delegate given, the weak pointer is empty.
    std::shared_ptr<JTSessionListCell> row(
        const std::shared_ptr<JTSessionInfo>& s, std::weak_ptr<RXTableViewCellDelegate> d = {})
    {
        return JTSessionListCell::create(ui::TableViewCellStyle::Default, "JTSessionListCell", s,
            { "删除", "标为已读", "置顶" },
            { ui::Color::rgb(255, 61, 31), ui::Color::rgb(199, 199, 204),
                ui::Color::rgb(255, 149, 0) },
            70, { 1, 0 }, std::move(d), engine);
    }
    // Passes the same buttons as row() but the index path 1,1, so a recorded click shows whether
    // the row took over the new position.
    void reuse(JTSessionListCell& cell, const std::shared_ptr<JTSessionInfo>& s,
        std::weak_ptr<RXTableViewCellDelegate> d = {})
    {
        cell.reuseCellWithStyle(ui::TableViewCellStyle::Default, s, { "删除", "标为已读", "置顶" },
            { ui::Color::rgb(255, 61, 31), ui::Color::rgb(199, 199, 204),
                ui::Color::rgb(255, 149, 0) },
            70, { 1, 1 }, std::move(d), engine);
    }

    // Answers every waiting picture request with `picture`, in order, and lets the answers in.
    void answerAll(const std::shared_ptr<ui::Image>& picture)
    {
        // The list is moved aside because a completion may lead to a new request, and adding to
        // pending while looping over it would break the loop. Such new requests stay in pending
        // for the test to see.
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& p : waiting)
            p.complete(picture, nullptr, true);
        settle();
    }
    // Fails the test if the clock does not become idle, but the ASSERT returns only from this
    // helper.
    void settle() { ASSERT_TRUE(clock_->runUntilIdle()); }

    std::vector<Pending> pending;
    std::shared_ptr<HeldRooms> rooms = std::make_shared<HeldRooms>();
    std::shared_ptr<JTConversationEngineDelegate> delegate
        = std::make_shared<JTConversationEngineDelegate>();
    std::shared_ptr<JTConversationEngine> engine;
    std::shared_ptr<ui::Image> red = solid(ui::Color::rgb(255, 0, 0));
    std::shared_ptr<ui::Image> blue = solid(ui::Color::rgb(0, 0, 255));
};

}  // namespace rowtest
