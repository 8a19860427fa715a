// The soak client: one real client of the app's IM code in a process of its own, for the tests
// that kill, cut and restart it (the IM library's singletons allow one client per process). It
// runs the real main run loop on the real clock with a conversation engine, so login, the
// receivers, the receive merge and the resend after every login run as in the app; it sends its
// texts the way the chat screen does (merge the row in state 1, begin a settler, hand the record
// to the bridge with the settler's blocks).
//
// Everything it knows across a kill is in its home: on start it reads its own rows back and
// goes on after the highest text number stored. It reports on stdout, one line per event, and
// takes commands on stdin (see kUsage). A closed stdin ends it as "quit" does.
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/UI/conversations/engine/JTSendSettler.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The engine's merges still queued, the one internal the client waits on before it quits.
class JTConversationEngineTestApi {
public:
    static int mergesInFlight(const JTConversationEngine& e) { return *e.mergesInFlight_; }
};

namespace {

constexpr const char* kUsage = R"(orbalt-imsoakclient: one IM client for the soak tests
  --home DIR --user ID --corp ID --config-url URL --ca PEM --app-key KEY --peer UID_CORP
  [--count N] [--prefix P] [--pace-ms MS] [--send-at-start] [--die-after-receipt]
  [--die-after-send]
stdout: ready created=N received=N | logged-in N | sent K ID | settled K ID STATE |
        received N | status logged-in=B created=N sending=N sent=N failed=N received=N |
        resending N | dying | bye
stdin:  status | send N (N more texts) | resend-failed | quit
)";

// Exit status of the "after the receipt, before the row" hook.
constexpr int kDiedAfterReceipt = 3;
// Exit status of the "handed to the library, before any answer" hook.
constexpr int kDiedAfterSend = 4;

struct Options {
    std::string home, user, corp, configUrl, ca, appKey, peer;
    int count = 0;
    std::string prefix = "m-";
    int paceMs = 20;
    // Sends the first text at once instead of after the first login.
    bool sendAtStart = false;
    // Ends the process (_exit) when the library reports the first success of a text this run
    // sent, before the settler stores it.
    bool dieAfterReceipt = false;
    // Ends the process (_exit) once the first text is handed to the library, before the main
    // queue runs again: whatever the library answers (a send made while not logged in fails at
    // once) is never handled, as when the app is killed at that moment.
    bool dieAfterSend = false;
};

std::optional<int> number(std::string_view text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    std::map<std::string, std::string*> texts { { "--home", &o.home }, { "--user", &o.user },
        { "--corp", &o.corp }, { "--config-url", &o.configUrl }, { "--ca", &o.ca },
        { "--app-key", &o.appKey }, { "--peer", &o.peer }, { "--prefix", &o.prefix } };
    std::map<std::string, int*> numbers { { "--count", &o.count }, { "--pace-ms", &o.paceMs } };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--send-at-start") {
            o.sendAtStart = true;
        } else if (arg == "--die-after-receipt") {
            o.dieAfterReceipt = true;
        } else if (arg == "--die-after-send") {
            o.dieAfterSend = true;
        } else if (i + 1 < argc && texts.count(arg)) {
            *texts[arg] = argv[++i];
        } else if (i + 1 < argc && numbers.count(arg)) {
            auto n = number(argv[++i]);
            if (!n || *n < 0)
                return std::nullopt;
            *numbers[arg] = *n;
        } else {
            return std::nullopt;
        }
    }
    bool complete = !o.home.empty() && !o.user.empty() && !o.corp.empty() && !o.configUrl.empty()
        && !o.appKey.empty() && o.peer.find('_') != std::string::npos && !o.prefix.empty();
    return complete ? std::optional<Options>(o) : std::nullopt;
}

