// A draft or a Sent copy the server did not take is told to the user in an alert that stays
// until answered, over whichever screen is up: the composer is gone by then, and the account
// may be closed. A kept draft's alert offers to save it again ("重试") or to open it in the
// composer ("打开草稿"); a Sent copy's says it is kept and filed at the next connection (and
// its later tries are not told again). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace mailwrites {

inline constexpr const char* kDraftFailedTitle = "保存草稿失败";
inline constexpr const char* kDraftKeptMessage = "草稿未能存入服务器，已保留在本机的草稿箱中。";
inline constexpr const char* kDraftNotKeptMessage = "草稿未能存入服务器。";
inline constexpr const char* kLater = "稍后";
inline constexpr const char* kRetry = "重试";
inline constexpr const char* kOpenDraft = "打开草稿";
inline constexpr const char* kSentCopyFailedTitle = "邮件已发送，但未能存入已发送";
inline constexpr const char* kSentCopyKeptMessage = "副本已保留在本机，下次连接邮箱时再存入。";

// Starts telling; later calls change nothing.
void installFailureAlert();

// The alert's title for an append of a message with `flags`.
[[nodiscard]] const char* failureText(int flags);

// Opens the composer on the kept draft `keptID` of `userName` in the mail tab's navigation
// (chosen on the tab bar) once it is read; false when the draft is not kept (any more) or no
// mail navigation is shown.
bool openKeptDraft(const std::string& userName, std::int64_t keptID);

// Reads the kept draft and makes its composer's request off the main thread (a kept draft may
// be megabytes); `push` gets the composer on the main thread, unless the draft is no longer
// kept by then.
void loadKeptDraftComposer(const std::string& userName, std::int64_t keptID,
    std::function<void(std::shared_ptr<ui::ViewController>)> push);

}  // namespace mailwrites
