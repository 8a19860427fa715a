/*
 * Records text messages instead of sending them and answers each compose() call on the main queue
 * with a result set beforehand. A switch decides whether a message is accepted; the switch, the
 * result and the list share one mutex. After resetShared() the next shared() call makes a fresh
 * composer with the default settings and no messages.
 */
#include "platform/device/SmsComposer.h"

#include "platform/foundation/DispatchQueue.h"

#include <cassert>
#include <utility>

namespace device {
namespace {

std::mutex smsComposerMutex;
std::shared_ptr<SmsComposer> sharedComposer;

}  // namespace

std::shared_ptr<SmsComposer> SmsComposer::shared()
{
    std::lock_guard lock(smsComposerMutex);
    if (!sharedComposer)
        sharedComposer = std::make_shared<SmsComposer>();
    return sharedComposer;
}

void SmsComposer::resetShared()
{
    std::lock_guard lock(smsComposerMutex);
    sharedComposer.reset();
}

bool SmsComposer::canSendText() const
{
    std::lock_guard lock(mutex_);
    return canSend_;
}

void SmsComposer::setCanSendText(bool can)
{
    std::lock_guard lock(mutex_);
    canSend_ = can;
}

void SmsComposer::setResult(MessageComposeResult result)
{
    std::lock_guard lock(mutex_);
    result_ = result;
}

void SmsComposer::compose(
    std::vector<std::string> recipients, std::string body, Completion completion)
{
    compose(std::move(recipients), std::move(body), {}, std::move(completion));
}

void SmsComposer::compose(
    std::vector<std::string> recipients, std::string body, std::string title, Completion completion)
{
    assert(completion && "compose needs a completion");
    // Failed stands unless the message is accepted below. A chosen Cancelled result still leaves
    // the message in composed_.
    MessageComposeResult result = MessageComposeResult::Failed;
    {
        // The inner scope frees mutex_ before the answer is queued, so the completion may call
        // compose() again.
        std::lock_guard lock(mutex_);
        if (canSend_) {
            composed_.push_back({ std::move(recipients), std::move(body), std::move(title) });
            result = result_;
        }
    }
    foundation::DispatchQueue::main()->async(
        [completion = std::move(completion), result] { completion(result); });
}

std::vector<ComposedMessage> SmsComposer::composedMessages() const
{
    std::lock_guard lock(mutex_);
    return composed_;
}

}  // namespace device