// One line to the test; flushed at once, since the process may be killed right after.
void say(const std::string& line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class FixedUser : public JTCurrentUserProvider {
public:
    FixedUser(std::string user, std::string corp)
        : user_(std::move(user))
        , corp_(std::move(corp))
    {
    }
    [[nodiscard]] std::string userID() const override { return user_; }
    [[nodiscard]] std::string corpID() const override { return corp_; }

private:
    std::string user_, corp_;
};

class SoakClient;

// Logins and new messages as the list screen hears them.
class Delegate : public JTConversationEngineDelegate {
public:
    explicit Delegate(SoakClient& client)
        : client_(client)
    {
    }
    void engineDidChangeTitle(const std::string& title, bool connecting) override;
    void enginePlayIncomingSound() override;
    void engineDidReloadAll() override;

private:
    SoakClient& client_;
};

class SoakClient {
public:
    explicit SoakClient(Options options)
        : o_(std::move(options))
        , peerSession_(o_.peer)
    {
    }

    void start();
    void command(const std::string& line);
    void loggedIn();
    // Reports the received count when it changed; coalesced to one count per turn.
    void countLater();

private:
    using MessagePtr = std::shared_ptr<MessageModel>;

    [[nodiscard]] std::shared_ptr<JTIMSessionDataBaseNew> store() const
    {
        return JTIMSessionDataBaseNew::shareInstance();
    }
    [[nodiscard]] bool isOwn(const MessageModel& m) const
    {
        return m.to == o_.peer && m.msg.rfind(o_.prefix, 0) == 0;
    }
    [[nodiscard]] int numberOf(const MessageModel& m) const
    {
        return number(std::string_view(m.msg).substr(o_.prefix.size())).value_or(-1);
    }
    [[nodiscard]] std::vector<MessagePtr> conversation() const;
    void sendNext();
    void sendText(int k);
    void settled(const MessagePtr& record);
    void count();
    void status();
    void resendFailed();
    void quit();
    void more(int texts);

    Options o_;
    std::string peerSession_;
    std::shared_ptr<Delegate> delegate_;
    std::shared_ptr<JTConversationEngine> engine_;
    int created_ = 0;  // own rows stored, this run and before
    int next_ = 1;
    int logins_ = 0;
    bool sending_ = false;
    bool countQueued_ = false;
    std::int64_t reportedReceived_ = -1;
    bool hookArmed_ = false;
    bool quitting_ = false;
};

void Delegate::engineDidChangeTitle(const std::string& title, bool connecting)
{
    if (title == "消息" && !connecting)
        client_.loggedIn();
}

void Delegate::enginePlayIncomingSound()
{
    client_.countLater();
}

void Delegate::engineDidReloadAll()
{
    client_.countLater();
}

std::vector<SoakClient::MessagePtr> SoakClient::conversation() const
{
    auto s = store();
    if (!s)
        return {};
    std::int64_t rows = s->messageCountWithSession(peerSession_);
    return s->messagesWithSessionID(peerSession_, 0, rows + 1);
}

void SoakClient::start()
{
    // What a kill left: the own rows stored (the next text goes after the highest) and the
    // received count to report from.
    int highest = 0;
    std::int64_t received = 0;
    for (const auto& m : conversation()) {
        if (isOwn(*m)) {
            ++created_;
            highest = std::max(highest, numberOf(*m));
        } else {
            ++received;
        }
    }
    next_ = highest + 1;
    reportedReceived_ = received;
    hookArmed_ = o_.dieAfterReceipt;

    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "xmppSendCompleteNtf", [this](const foundation::Notification& n) {
            if (auto record = n.userInfo["messageModel"].objectAs<MessageModel>())
                settled(record);
        });
    delegate_ = std::make_shared<Delegate>(*this);
    JTConversationEngine::Settings settings;
    settings.reachabilityHost = "127.0.0.1";
    engine_ = JTConversationEngine::create(delegate_, settings);
    engine_->start();
    say("ready created=" + std::to_string(created_) + " received=" + std::to_string(received));
    if (o_.sendAtStart)
        sendNext();
}

void SoakClient::loggedIn()
{
    say("logged-in " + std::to_string(++logins_));
    if (!o_.sendAtStart && logins_ == 1)
        sendNext();
    countLater();
}

void SoakClient::sendNext()
{
    if (quitting_ || sending_ || next_ > o_.count)
        return;
    sending_ = true;
    sendText(next_++);
    // Paced on the clock; a send that waits for a login does not hold the next one.
    foundation::Clock::shared()->after(o_.paceMs / 1000.0, [this] {
        sending_ = false;
        sendNext();
    });
}

// As the chat screen sends a text: stored in state 1 first, then a settler, then the bridge.
void SoakClient::sendText(int k)
{
    auto record = MessageModel::create();
    record->fileType = MessageModel::kText;
    record->msg = o_.prefix + std::to_string(k);
    record->to = o_.peer;
    record->chatType = MessageModel::kChatSingle;
    record->msgSendState = 1;
    auto s = store();
    auto contact = std::make_shared<JTContacter>();
    contact->contacterID = o_.peer.substr(0, o_.peer.find('_'));
    contact->name = contact->contacterID;
    JTMergeResult merged;
    if (s)
        merged = JTMessageMerger::merge(*s, record, sessionWithContacter(*contact));
    if (!merged.stored) {
        say("error not-stored " + std::to_string(k));
        return;
    }
    ++created_;
    JTSendSettler::Send send;
    send.store = s;
    send.record = record;
    send.probe = JTSendProbe::library();
    auto settler = JTSendSettler::begin(std::move(send));
    if (!settler)
        return;
    JTIM_SDK_Manager::ResultBlock result = settler->resultBlock();
    if (hookArmed_) {
        hookArmed_ = false;
        result = [result](bool ok, const MessagePtr& m) {
            if (ok) {
                say("dying");
                _exit(kDiedAfterReceipt);
            }
            result(ok, m);
        };
    }
    JTIM_SDK_Manager::sendTextMessage(record, settler->progressBlock(), result);
    say("sent " + std::to_string(k) + " " + record->messageID);
    if (o_.dieAfterSend) {
        say("dying");
        _exit(kDiedAfterSend);
    }
}

