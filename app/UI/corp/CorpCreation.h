// Creating a corp and entering it, shared by the create page, the inviter page it opens and
// the join page. The corp the server made is remembered: after a refused corp login the next
// attempt retries only the login, so one visit never makes two corps. Success posts
// ZIDChangeCorpSuccessNtf and leaves the rebuilding to the shell. Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/View.h"

#include <memory>
#include <string>

class CorpCreation {
public:
    static constexpr const char* kLoadingText = "正在创建团队...";
    static constexpr const char* kCreateFailedText = "创建团队失败";

    CorpCreation() = default;
    ~CorpCreation();
    CorpCreation(const CorpCreation&) = delete;
    CorpCreation& operator=(const CorpCreation&) = delete;

    // Creates `name` with the inviter's number (`inviteCode`, empty for none; the caller has
    // checked it), then enters it; with a corp already made, enters that one. The loading box
    // covers `over` until the answer; failures show their alert. Ignored while one runs.
    void createAndEnter(const std::string& name, const std::string& inviteCode,
        const std::shared_ptr<ui::View>& over);

    [[nodiscard]] std::shared_ptr<JTCorpInfo> createdCorp() const { return created_; }
    [[nodiscard]] bool isRunning() const { return running_; }

private:
    void enter(const std::shared_ptr<JTCorpInfo>& corp);

    std::shared_ptr<JTCorpInfo> created_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
