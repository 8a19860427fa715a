// The text-message composer. Nothing is sent from here: compose() records what the user would
// have seen and answers the result a test chose. Thread-safe; answers run on the main queue,
// where the screen that presented the composer dismisses it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

enum class MessageComposeResult { Cancelled, Sent, Failed };

struct ComposedMessage {
    std::vector<std::string> recipients;
    std::string body;
    std::string title;  // the composer's navigation title, "" when none was given
    friend bool operator==(const ComposedMessage&, const ComposedMessage&) = default;
};

class SmsComposer {
public:
    using Completion = std::function<void(MessageComposeResult)>;

    [[nodiscard]] static std::shared_ptr<SmsComposer> shared();
    static void resetShared();

    SmsComposer() = default;
    SmsComposer(const SmsComposer&) = delete;
    SmsComposer& operator=(const SmsComposer&) = delete;

    // Whether this device can send text messages (off by default: no modem here).
    [[nodiscard]] bool canSendText() const;
    void setCanSendText(bool can);
    // What the "user" does with the next messages (Sent by default).
    void setResult(MessageComposeResult result);

    // Shows a message with `recipients` (may be empty) and `body`. Without canSendText the
    // message is not recorded and the answer is Failed. `completion` runs once on main.
    void compose(std::vector<std::string> recipients, std::string body, Completion completion);
    // The same with the title the presenting screen puts on the composer.
    void compose(std::vector<std::string> recipients, std::string body, std::string title,
        Completion completion);

    [[nodiscard]] std::vector<ComposedMessage> composedMessages() const;

private:
    mutable std::mutex mutex_;
    bool canSend_ = false;
    MessageComposeResult result_ = MessageComposeResult::Sent;
    std::vector<ComposedMessage> composed_;
};

}  // namespace device
