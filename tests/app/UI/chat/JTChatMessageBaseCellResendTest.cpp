// A bubble's resend through the IM bridge against the IM stand-in on loopback, with the fault
// proxy in the client's path: while the stand-in is down, or the link is cut or hangs, a retry
// leaves every bubble of the message failed with its retry mark; a retry once the stand-in is
// back sends, every bubble of that id shows it sent, and the peer gets the message once, even
// when a bubble built meanwhile is retried too. Texts to the message gateway, and texts the
// library keeps while the network is gone, end the same way. The send's deadline, the library's
// retries and the reconnection run on the virtual clock; real waits are for loopback I/O only
// and end on what arrived.
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace chattest {
namespace {

constexpr const char* kChat = "10003_1001";

enum class Kind { Text, Picture, Voice };

enum class Fault {
    StandInDown,  // the stand-in ends every stream and takes no new one until it is back
    LinkCut,  // every connection on the way is reset
    LinkHangs,  // the link swallows everything; the send fails at the library's deadline
};

struct Case {
    const char* name;
    Kind kind;
    Fault fault;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The bridge signed in to a stand-in of the test's own, and bubbles of own failed messages.
class BridgeResendTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
        folder = *chatbubble::conversationFolder(kChat);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        bridge.signOut(clock_);
        ChatTest::TearDown();
    }

    // An own message to 10003 whose first send failed, stored as the chat screen reads it.
    std::shared_ptr<MessageModel> failedMessage(Kind kind, const std::string& body)
    {
        auto m = text(body, false);
        m->msgSendState = 2;
        if (kind == Kind::Picture) {
            const std::string name = body + ".jpg";
            ui::ImageContext canvas({ 120, 90 }, 1.0, true);
            canvas.context().fillRect({ 0, 0, 120, 90 }, ui::Color::rgb(40, 120, 200));
            auto jpeg = canvas.makeImage()->encodeJPEG(0.8);
            EXPECT_TRUE(jpeg
                && foundation::FileManager::defaultManager().writeAtomically(
                    std::filesystem::path(folder) / name, *jpeg));
            m->fileType = MessageModel::kPicture;
            m->msg.clear();
            m->imageChatData = std::make_shared<ChatImageDataModel>();
            m->imageChatData->imageName = name;
            m->imageChatData->width = "120";
            m->imageChatData->height = "90";
        } else if (kind == Kind::Voice) {
            const std::string name = body + ".amr";
            auto amr = NSUtil::convertWav2Amr(wav(2.0));
            EXPECT_TRUE(amr
                && foundation::FileManager::defaultManager().writeAtomically(
                    std::filesystem::path(folder) / name, *amr));
            m->fileType = MessageModel::kVoice;
            m->msg.clear();
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
            m->chatVoiceData->voiceName = name;
            m->chatVoiceData->duration = "2";
        }
        EXPECT_TRUE(store_->updateMessageTable({ m }));
        return m;
    }

    // A bubble of `m` in the window at `top`; each holds its own copy of the record, as the
    // chat screen and a search result would.
    std::shared_ptr<JTChatMessageBaseCell> bubble(Kind kind, const std::shared_ptr<MessageModel>& m,
        double top, const std::string& chat = kChat)
    {
        auto record = m->copy();
        std::shared_ptr<JTChatMessageBaseCell> cell;
        switch (kind) {
        case Kind::Text:
            cell = JTChatMessageTextCell::create(JTChatMessageTextCell::kIdentifier, record,
                session(chat), false, std::weak_ptr<JTChatMessageTextCellDelegate>());
            break;
        case Kind::Picture:
            cell = JTChatMessageImageCell::create(JTChatMessageImageCell::kIdentifier, record,
                session(chat), false, std::weak_ptr<JTChatMessageImageCellDelegate>());
            break;
        case Kind::Voice:
            cell = JTChatMessageAudioCell::create(JTChatMessageAudioCell::kIdentifier, record,
                session(chat), false, std::weak_ptr<JTChatMessageAudioCellDelegate>());
            break;
        }
        cell->setFrame({ 0, top, 375, 150 });
        window->addSubview(cell);
        return cell;
    }

    // Taps the retry mark and answers "确定".
    static void retry(JTChatMessageBaseCell& cell)
    {
        ASSERT_TRUE(ui::drive::tap(*cell.msgRetryBtn()));
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        alert->dismissWithClickedButtonIndex(1);
    }

    [[nodiscard]] static std::string fileText(const std::filesystem::path& path)
    {
        auto bytes = foundation::FileManager::defaultManager().contents(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }

    [[nodiscard]] std::shared_ptr<MessageModel> stored(
        const std::string& messageID, const std::string& chat = kChat) const
    {
        for (const auto& m : store_->messagesWithSessionID(chat, 0, 100))
            if (m->messageID == messageID)
                return m;
        return nullptr;
    }
    [[nodiscard]] std::int64_t storedState(
        const std::string& messageID, const std::string& chat = kChat) const
    {
        auto m = stored(messageID, chat);
        return m ? m->msgSendState : -1;
    }

    // Cuts the way to the stand-in as the case says, and waits until the bridge has noticed;
    // for a hanging link the stream stays up.
    void breakLink(Fault fault)
    {
        auto& proxy = bridge.proxy();
        switch (fault) {
        case Fault::StandInDown:
            proxy.setRejectNew(true);
            ASSERT_TRUE(bridge.server().restartXmpp());
            break;
        case Fault::LinkCut:
            proxy.setRejectNew(true);
            proxy.cutAll();
            break;
        case Fault::LinkHangs:
            proxy.setMode(faultproxy::Mode::BlackHole);
            return;
        }
        ASSERT_TRUE(waitUntil([this] { return !bridge.isSignedIn(); }));
    }

    // Brings the way back and lets the library's reconnection sign in again.
    void mendLink(Fault fault)
    {
        auto& proxy = bridge.proxy();
        if (fault == Fault::LinkHangs) {
            // What the hung link swallowed dies with it: cut while the proxy still drops, so
            // that bytes it had not read or forwarded yet never pass once it passes again.
            proxy.cutAll();
            ASSERT_TRUE(waitUntil([this] { return !bridge.isSignedIn(); }));
        }
        proxy.setMode(faultproxy::Mode::Pass);
        proxy.setRejectNew(false);
        // The reconnection's first attempt comes a second after it saw the drop, which may be
        // a moment after the bridge did.
        bool back = false;
        for (int step = 0; step < 3 && !back; ++step) {
            clock_->runFor(1.1);
            back = waitUntil([this] { return bridge.isSignedIn(); }, 3);
        }
        ASSERT_TRUE(back);
    }

    ChatBridge bridge;
    std::string folder;
};

class JTChatMessageBaseCellResendTest : public BridgeResendTest,
                                        public testing::WithParamInterface<Case> { };
// A text to the message gateway, which the library sends under the gateway's header.
using JTChatMessageBaseCellGatewayResendTest = BridgeResendTest;

TEST_P(JTChatMessageBaseCellResendTest, FailsWhileUnreachableAndARetryOnceBackSendsOnce)
{
    const Case& c = GetParam();
    auto m = failedMessage(c.kind, "resend1");
    auto bystander = failedMessage(Kind::Text, "other");
    auto first = bubble(c.kind, m, 0);
    auto second = bubble(c.kind, m, 160);
    auto untouched = bubble(Kind::Text, bystander, 320);
    Recorder completes({ chatntf::kSendComplete });
    const std::string done = std::string(chatntf::kSendComplete) + ":";
    auto showsFailed = [](const JTChatMessageBaseCell& cell) {
        return cell.messageModel()->msgSendState == 2 && !cell.msgRetryBtn()->isHidden()
            && !cell.activityIndicatorView()->isAnimating();
    };

    ASSERT_NO_FATAL_FAILURE(breakLink(c.fault));
    ASSERT_NO_FATAL_FAILURE(retry(*first));
    if (c.fault == Fault::LinkHangs) {
        // Handed over into the silent link: sending, on every bubble of the message.
        ASSERT_TRUE(waitUntil([&] { return bridge.isWaitingForReceipt(m->messageID); }));
        clock_->runUntilIdle();
        for (const auto* cell : { first.get(), second.get() })
            EXPECT_TRUE(cell->msgRetryBtn()->isHidden()) << "a second resend could start";
        EXPECT_TRUE(completes.posts.empty());
        clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
    }
    ASSERT_TRUE(waitUntil([&] { return !completes.posts.empty(); }));
    clock_->runUntilIdle();
    EXPECT_EQ(completes.posts.size(), 1u);
    EXPECT_TRUE(showsFailed(*first));
    EXPECT_TRUE(showsFailed(*second));
    EXPECT_EQ(storedState(m->messageID), 2);
    EXPECT_EQ(bridge.messagesTo(kChat, m->messageID), 0u) << "the stand-in got the failed send";

    ASSERT_NO_FATAL_FAILURE(mendLink(c.fault));
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    ASSERT_NO_FATAL_FAILURE(retry(*second));
    // The row says sending from the resend on: a bubble built from the store meanwhile shows
    // it so, and even a retry asked of it starts no second send of the message.
    auto reread = stored(m->messageID);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->msgSendState, 1);
    auto third = bubble(c.kind, reread, 480);
    EXPECT_TRUE(third->msgRetryBtn()->isHidden());
    third->msgRetryBtn()->setHidden(false);
    ASSERT_NO_FATAL_FAILURE(retry(*third));
    ASSERT_TRUE(waitUntil([&] { return completes.posts.size() >= 2; }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(completes.posts.size(), 2u);

    for (const auto* cell : { first.get(), second.get(), third.get() }) {
        EXPECT_EQ(cell->messageModel()->msgSendState, 0);
        EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
        EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());
    }
    EXPECT_EQ(storedState(m->messageID), 0);
    EXPECT_TRUE(showsFailed(*untouched)) << "another message moved";
    EXPECT_EQ(storedState(bystander->messageID), 2);
    EXPECT_EQ(bridge.messagesTo(kChat, m->messageID), 1u);
    auto got = peer->takeBeforeBarrier();
    ASSERT_TRUE(got);
    std::vector<const testsupport::XmlNode*> copies;
    for (const auto& stanza : *got)
        if (stanza.name == "message" && stanza.attr("id") == m->messageID)
            copies.push_back(&stanza);
    ASSERT_EQ(copies.size(), 1u);
    // The record kept is the one the peer got, with the links of the upload.
    auto kept = stored(m->messageID);
    ASSERT_TRUE(kept);
    switch (c.kind) {
    case Kind::Text:
        EXPECT_EQ(copies[0]->child("body") ? copies[0]->child("body")->text : "", "resend1");
        break;
    case Kind::Picture:
        ASSERT_TRUE(kept->imageChatData);
        EXPECT_EQ(kept->imageChatData->imageName, "resend1.jpg");
        EXPECT_FALSE(kept->imageChatData->middleLink.empty());
        EXPECT_TRUE(mentions(*copies[0], kept->imageChatData->middleLink));
        break;
    case Kind::Voice:
        ASSERT_TRUE(kept->chatVoiceData);
        EXPECT_EQ(kept->chatVoiceData->voiceName, "resend1.amr");
        EXPECT_FALSE(kept->chatVoiceData->voiceUrl.empty());
        EXPECT_TRUE(mentions(*copies[0], kept->chatVoiceData->voiceUrl));
        EXPECT_TRUE(fetch(kept->chatVoiceData->voiceUrl)
            == fileText(std::filesystem::path(folder) / "resend1.amr"))
            << "the link does not answer the voice: " << kept->chatVoiceData->voiceUrl;
        break;
    }

    // Nothing more comes later: no second attempt is left running.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
    clock_->runUntilIdle();
    EXPECT_EQ(completes.posts.size(), 2u);
    EXPECT_EQ(bridge.messagesTo(kChat, m->messageID), 1u);
    auto later = peer->takeBeforeBarrier();
    ASSERT_TRUE(later);
    for (const auto& stanza : *later)
        EXPECT_NE(stanza.attr("id"), m->messageID) << "delivered twice";
}

INSTANTIATE_TEST_SUITE_P(, JTChatMessageBaseCellResendTest,
    testing::Values(Case { "TextStandInDown", Kind::Text, Fault::StandInDown },
        Case { "TextLinkCut", Kind::Text, Fault::LinkCut },
        Case { "TextLinkHangs", Kind::Text, Fault::LinkHangs },
        Case { "PictureStandInDown", Kind::Picture, Fault::StandInDown },
        Case { "PictureLinkCut", Kind::Picture, Fault::LinkCut },
        Case { "PictureLinkHangs", Kind::Picture, Fault::LinkHangs },
        Case { "VoiceStandInDown", Kind::Voice, Fault::StandInDown },
        Case { "VoiceLinkCut", Kind::Voice, Fault::LinkCut },
        Case { "VoiceLinkHangs", Kind::Voice, Fault::LinkHangs }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTChatMessageBaseCellGatewayResendTest, AFailedGatewayTextShowsFailedAndARetrySendsIt)
{
    ASSERT_TRUE(bridge.server().addUser({ ChatBridge::node(kMessageGatewaySessionID),
        ImServiceSettings::current().imPassword, kMessageGatewaySessionID, "", "" }));
    auto m = text("gateway1", false);
    m->to = kMessageGatewaySessionID;
    m->msgSendState = 2;
    ASSERT_TRUE(store_->updateMessageTable({ m }));
    auto first = bubble(Kind::Text, m, 0, kMessageGatewaySessionID);
    auto second = bubble(Kind::Text, m, 160, kMessageGatewaySessionID);
    Recorder completes({ chatntf::kSendComplete });

    ASSERT_NO_FATAL_FAILURE(breakLink(Fault::LinkCut));
    ASSERT_NO_FATAL_FAILURE(retry(*first));
    ASSERT_TRUE(waitUntil([&] { return !completes.posts.empty(); }));
    clock_->runUntilIdle();
    for (const auto* cell : { first.get(), second.get() }) {
        EXPECT_EQ(cell->messageModel()->msgSendState, 2);
        EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
    }
    EXPECT_EQ(storedState(m->messageID, kMessageGatewaySessionID), 2);

    ASSERT_NO_FATAL_FAILURE(mendLink(Fault::LinkCut));
    ASSERT_NO_FATAL_FAILURE(retry(*second));
    ASSERT_TRUE(waitUntil([&] { return completes.posts.size() >= 2; }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(completes.posts.size(), 2u);
    for (const auto* cell : { first.get(), second.get() }) {
        EXPECT_EQ(cell->messageModel()->msgSendState, 0);
        EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
    }
    EXPECT_EQ(storedState(m->messageID, kMessageGatewaySessionID), 0);
    EXPECT_EQ(bridge.messagesTo(kMessageGatewaySessionID, m->messageID), 1u);
    std::size_t withBody = 0;
    for (const auto& r : bridge.server().received())
        withBody += r.channel == "xmpp" && r.text.find(m->messageID) != std::string::npos
            && r.text.find("<body>gateway1</body>") != std::string::npos;
    EXPECT_EQ(withBody, 1u);
}

// Without a network the library reports the text failed at once and keeps it: the bubbles
// show the retry mark at once, and the library's own try sends it when the network is back.
using JTChatMessageBaseCellOfflineResendTest = BridgeResendTest;

TEST_F(JTChatMessageBaseCellOfflineResendTest, ATextTheLibrarySendsLaterShowsSent)
{
    auto m = failedMessage(Kind::Text, "offline1");
    auto first = bubble(Kind::Text, m, 0);
    auto second = bubble(Kind::Text, m, 160);
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    Recorder completes({ chatntf::kSendComplete });
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    clock_->runUntilIdle();

    ASSERT_NO_FATAL_FAILURE(retry(*first));
    clock_->runUntilIdle();
    // Failed as the user sees it, on every bubble, while the library holds it for its retry.
    EXPECT_EQ(completes.posts.size(), 1u);
    for (const auto* cell : { first.get(), second.get() }) {
        EXPECT_EQ(cell->messageModel()->msgSendState, 2);
        EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
        EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());
    }
    EXPECT_EQ(storedState(m->messageID), 2);

    // Back online: the library signs in again, and its next try, 10 s on, hands the text over.
    const int signIns = bridge.authentications();
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(
        waitUntil([&] { return bridge.authentications() >= signIns + 1 && bridge.isSignedIn(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(bridge.authentications(), signIns + 1);
    EXPECT_EQ(bridge.messagesTo(kChat, m->messageID), 0u);
    clock_->runFor(NRIMChatManager::kRetryPeriodSeconds + 0.5);
    ASSERT_TRUE(waitUntil([&] { return bridge.messagesTo(kChat, m->messageID) >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return completes.posts.size() >= 2; }))
        << "delivered, but every bubble still shows it failed";
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(completes.posts.size(), 2u);
    for (const auto* cell : { first.get(), second.get() }) {
        EXPECT_EQ(cell->messageModel()->msgSendState, 0);
        EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
        EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());
    }
    EXPECT_EQ(storedState(m->messageID), 0);
    EXPECT_EQ(bridge.messagesTo(kChat, m->messageID), 1u);
    auto got = peer->takeBeforeBarrier();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::count_if(got->begin(), got->end(),
                  [&](const auto& stanza) { return stanza.attr("id") == m->messageID; }),
        1);

    // The library's deadline passes without another report.
    clock_->runFor(XMPPManager::kSendDeadlineSeconds + 1);
    clock_->runUntilIdle();
    EXPECT_EQ(completes.posts.size(), 2u);
    EXPECT_EQ(first->messageModel()->msgSendState, 0);
}

}  // namespace
}  // namespace chattest
