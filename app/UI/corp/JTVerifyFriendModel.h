// The join applications of the current corp, behind its system conversation: the applicants of
// the last load and an administrator's decision on each. Headless: the screen shows the loading
// box, toasts and rows; this keeps the list, asks the service layer and reports the outcome.
// Applicants live in memory only. Main thread only; completions run on the main queue.
#pragma once

#include "app/api/models/JTModels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JTSessionInfo;

class JTVerifyFriendModel : public std::enable_shared_from_this<JTVerifyFriendModel> {
public:
    // An application's state in verifyActionType.
    static constexpr std::int64_t kPending = 10;
    static constexpr std::int64_t kAgreed = 11;
    static constexpr std::int64_t kRefused = 12;
    // The server's user state of people waiting for approval (unrelated to kRefused).
    static constexpr const char* kApplicantState = "12";

    using Applicants = std::vector<std::shared_ptr<JTContacter>>;
    using Done = std::function<void(bool ok)>;

    [[nodiscard]] static std::shared_ptr<JTVerifyFriendModel> create();
    JTVerifyFriendModel(const JTVerifyFriendModel&) = delete;
    JTVerifyFriendModel& operator=(const JTVerifyFriendModel&) = delete;

    // Loads the current corp's applicants. done(true) once the list was replaced, every row
    // pending (an answer that is not a JSON list of objects gives an empty list); done(false)
    // on failure, the list kept. When a newer load started meanwhile, the older answer is
    // dropped and its `done` never runs.
    void load(Done done);
    // Approves or refuses `applicant`; on success his state becomes kAgreed or kRefused before
    // done(true). A failure changes nothing.
    void decide(const std::shared_ptr<JTContacter>& applicant, bool approve, Done done);

    [[nodiscard]] const Applicants& applicants() const { return applicants_; }
    // Shows these applicants until the next load (stand-in data for opening the screen alone).
    void setApplicants(Applicants applicants) { applicants_ = std::move(applicants); }
    [[nodiscard]] bool isLoading() const { return pendingLoad_ != 0; }

    // The answer's applicants in order, each pending; empty for anything but a JSON list.
    [[nodiscard]] static Applicants parseApplicants(const std::string& bytes);
    // "tel:<number>" with the number reduced to what a dialler takes; nullopt when nothing of
    // it is dialable.
    [[nodiscard]] static std::optional<std::string> dialURL(const JTContacter& applicant);
    // Clears the conversation's unread count and saves it; false when it could not be saved.
    static bool markRead(const std::shared_ptr<JTSessionInfo>& session);

private:
    JTVerifyFriendModel() = default;

    Applicants applicants_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t pendingLoad_ = 0;  // the generation still awaited, 0 when none
};
