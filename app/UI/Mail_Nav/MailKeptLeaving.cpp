// The question before a sign-out or an account's removal leaves kept mail behind. The engine
// does the storing and the counting; this file only shows the loading box and asks.
#include "app/UI/Mail_Nav/MailKeptLeaving.h"

#include "app/common/Alert.h"

#include "platform/ui/AlertView.h"

#include <utility>

namespace mailwrites {

std::string keptLeftQuestion(Leaving what, const JTMailCore2Manager::KeptLeft& left)
{
    std::string counts;
    if (left.drafts > 0)
        counts = std::to_string(left.drafts) + "封草稿";
    if (left.sentCopies > 0)
        counts += (counts.empty() ? "" : "和") + std::to_string(left.sentCopies)
            + "封已发送邮件的副本";
    return "有" + counts + "未能存入服务器，" + leaveButton(what) + "后将被删除。";
}

const char* leaveButton(Leaving what)
{
    return what == Leaving::SignOut ? "注销登录" : "删除账号";
}

void askBeforeLeaving(Leaving what, const JTMailCore2Manager::KeptLeft& left,
    std::vector<std::string> userNames, std::function<void()> leave)
{
    auto alert = std::make_shared<ui::AlertView>("", keptLeftQuestion(what, left),
        std::weak_ptr<ui::AlertViewDelegate> {}, kStay,
        std::vector<std::string> { leaveButton(what) });
    alert->handler = [userNames = std::move(userNames), leave = std::move(leave)](long index) {
        if (index != 1)
            return;
        if (auto engine = JTMailCore2Manager::shareDefaultInstance())
            engine->discardAllKept(userNames);
        leave();
    };
    alert->show();
}

void leaveKeptMail(Leaving what, std::vector<std::string> userNames,
    const std::shared_ptr<ui::View>& over, std::function<void()> leave)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine || engine->keptLeft(userNames).empty()) {
        leave();
        return;
    }
    Alert::showLoadingView(over, kStoringKept);
    std::weak_ptr<ui::View> weakOver = over;
    engine->storeKeptAgain(userNames,
        [what, userNames, weakOver, leave = std::move(leave)](JTMailCore2Manager::KeptLeft left) {
            Alert::dismissLoadingView();
            // The screen went meanwhile (signed out by other means): nothing is left to ask.
            if (!weakOver.lock())
                return;
            if (left.empty()) {
                leave();
                return;
            }
            askBeforeLeaving(what, left, userNames, leave);
        });
}

}  // namespace mailwrites
