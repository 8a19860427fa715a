// The corp picker and the automatic entry. Service answers reach the picker through a weak
// pointer; the caller's callback is held by value, so it runs even when a presented picker is
// already gone (it is dismissed before the corp login answers).
#include "app/UI/corp/JTSelectCorpVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kReuseID = "SelectCompanyReuseIdentifier";
constexpr double kRowDesignHeight = 55;

}  // namespace

// Entering ---------------------------------------------------------------------------------

std::shared_ptr<JTCorpInfo> JTSelectCorpVC::automaticChoice(const CorpList& corps)
{
    // A sole entry wins without its mark being looked at. A null sole entry comes back as nullptr,
    // which reads the same as "the user must choose".
    if (corps.size() == 1)
        return corps.front();
    // List order breaks ties: with A unmarked and B and C both marked, B is returned. Null entries
    // are passed over.
    for (const auto& corp : corps) {
        if (corp && corp->isLastLogin())
            return corp;
    }
    return nullptr;
}

void JTSelectCorpVC::processWithCorpArray(const CorpList& corps, Callback callback)
{
    // A non-null choice ends here with no screen shown. An empty list has no choice either, so it
    // goes on to the picker below.
    if (auto corp = automaticChoice(corps)) {
        loginCorpWithCorpID(corp, std::move(callback));
        return;
    }
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // Without a key window or a root screen there is nothing to present over, so the call ends and
    // the callback never runs.
    if (!root)
        return;
    // The list is passed as a filled optional, even when empty, so this picker builds its dialog
    // directly and does not ask the service for corps.
    auto picker = std::make_shared<JTSelectCorpVC>(corps, std::move(callback));
    picker->show(root);
}

void JTSelectCorpVC::loginCorpWithCorpID(
    const std::shared_ptr<JTCorpInfo>& corp, Callback callback, Failed failed)
{
    // Both are preconditions, not handled cases: with NDEBUG defined the check vanishes and the
    // next line dereferences corp regardless.
    assert(corp && callback && "a corp login needs a corp and a callback");
    JTPlatformManager::loginCorpWithCorpID(corp->corpID, corp->corpName, std::move(callback),
        [failed = std::move(failed)](const JTError& error) {
            // An empty std::function tests false, so leaving out the last argument, as both
            // callers in this class do, selects the alert.
            if (failed)
                failed(error);
            else
                corprules::showErrorAlert(error.displayText());
        });
}

// The picker -------------------------------------------------------------------------------

JTSelectCorpVC::JTSelectCorpVC(std::optional<CorpList> corps, Callback callback)
    : corpArray_(std::move(corps))
    , callback_(std::move(callback))
{
}

void JTSelectCorpVC::show(const std::shared_ptr<ui::ViewController>& presenter)
{
    // shared_from_this needs the picker to be owned by a shared_ptr already, so create it with
    // make_shared, never on the stack.
    presenter->presentViewController(shared_from_this(), false);
}

double JTSelectCorpVC::tableDesignHeight(std::size_t count)
{
    // Counts other than 1 and 2 get three rows' height: 5 corps give 165 with the rest reached by
    // scrolling, and 0 also gives 165.
    if (count == 1)
        return kRowDesignHeight;
    if (count == 2)
        return 2 * kRowDesignHeight;
    return 3 * kRowDesignHeight;
}

void JTSelectCorpVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black().withAlpha(0.3));
    // What matters is whether a list was given, not whether it has entries: nullopt alone starts a
    // load.
    if (corpArray_)
        initView();
    else
        loadCorps();
}

void JTSelectCorpVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void JTSelectCorpVC::loadCorps()
{
    Alert::showLoadingView(view(), kLoadingText);
    std::weak_ptr<JTSelectCorpVC> weak
        = std::static_pointer_cast<JTSelectCorpVC>(shared_from_this());
    JTPlatformManager::getUserCorps(
        [weak](const CorpList& corps) {
            // The loading box goes before the weak pointer is checked, so it is removed even when
            // the picker no longer exists.
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            // Stored before initView, which takes the dialog height from the count and then
            // reloads the table from this list.
            self->corpArray_ = corps;
            if (!corps.empty()) {
                self->initView();
                return;
            }
            self->presentViewController(
                ui::NavigationController::create(std::make_shared<JTLoginVC>()), false);
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            if (weak.expired())
                return;
            // At launch this page is the whole app: never leave it dimmed without a way on.
            auto alert = std::make_shared<ui::AlertView>(error.displayText(), "",
                std::weak_ptr<ui::AlertViewDelegate> {}, kRetryTitle, std::vector<std::string> {});
            // The alert has a single button, so its index is ignored. A retry runs the whole load
            // again, loading box included, and a further failure brings up a new alert.
            alert->handler = [weak](long) {
                if (auto self = weak.lock())
                    self->loadCorps();
            };
            alert->show();
        });
}

