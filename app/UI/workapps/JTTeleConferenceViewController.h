// The call-in conference screen the conversation list puts up when a conference notice comes:
// the server will call back; once the user picked up, a clock and a red button to hang up.
// It polls the conference's detail (twice a poll) every other tick while the user is in. It
// never holds the one-running-conference mark. "缩小" dismisses it; isOpen() then answers
// false, and the conversation list holds it as none. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTContacter;

class JTTeleConferenceViewController : public RXBaseViewController {
public:
    static constexpr long kEndAlertTag = 10000;

    // As the conversation list makes it: not the host, not in until a pick-up.
    [[nodiscard]] static std::shared_ptr<JTTeleConferenceViewController> create(
        std::string conferenceID);
    ~JTTeleConferenceViewController() override;
    [[nodiscard]] std::string className() const override
    {
        return "JTTeleConferenceViewController";
    }

    // What the conversation list tells it ----
    void setIsMemberIn(bool memberIn) { isMemberIn_ = memberIn; }
    void setConferenceID(const std::string& conferenceID) { conferenceID_ = conferenceID; }
    // Ends the conference on the server; dismisses the screen when that succeeds.
    void endConference();
    // False once the screen was dismissed (or never shown).
    [[nodiscard]] bool isOpen() const { return isOpen_; }

    [[nodiscard]] bool isMemberIn() const { return isMemberIn_; }
    [[nodiscard]] const std::string& conferenceID() const { return conferenceID_; }
    [[nodiscard]] std::int64_t ticks() const { return ticks_; }
    [[nodiscard]] bool isTimerRunning() const { return timer_ != 0; }
    [[nodiscard]] const foundation::Array& conferenceMemberList() const { return members_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& noticeLabel() const { return notice_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& hostLabel() const { return hostLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& endButton() const { return endButton_; }

    // Actions ----
    void meetingPickUp();
    void teleConferenceWillEnd();
    // "缩小": closes the screen; the conference goes on without it.
    void leftBtnPressed() override;

    // Overrides of the base screen:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    JTTeleConferenceViewController() = default;

    void startTimer();
    void stopTimer();
    void updateSeconds();
    void getDataOnline();
    void refreshTeleConferenceVC();
    void close(bool animated);

    bool isMemberIn_ = false;
    std::string conferenceID_;
    bool isOpen_ = false;
    std::int64_t ticks_ = 0;
    foundation::TimerID timer_ = 0;
    foundation::Array members_;
    std::vector<foundation::ObservationID> observations_;

    std::shared_ptr<ui::Label> hostLabel_;
    std::shared_ptr<ui::Label> notice_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Button> endButton_;
};
