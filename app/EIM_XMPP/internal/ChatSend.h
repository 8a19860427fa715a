// The parts of the message facade's send pipeline that its text and media files share: one
// send's own state (record, callbacks, address, retry), the stamp, the common checks, the blind
// copies and the hand-over to the hub. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "platform/foundation/HttpClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MessageModel;

namespace im::internal {

// One send, from the facade call to its hand-over, failure or give-up.
struct SendJob {
    const char* operation = "";
    XMPPManager::MessageKind kind = XMPPManager::MessageKind::Text;
    bool isAt = false;
    std::shared_ptr<MessageModel> model;
    NRIMChatManager::NRIMMessageProgressBlock progress;
    NRIMChatManager::NRIMMessageStateBlock state;
    std::string newjid;
    std::vector<std::string> bcc;
    std::string atNames;
    // The hub's registration while the send is not handed over (0: none).
    std::uint64_t pendingId = 0;
    int firings = 0;
    // Media: what is uploaded, and the upload's state.
    std::string uploadPath;
    std::string uploadCode;
    std::string uploadName;
    std::string uploadMime;
    bool skipZeroProgress = false;
    bool uploaded = false;
    std::optional<foundation::HttpRequestID> request;
};
using Job = std::shared_ptr<SendJob>;

// A job for a send with both callbacks; nothing (logged) when one is missing. A missing record
// reports 4. With `stamp` the record gets its id, times and sendState, and progress gets 0.
[[nodiscard]] Job beginSend(const char* operation, XMPPManager::MessageKind kind,
    std::shared_ptr<MessageModel> model, NRIMChatManager::NRIMMessageProgressBlock progress,
    NRIMChatManager::NRIMMessageStateBlock state);
// Reports NO with `code` to the send's own callback.
void fail(const SendJob& job, std::int32_t code);
// 0, or the first failing of: chatType not allowed 83, fileType not the kind's 84.
[[nodiscard]] std::int32_t kindCheck(
    const MessageModel& model, bool groupAllowed, bool chatAllowed, std::int64_t fileType);
[[nodiscard]] bool isReachable();
// Builds the address and, for a chat, the blind copies (48 reported by the check itself, then
// false). With copies the stanza goes to the bare domain and the list ends with `to`.
[[nodiscard]] bool prepareAddress(SendJob& job);
// Hands the record to the hub's primitive; false when the stream is not authenticated.
[[nodiscard]] bool handOver(SendJob& job);
// Whether the retry's current firing lies past the 300-second limit.
[[nodiscard]] bool isPastRetryLimit(const SendJob& job);
// Registers the send with the hub (a logout ends it with 6) and keeps the registration.
void registerPending(const Job& job);
// Forgets the registration (handed over, failed or given up).
void unregisterPending(SendJob& job);
// Whether the hub still holds this send (false once a logout ended it).
[[nodiscard]] bool isStillPending(const SendJob& job);
// Runs `fire` after the retry period.
void scheduleRetry(const Job& job, std::function<void(const Job&)> fire);

}  // namespace im::internal