void JTSelectCorpVC::initView()
{
    // The dialog is built once. A second call would otherwise stack another dialog on the page and
    // replace the members pointing at the first.
    if (dialogView_)
        return;
    const double h = tableDesignHeight(corpArray_ ? corpArray_->size() : 0);
    // Centres the table height in 612 design points and rounds down to a whole point. Two corps: h
    // is 110, (612 - 110) / 2 gives y = 251. One corp: 278.5 becomes 278.
    const double dialogY = std::floor((612 - h) / 2);
    dialogView_ = std::make_shared<ui::View>(
        ui::Rect { layout::scaled(52), layout::scaled(static_cast<float>(dialogY)),
            layout::scaled(270), layout::scaled(static_cast<float>(h + 55)) });
    dialogView_->setBackgroundColor(ui::Color::white());
    dialogView_->setCornerRadius(3);
    view()->addSubview(dialogView_);

    const double width = dialogView_->frame().size.width;
    titleLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 0, layout::scaled(10), width, layout::scaled(35) });
    titleLabel_->setText(kTitle);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::rgb(92, 154, 254));
    titleLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(18)));
    dialogView_->addSubview(titleLabel_);

    // The title block takes 10 + 35 + 10 = 55 design points, which is the 55 added to h in the
    // dialog's height. Change one and the table no longer ends at the dialog's bottom edge.
    divView_ = std::make_shared<ui::View>(
        ui::Rect { 0, titleLabel_->frame().maxY() + layout::scaled(10), width, 0.3 });
    divView_->setBackgroundColor(ui::Color::rgb(128, 128, 128));
    dialogView_->addSubview(divView_);

    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, divView_->frame().maxY(), width, layout::scaled(static_cast<float>(h)) });
    tableView_->setCornerRadius(3);
    tableView_->separatorInset = ui::EdgeInsets {};
    tableView_->setTableFooterView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, ui::Screen::size().width, layout::scaled(1) }));
    // The cast goes down to this class first because the table interfaces are separate bases, not
    // reachable from the controller pointer that shared_from_this returns.
    auto self = std::static_pointer_cast<JTSelectCorpVC>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    dialogView_->addSubview(tableView_);
    // Runs last, once the data source and delegate are set, so the reload can ask them for rows
    // and heights.
    tableView_->reloadData();
}

long JTSelectCorpVC::numberOfRowsInSection(ui::TableView&, long)
{
    return corpArray_ ? static_cast<long>(corpArray_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> JTSelectCorpVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    // Few rows: every row is a fresh cell.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReuseID);
    // No bounds check here: the path must come from a table that was told the count by
    // numberOfRowsInSection. A null entry still gets a row, with empty text.
    const auto& corp = (*corpArray_)[static_cast<std::size_t>(path.row)];
    cell->textLabel().setText(corp ? corp->corpName : "");
    cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(15)));
    cell->textLabel().setTextColor(ui::Color::rgb(102, 102, 102));
    return cell;
}

std::optional<double> JTSelectCorpVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    // Same constant as in tableDesignHeight, so one, two or three rows fill the table exactly.
    return layout::scaled(kRowDesignHeight);
}

void JTSelectCorpVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (!corpArray_ || path.row < 0 || static_cast<std::size_t>(path.row) >= corpArray_->size())
        return;
    // The callback is copied, not moved: the page may stay on screen, and a later tap needs it
    // again.
    loginCorpWithCorpID((*corpArray_)[static_cast<std::size_t>(path.row)], callback_);
    // As the root of the window (launch without a corp) there is nothing to dismiss: the page
    // stays for another choice until the shell replaces it.
    if (presentingViewController())
        dismissViewController(true);
}
