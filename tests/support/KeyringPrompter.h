// The desktop's unlock prompt for the test keyring of tests/support/with-keyring.sh, played by
// the test: the GNOME keyring daemon there shows its prompts through the prompter named by
// GNOME_KEYRING_TEST_PROMPTER, and this object serves that name on the session bus for its life
// (gcr's prompter service, on a thread of its own). A prompt stays up until the test answers
// it, with the keyring's password as the user would type it or dismissed, so that a prompt
// answered late needs no sleep. Only for processes run through with-keyring.sh.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class KeyringPrompter {
public:
    KeyringPrompter();
    // Dismisses a prompt still up.
    ~KeyringPrompter();
    KeyringPrompter(const KeyringPrompter&) = delete;
    KeyringPrompter& operator=(const KeyringPrompter&) = delete;

    // False, with the reason in why(), when the prompter's name could not be served.
    [[nodiscard]] bool isServing() const { return serving_; }
    [[nodiscard]] const std::string& why() const { return why_; }

    // A barrier: waits until a password prompt is up and unanswered; false after 30 s, which
    // catches a hang.
    [[nodiscard]] bool waitForPrompt();
    [[nodiscard]] bool isPrompting();
    // Password prompts shown so far.
    [[nodiscard]] int promptsShown();
    // Answers the prompt that is up: ORBALT_TEST_KEYRING_PASSWORD typed, or the prompt dismissed.
    void typePassword();
    void dismiss();

    // The prompt object's side (gcr calls these on the prompter's thread).
    struct Pending;
    void shown(Pending* pending);
    void closed(Pending* pending);

private:
    void answer(bool typed);
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool serving_ = false;
    std::string why_;
    Pending* pending_ = nullptr;  // the password prompt up, unanswered
    int shownCount_ = 0;
    struct Loop;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace testsupport
