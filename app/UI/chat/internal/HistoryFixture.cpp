// The history screen's fixture pages: plain texts of both sides with a picture-free mix of
// lengths, answered from memory with the service's paging rules.
#include "app/UI/chat/internal/HistoryFixture.h"

#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/ChatBubbleRules.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"

#include "platform/foundation/DispatchQueue.h"

#include <charconv>
#include <string>
#include <vector>

namespace historyfixture {

namespace {

// Feeds the history screen from memory: one function supplies the conversation, the other a
// request function that computes each page from the guid, with no state kept between requests. The
// two sides are told apart by the signed-in user's IM name, which is read when a request arrives,
// so conversation() has to run before the first page is asked for.
constexpr const char* kPeer = "10003_1001";
constexpr std::int64_t kFirstGuid = 7000;
constexpr std::int64_t kFirstTime = 1'700'000'000;

const char* const kTexts[] = {
    "早上好，今天的例会改到十点",
    "收到",
    "方案第二版我放到云盘了，麻烦看一下第三页的预算表，有问题随时找我",
    "好的，中午前给你回复",
    "明白，我来安排会议室",
    "客户那边确认了周五下午过来参观",
};

}  // namespace

std::shared_ptr<JTSessionInfo> conversation()
{
    // Opened on its own, the screen has nobody signed in to tell the sides apart.
    if (chatbubble::myUserID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    }
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = kPeer;
    s->buddyID = kPeer;
    s->contacterID = "10003";
    s->sessionName = "王强";
    s->sessionType = 0;
    return s;
}

HistoryPager::Request pages(int count)
{
    return [count](std::shared_ptr<HistoryMessageRequestModel> request,
               JTIM_SDK_Manager::MessagesBlock success, JTIM_SDK_Manager::ErrorBlock) {
        // Exclusive upper bound. With count 45 and no begin it is 7045, so the first page holds
        // 7044 down to 7025; begin 7025 gives 7024 to 7005, begin 7005 the last five, begin 7000
        // an empty page. A begin that does not start with a number leaves the bound at the newest
        // page.
        std::int64_t before = kFirstGuid + count;
        if (request && !request->begin.empty())
            std::from_chars(
                request->begin.data(), request->begin.data() + request->begin.size(), before);
        const std::string me = chatbubble::myIMUserName();
        std::vector<std::shared_ptr<MessageModel>> page;
        for (std::int64_t guid = before - 1;
             guid >= kFirstGuid && static_cast<int>(page.size()) < HistoryPager::kPageSize;
             --guid) {
            // Side, text and time follow from the guid alone, so paging cannot change a message:
            // 7044 is index 44, incoming, the third text, 3960 seconds after the first.
            const std::int64_t i = guid - kFirstGuid;
            auto m = MessageModel::create();
            const bool incoming = i % 2 == 0;
            m->from = incoming ? kPeer : me;
            m->to = incoming ? me : kPeer;
            m->guid = std::to_string(guid);
            m->msg = kTexts[i % std::size(kTexts)];
            m->timeStamp = kFirstTime + i * 90;
            page.push_back(std::move(m));
        }
        foundation::DispatchQueue::main()->async(
            [success, page = std::move(page)] { success(page); });
    };
}

}  // namespace historyfixture
