// A plaintext XMPP server for one client on 127.0.0.1, driven by the test: it opens its stream
// with empty features (no STARTTLS, no SASL, so the client needs allowPlaintext and counts as
// connected at once), sends what the test gives it, records every byte the client sent, and
// notes when the client closed its stream and when its connection ended. How it answers the
// client's closing tag is the test's choice.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace xmpptest {

class RawPeer {
public:
    // What the peer does once the client's closing tag arrives.
    enum class OnClose {
        Answer,  // sends its own closing tag at once, then waits for the client's FIN
        Hold,  // sends its closing tag when the test calls answerClose()
        Silent,  // sends nothing and keeps the connection open
        HangUp,  // ends its side of the connection (FIN) without a closing tag
    };

    explicit RawPeer(OnClose onClose = OnClose::Answer);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Sends `bytes` to the client (after the stream header).
    void send(std::string bytes);
    // Sends the closing tag now (OnClose::Hold).
    void answerClose();

    // Everything the client sent so far.
    [[nodiscard]] std::string received() const;
    [[nodiscard]] bool sawClosingTag() const { return sawClosingTag_.load(); }
    // The client's side of the connection ended (FIN or reset).
    [[nodiscard]] bool sawConnectionEnd() const { return sawEnd_.load(); }
    // The client's connection ended before this peer had sent its closing tag.
    [[nodiscard]] bool endedBeforeAnswer() const { return endedBeforeAnswer_.load(); }

private:
    void run();
    void wake();

    OnClose onClose_;
    int listener_ = -1;
    int wake_[2] = { -1, -1 };
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    std::atomic<bool> sawClosingTag_ { false };
    std::atomic<bool> sawEnd_ { false };
    std::atomic<bool> endedBeforeAnswer_ { false };
    mutable std::mutex mutex_;  // guards received_, outgoing_, answerNow_
    std::string received_;
    std::string outgoing_;
    bool answerNow_ = false;
};

}  // namespace xmpptest
