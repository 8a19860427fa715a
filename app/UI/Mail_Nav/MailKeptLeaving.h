// Before the user leaves what the mail cache keeps for him and the server lacks: a sign-out he
// asked for, or a mail account he removes. The kept drafts and Sent copies are stored once more
// under the loading box "正在保存草稿..."; when some are still only on this machine, a question
// says how many and offers "取消" (nothing happens) or to go on, which forgets them before
// `leave` runs. With nothing kept, or all of it stored now, `leave` runs without a question.
// Main thread only.
#pragma once

#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace mailwrites {

enum class Leaving { SignOut, RemoveAccount };

inline constexpr const char* kStoringKept = "正在保存草稿...";
inline constexpr const char* kStay = "取消";

// The question for what is still kept, as "有2封草稿未能存入服务器，注销登录后将被删除。".
[[nodiscard]] std::string keptLeftQuestion(Leaving what, const JTMailCore2Manager::KeptLeft& left);
// The question's button that goes on: "注销登录" or "删除账号".
[[nodiscard]] const char* leaveButton(Leaving what);

// The question alone: "取消" does nothing; the other button forgets the kept messages of
// `userNames` (every account when empty) and runs `leave`.
void askBeforeLeaving(Leaving what, const JTMailCore2Manager::KeptLeft& left,
    std::vector<std::string> userNames, std::function<void()> leave);

// The loading box and the question over `over`, which must still live when the appends end
// (else nothing follows); `userNames` empty: every account of the signed-in user and corp.
// `leave` runs at once when the mail engine keeps nothing for them.
void leaveKeptMail(Leaving what, std::vector<std::string> userNames,
    const std::shared_ptr<ui::View>& over, std::function<void()> leave);

}  // namespace mailwrites
