// The chat app's own SDK as the sharing code sees it: registering this app's id and asking
// whether the chat app is installed. It is not installed on this machine unless a test says
// so. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

class WeChatSdk {
public:
    [[nodiscard]] static std::shared_ptr<WeChatSdk> shared();
    static void resetShared();

    WeChatSdk() = default;
    WeChatSdk(const WeChatSdk&) = delete;
    WeChatSdk& operator=(const WeChatSdk&) = delete;

    // Registers this app's id (the scheme the chat app calls back with). False for an empty id.
    bool registerApp(std::string appId);
    [[nodiscard]] std::string appId() const;

    [[nodiscard]] bool isWXAppInstalled() const;
    // The SDK's API version text, as the chat app's SDK reports it ("1.8.7.1" unless a test
    // sets another).
    [[nodiscard]] std::string apiVersion() const;
    void setApiVersion(std::string version);
    void setWXAppInstalled(bool installed);

    // A call back from the chat app: true (and recorded) when the URL's scheme is the
    // registered app id.
    bool handleOpenURL(const std::string& url);
    [[nodiscard]] std::vector<std::string> handledURLs() const;

private:
    mutable std::mutex mutex_;
    std::string appId_;
    bool installed_ = false;
    std::string apiVersion_ = "1.8.7.1";
    std::vector<std::string> handled_;
};

}  // namespace device
