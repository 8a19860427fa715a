// The running conference screen: the host, the time since the screen came up, and the members
// with those in the call bright. It polls the online state every other second of its own
// clock and follows the conversation list's meetingPickUpNtf and meetingEndNtf. The host can
// call people in, hang up or redial a member by a long press, and end the conference. While it
// exists it holds the one-running-conference mark ("conferenceInTag"); only a pop or a
// dismissal ends that (not a picker presented over it). Main thread only.
#pragma once

#include "app/UI/workapps/JTTeleParticipantView.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTContacter;
class PXContactUIModel;

namespace foundation {
class Reachability;
}

// The conversation list's conference notices (posted with no object).
// teleconferenceStatus values.
inline constexpr const char* kConferenceInTag = "conferenceInTag";
inline constexpr const char* kConferenceOutTag = "conferenceOutTag";

class JTTeleConferenceVC : public RXBaseViewController, public ParticipantDelegate {
public:
    static constexpr long kTileTagBase = 9999;
    static constexpr long kHangUpAlertTag = 30000;
    static constexpr long kDialAlertTag = 29999;
    static constexpr long kEndAlertTag = 10000;
    static constexpr std::size_t kMaxSpareTiles = 5;
    // With more members than this besides the host, the host gets no add tile.
    static constexpr std::size_t kMaxMembersWithAdd = 7;

    // `presentor`: the host's contact, null to show the signed-in user as host.
    [[nodiscard]] static std::shared_ptr<JTTeleConferenceVC> create(bool isCaller, bool isMemberIn,
        std::shared_ptr<JTContacter> presentor, std::string conferenceID);
    ~JTTeleConferenceVC() override;
    [[nodiscard]] std::string className() const override { return "JTTeleConferenceVC"; }

    [[nodiscard]] bool isCaller() const { return isCaller_; }
    [[nodiscard]] bool isMemberIn() const { return isMemberIn_; }
    [[nodiscard]] const std::string& conferenceID() const { return conferenceID_; }
    [[nodiscard]] std::int64_t ticks() const { return ticks_; }
    [[nodiscard]] bool isTimerRunning() const { return timer_ != 0; }
    [[nodiscard]] const foundation::Array& conferenceMemberList() const { return members_; }
    [[nodiscard]] bool listHasAddTile() const { return hasAdd_; }
    [[nodiscard]] const std::vector<std::shared_ptr<PXContactUIModel>>& hasSelectPartMArray() const
    {
        return people_;
    }
    [[nodiscard]] int networkStatus() const { return networkStatus_; }

    // Views (null until made) ----
    [[nodiscard]] const std::shared_ptr<ui::View>& linkFailBanner() const { return banner_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& hostLabel() const { return hostLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& noticeLabel() const { return notice_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& participantsArea() const { return area_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& endButton() const { return endButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    [[nodiscard]] const std::vector<std::shared_ptr<JTTeleParticipantView>>& tiles() const
    {
        return tiles_;
    }
    [[nodiscard]] std::size_t spareTileCount() const { return spares_.size(); }

    // Actions, as the buttons and notices call them ----
    void meetingPickUp();
    void removeAllView();
    void teleConferenceWillEnd();
    void addNewMemberToConference();
    void endConference();
    // `reachable`: the watched host's new status (0 none, 1 mobile, 2 Wi-Fi).
    void updateWithReachability(int status);
    // An online-state answer, as a poll brings it.
    void onlineAnswer(const foundation::Value& answer);

    // Overrides of the base screen and ParticipantDelegate:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void longPressParticipant(long tag) override;

private:
    JTTeleConferenceVC() = default;

    void buildViews();
    void startTimer();
    void stopTimer();
    void updateSeconds();
    void getDataOnline();
    void makeTimeLabel();
    void updateConferenceParticipants();
    void placeArea();
    void alertAnswered(long tag, long index);
    void sendOne(const foundation::Value& member, bool hangUp);
    void observeNetwork();

    bool isCaller_ = false;
    bool isMemberIn_ = false;
    std::shared_ptr<JTContacter> presentor_;
    std::string conferenceID_;

    std::int64_t ticks_ = 0;
    foundation::TimerID timer_ = 0;
    foundation::Array members_;  // the answer's members without the host
    bool hasAdd_ = false;  // the list ends with the add marker
    std::string creatorNum_;
    std::string longPressPhone_;
    std::vector<std::shared_ptr<PXContactUIModel>> people_;
    int networkStatus_ = 2;
    std::shared_ptr<foundation::Reachability> reach_;
    std::vector<foundation::ObservationID> observations_;

    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::View> banner_;
    std::shared_ptr<ui::View> avatar_;
    std::shared_ptr<ui::Label> hostLabel_;
    std::shared_ptr<ui::Label> notice_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::View> area_;
    std::shared_ptr<ui::Button> endButton_;
    std::shared_ptr<ui::Button> addButton_;
    std::vector<std::shared_ptr<JTTeleParticipantView>> tiles_;
    std::vector<std::shared_ptr<JTTeleParticipantView>> spares_;
};