void SoakClient::settled(const MessagePtr& record)
{
    if (!isOwn(*record))
        return;
    say("settled " + std::to_string(numberOf(*record)) + " " + record->messageID + " "
        + std::to_string(record->msgSendState));
}

void SoakClient::countLater()
{
    if (countQueued_)
        return;
    countQueued_ = true;
    foundation::DispatchQueue::main()->async([this] {
        countQueued_ = false;
        count();
    });
}

void SoakClient::count()
{
    auto s = store();
    if (!s)
        return;
    std::int64_t received = s->messageCountWithSession(peerSession_) - created_;
    if (received != reportedReceived_) {
        reportedReceived_ = received;
        say("received " + std::to_string(received));
    }
}

void SoakClient::status()
{
    int states[3] = { 0, 0, 0 };
    int received = 0;
    for (const auto& m : conversation()) {
        if (!isOwn(*m))
            ++received;
        else if (m->msgSendState >= 0 && m->msgSendState <= 2)
            ++states[m->msgSendState];
    }
    say("status logged-in=" + std::to_string(JTIM_SDK_Manager::isLoggedIn() ? 1 : 0)
        + " created=" + std::to_string(created_) + " sending=" + std::to_string(states[1])
        + " sent=" + std::to_string(states[0]) + " failed=" + std::to_string(states[2])
        + " received=" + std::to_string(received));
}

void SoakClient::resendFailed()
{
    int resent = 0;
    auto s = store();
    for (const auto& m : conversation()) {
        if (isOwn(*m) && m->msgSendState == 2 && JTSendSettler::sendAgain(s, m))
            ++resent;
    }
    say("resending " + std::to_string(resent));
}

void SoakClient::more(int texts)
{
    o_.count += texts;
    sendNext();
}

void SoakClient::quit()
{
    if (quitting_)
        return;  // the end of stdin after a "quit"
    quitting_ = true;
    // Nothing new arrives once the session is down; what arrived is merged before the end.
    JTIM_SDK_Manager::xmppLogout();
    auto& loop = foundation::RunLoop::main();
    (void)loop.runUntil(
        [this] { return JTConversationEngineTestApi::mergesInFlight(*engine_) == 0; }, 60);
    engine_->stop();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    count();
    say("bye");
    loop.stop();
}

void SoakClient::command(const std::string& line)
{
    if (line == "status")
        status();
    else if (line == "resend-failed")
        resendFailed();
    else if (line == "quit")
        quit();
    else if (line.rfind("send ", 0) == 0 && number(std::string_view(line).substr(5)))
        more(*number(std::string_view(line).substr(5)));
    else
        say("error unknown-command " + line);
}

}  // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    foundation::AppHome::setHome(options->home);
    if (auto made = foundation::AppHome::ensureFolders(); !made) {
        std::fprintf(stderr, "cannot prepare %s\n", options->home.c_str());
        return 1;
    }
    JTCurrentUserProvider::install(std::make_shared<FixedUser>(options->user, options->corp));
    auto& settings = ImServiceSettings::current();
    settings.configServiceUrl = options->configUrl;
    settings.trustedCAFile = options->ca;
    settings.appKey = options->appKey;
    foundation::HttpClient::shared().setExtraCAFile(options->ca);
    // As the app against loopback stand-ins: the network counts as up.
    foundation::Reachability::setServerHost("127.0.0.1");
    (void)NRIMNetwork::sharedInstance();

    SoakClient client(*options);
    client.start();

    // Commands are read off the main thread and run on it; the end of stdin is a quit.
    std::thread reader([&client] {
        std::string line;
        while (std::getline(std::cin, line))
            foundation::DispatchQueue::main()->async([&client, line] { client.command(line); });
        foundation::DispatchQueue::main()->async([&client] { client.command("quit"); });
    });
    reader.detach();
    foundation::RunLoop::main().run();

    // The library's singletons go before the process does, as the app's sign-out lets go.
    NRIMChatManager::releaseDefaultManager();
    NRIMGroupManager::releaseDefaultManager();
    NRIMCommon::releaseDefaultManager();
    NRIMRoster::releaseDefaultManager();
    NRIMPushNotification::releaseDefaultManager();
    XMPPManager::releaseDefaultManager();
    NRIMPersonal::releaseShareInstance();
    JTIMSessionDataBaseNew::releaseShareInstance();
    std::fflush(stdout);
    // The stdin reader may still block in getline: end without joining it.
    std::_Exit(0);
}
