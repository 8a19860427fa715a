/*
 * Drives the list of join applicants from its model: a load fills the model, and the table then
 * reads its rows straight from the model. Taps on a row's buttons come back through the cell
 * delegate methods. Approving and refusing share decide(), which reloads the table once the model
 * reports success. Completions hold the screen weakly, so a request still running does not keep a
 * closed screen alive.
 */
#include "app/UI/corp/JTVerifyFriendVC.h"

#include "app/account/JTProfile.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"

#include "platform/device/UrlOpener.h"
#include "platform/ui/Screen.h"

#include <utility>

// The session is kept only to be marked read and to be handed out by sessionInfo(). View setup
// waits for viewDidLoad(), because shared_from_this() cannot work inside a constructor.
JTVerifyFriendVC::JTVerifyFriendVC(std::shared_ptr<JTSessionInfo> session)
    : session_(std::move(session))
{
}

void JTVerifyFriendVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    const ui::Size screen = ui::Screen::size();
    // Height taken off the table: a 736 high screen gives a 674 high table, a 667 high one gives
    // 603.
    const double bars = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bars }, ui::TableViewStyle::Plain);
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<JTVerifyFriendVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
    // Comes last, so the table already exists whenever the completion runs.
    loadVerifyData();
}

void JTVerifyFriendVC::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    // Cleared whether or not the load succeeds: the user has seen the conversation.
    JTVerifyFriendModel::markRead(session_);
}

// Runs on opening and again for each received message. A failed load leaves the rows as they were.
void JTVerifyFriendVC::loadVerifyData()
{
    Alert::showLoadingView(view());
    std::weak_ptr<JTVerifyFriendVC> weak
        = std::static_pointer_cast<JTVerifyFriendVC>(shared_from_this());
    model_->load([weak](bool ok) {
        // Dismissed before the screen is looked up, so the indicator goes away even when the
        // screen has closed meanwhile.
        Alert::dismissLoadingView();
        auto self = weak.lock();
        // table_ is null until viewDidLoad() has made it.
        if (ok && self && self->table_)
            self->table_->reloadData();
    });
}

void JTVerifyFriendVC::receiveMessage()
{
    loadVerifyData();
}

void JTVerifyFriendVC::callPhoneAction(const std::shared_ptr<JTContacter>& applicant)
{
    if (!applicant)
        return;
    // An applicant without a dialable number yields no URL, and the tap then does nothing.
    if (auto url = JTVerifyFriendModel::dialURL(*applicant))
        device::UrlOpener::shared()->openURL(*url);
}

void JTVerifyFriendVC::consentAction(const std::shared_ptr<JTContacter>& applicant)
{
    decide(applicant, true);
}

void JTVerifyFriendVC::refuseAction(const std::shared_ptr<JTContacter>& applicant)
{
    decide(applicant, false);
}

// Common path of both decisions; `approve` picks the texts and is passed on to the model. The
// table is reloaded only on success, since a failed request leaves nothing new to show.
void JTVerifyFriendVC::decide(const std::shared_ptr<JTContacter>& applicant, bool approve)
{
    Alert::showLoadingView(view(), approve ? "同意申请..." : "拒绝申请...");
    std::weak_ptr<JTVerifyFriendVC> weak
        = std::static_pointer_cast<JTVerifyFriendVC>(shared_from_this());
    model_->decide(applicant, approve, [weak, approve](bool ok) {
        auto self = weak.lock();
        // With no screen left to show a result on, the loading indicator still has to be taken
        // down.
        if (!self) {
            Alert::dismissLoadingView();
            return;
        }
        Alert::showPopInfoWithTimeout(
            self->view(), ok ? (approve ? "已同意" : "已拒绝") : "请求失败");
        if (ok)
            self->table_->reloadData();
    });
}

long JTVerifyFriendVC::numberOfRowsInSection(ui::TableView&, long section)
{
    return section == 0 ? static_cast<long>(model_->applicants().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTVerifyFriendVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    const auto& applicants = model_->applicants();
    // A negative row turns into a huge unsigned value, so the single comparison below rejects it
    // as well as a row past the end; the cell then gets a null applicant.
    const auto row = static_cast<std::size_t>(path.row);
    auto applicant = row < applicants.size() ? applicants[row] : nullptr;
    // Rows are never reused: a reload rebuilds each in its current state.
    return std::make_shared<JTVerifyFriendCell>(applicant,
        std::static_pointer_cast<JTVerifyFriendVC>(shared_from_this()),
        JTProfile::shareInstance()->getCorpName().value_or(""));
}
