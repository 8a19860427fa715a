// A person's moments. Heights are kept per record and measured only for records not seen
// before when the list changes; a like redraws only the row that still shows the very record
// it was sent for. Listener blocks and taps hold the screen weakly; the detail screen's
// reports reach it through blocks that hold it weakly too.
#include "app/UI/workCircle/personWorkCricleViewController.h"

#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/common/Alert.h"
#include "app/common/PhotoBrowserViewController.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/NetworkState.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace {

constexpr const char* kPersonHeaderIdentifier = "Header";

// Scale of the top bar and back button against a 320-point wide screen: at 375 points the unit is
// 1.171875, so a bar of 48 units is 56.25 points high.
double personScreenUnit()
{
    return ui::Screen::bounds().width() / 320;
}

}  // namespace

std::shared_ptr<personWorkCricleViewController> personWorkCricleViewController::create(
    const std::string& blogger, std::shared_ptr<EmployeeModel> userInfo)
{
    // Without a user id there is nobody whose moments could be loaded, so callers must be ready
    // for a null result.
    if (blogger.empty())
        return nullptr;
    return std::make_shared<personWorkCricleViewController>(blogger, std::move(userInfo));
}

// A missing person record is replaced by an empty one, so the rest of the screen reads userInfo_
// without null checks.
personWorkCricleViewController::personWorkCricleViewController(
    std::string blogger, std::shared_ptr<EmployeeModel> userInfo)
    : userInfo_(userInfo ? std::move(userInfo) : std::make_shared<EmployeeModel>())
    , model_(WorkCirclePersonModel::create(std::move(blogger)))
{
    hidesBottomBarWhenPushed = true;
}

std::weak_ptr<personWorkCricleViewController> personWorkCricleViewController::weakSelf()
{
    // Works only once a shared_ptr owns the screen, which is why listeners and actions are set up
    // in viewDidLoad() and not in the constructor.
    return std::static_pointer_cast<personWorkCricleViewController>(shared_from_this());
}

// Life cycle ---------------------------------------------------------------------------------

void personWorkCricleViewController::viewDidLoad()
{
    setTitle(userInfo_->name);
    view()->setBackgroundColor(ui::Color::white());
    auto weak = weakSelf();
    // The screen owns the model and the model is given these blocks; a strong capture would close
    // a cycle and keep both alive. The blocks use the table, header and footer without null
    // checks, so those must exist before the model reports anything.
    WorkCirclePersonModel::Listener listener;
    listener.listChanged = [weak] {
        if (auto self = weak.lock())
            self->listChanged();
    };
    listener.momentChanged = [weak](const std::shared_ptr<EcircleMoment>& moment) {
        if (auto self = weak.lock())
            self->momentChanged(moment);
    };
    listener.stopIndicator = [weak](WorkCirclePersonModel::Indicator indicator) {
        auto self = weak.lock();
        if (!self)
            return;
        if (indicator == WorkCirclePersonModel::Indicator::Refresh)
            self->header_->endRefreshing();
        else
            self->footer_->stopAnimating();
    };
    listener.showMessage = [weak](const std::string& text) {
        if (auto self = weak.lock())
            Alert::showPopInfoWithTimeout(self->view(), text);
    };
    // The alert does not depend on the screen and is shown even if the screen has gone meanwhile;
    // the report to the owner is made only while it is alive.
    listener.momentDeleted = [weak](const std::string& momentId) {
        auto alert = std::make_shared<ui::AlertView>("提示", "该动态已被发布者删除",
            std::weak_ptr<ui::AlertViewDelegate> {}, "知道了", std::vector<std::string> {});
        alert->show();
        if (auto self = weak.lock(); self && self->onMomentDeleted)
            self->onMomentDeleted(momentId);
    };
    model_->setListener(std::move(listener));

    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color { 0.972549, 0.972549, 0.972549, 1 });
    table_->setDataSource(weak);
    table_->setDelegate(weak);
    table_->sectionHeaderHeight = 0.01;
    table_->sectionFooterHeight = 0.01;
    view()->addSubview(table_);
    header_ = ui::RefreshHeader::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->pullToRefresh();
    });
    footer_ = ui::InfiniteScrollFooter::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->loadMore();
    });

    const double u = personScreenUnit();
    topBar_ = std::make_shared<ui::View>(ui::Rect { 0, 0, view()->bounds().width(), 48 * u });
    topBar_->setBackgroundColor(workcircle::skinColor("bgcor6"));
    // Starts invisible; scrollViewDidScroll() fades it in as the header picture moves away.
    topBar_->setAlpha(0);
    view()->addSubview(topBar_);
    back_ = ui::Button::create();
    back_->setFrame({ 5 * u, 24 * u, 16 * u, 18 * u });
    back_->setBackgroundImage(workcircle::skinImage("nav_bar_back"));
    back_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->back();
        },
        ui::ControlEvent::TouchUpInside);
    // Added to the view rather than to the bar, and after it: the button stays above the bar and
    // does not fade with the bar's alpha.
    view()->addSubview(back_);

    // Comes last, because its outcome is reported through the listener, whose blocks need the
    // views made above.
    model_->loadFirstPage();
}

void personWorkCricleViewController::viewDidLayoutSubviews()
{
    // The frame is set only when it differs, so repeated layout passes do not touch the table for
    // nothing.
    if (table_ && table_->frame() != view()->bounds())
        table_->setFrame(view()->bounds());
    if (topBar_)
        topBar_->setFrame({ 0, 0, view()->bounds().width(), 48 * personScreenUnit() });
}

void personWorkCricleViewController::viewWillAppear(bool animated)
{
    // Kept for viewWillDisappear(), when navigationController() may no longer give the controller
    // whose bar was hidden here.
    shownIn_ = navigationController();
    if (auto nav = shownIn_.lock())
        nav->setNavigationBarHidden(true, animated);
    // Every row is drawn anew from its record (a like or count changed on the detail screen).
    if (table_)
        table_->reloadData();
}

void personWorkCricleViewController::viewWillDisappear(bool animated)
{
    // A pop has taken the screen off the stack already: the bar goes back on the controller
    // it was hidden on.
    if (auto nav = shownIn_.lock())
        nav->setNavigationBarHidden(false, animated);
}

// The list ---------------------------------------------------------------------------------

double personWorkCricleViewController::storedHeight(const EcircleMoment& row) const
{
    // Records are found by address, not by content, so another object with the same moment id has
    // no height here. An unknown record gives 0, which makes its row collapse; listChanged() must
    // therefore run before the table asks about new rows.
    auto it = heights_.find(&row);
    return it == heights_.end() ? 0 : it->second;
}

// Rebuilds the height map from the current rows: known records keep their height, including one
// changed by unfolding, and others are measured. With rows A and B known and C new, only C is
// measured. Building a fresh map also drops removed records; the keys are plain pointers that own
// nothing, and a later record at a freed address would otherwise inherit a wrong height.
void personWorkCricleViewController::listChanged()
{
    std::unordered_map<const EcircleMoment*, double> kept;
    for (const auto& row : model_->rows()) {
        auto it = heights_.find(row.get());
        kept[row.get()] = it != heights_.end() ? it->second : PersonCricleCell::rowHeight(*row);
    }
    heights_ = std::move(kept);
    // True when the list holds no moments but does hold a row of text other than the end marker.
    // The table then turns white behind that text; in the other cases it has the light grey of a
    // filled list.
    const bool placeholder = model_->moments().empty() && !model_->rows().empty()
        && model_->rows().front()->content != WorkCirclePersonModel::kEndMarkerText;
    table_->setBackgroundColor(
        placeholder ? ui::Color::white() : ui::Color { 0.972549, 0.972549, 0.972549, 1 });
    // Must follow the new height map, since the reload makes the table ask for the heights again.
    table_->reloadData();
}

void personWorkCricleViewController::momentChanged(const std::shared_ptr<EcircleMoment>& moment)
{
    // Only cells on screen need work, as the others read their record when they are drawn.
    // Comparing the pointers skips a cell that has been reused for another moment since the
    // request went out.
    for (const auto& cell : table_->visibleCells()) {
        auto row = std::dynamic_pointer_cast<PersonCricleCell>(cell);
        if (row && row->cricleMoment == moment)
            row->refreshBar();
    }
}

long personWorkCricleViewController::numberOfRowsInSection(ui::TableView&, long)
{
    // Row 0 is the header, so record i sits in table row i + 1: three records make four rows.
    return static_cast<long>(model_->rows().size()) + 1;
}

std::optional<double> personWorkCricleViewController::heightForRow(
    ui::TableView&, ui::IndexPath path)
{
    if (path.row == 0)
        return kHeaderHeight;
    const auto index = static_cast<std::size_t>(path.row - 1);
    // A path beyond the current list gets no height rather than reading past the end.
    if (index >= model_->rows().size())
        return 0.0;
    // The first record's row is 10 points higher than its stored height (120 becomes 130). The
    // extra is added here and not stored, because another record may become the first one.
    return storedHeight(*model_->rows()[index]) + (path.row == 1 ? 10 : 0);
}

std::shared_ptr<ui::TableViewCell> personWorkCricleViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    if (path.row == 0)
        return headerCell(table);
    auto cell = std::dynamic_pointer_cast<PersonCricleCell>(
        table.dequeueReusableCell(PersonCricleCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<PersonCricleCell>();
    cell->delegate = weakSelf();
    const auto& rows = model_->rows();
    const auto index = static_cast<std::size_t>(path.row - 1);
    // Same guard as in heightForRow(): a stale path gets a cell without a record instead of an
    // access past the end.
    if (index >= rows.size())
        return cell;
    // heightForRow() returns a value on every path, so the dereference holds. Frame and record are
    // set before drawView(), which draws from what the cell has been given.
    cell->setFrame({ 0, 0, table.bounds().width(), *heightForRow(table, path) });
    cell->cricleMoment = rows[index];
    // The flags depend on the position in the list, so they are set anew at each use; a lone
    // record is both first and last.
    cell->isFirstMoment = index == 0;
    cell->isLastMoment = index + 1 == rows.size();
    cell->timeLabelIsHidden = !model_->showsDayText(index);
    // This is the table row, with the header counted: record 0 has index 1.
    cell->cellIndex = static_cast<int>(path.row);
    cell->drawView();
    return cell;
}

std::shared_ptr<ui::TableViewCell> personWorkCricleViewController::headerCell(ui::TableView& table)
{
    auto cell = table.dequeueReusableCell(kPersonHeaderIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(
            ui::TableViewCellStyle::Default, kPersonHeaderIdentifier);
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    }
    // A dequeued header still carries the views of its last use; without this they would pile up
    // under the new ones. The copy is needed because removal changes the list.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews()))
        v->removeFromSuperview();
    const double W = table.bounds().width();
    auto background = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, W, kHeaderHeight });
    background->setImage(workcircle::skinImage("bg"));
    background->setContentMode(ui::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    cell->contentView().addSubview(background);

    // Ring and picture share the centre (W / 2, 101.5). The ring is 75 points wide and the picture
    // 72, which leaves a translucent rim of 1.5 points; at W = 320 they start at x 122.5 and 124.
    // A corner radius of half the width makes each a circle.
    auto ring = std::make_shared<ui::View>(ui::Rect { W / 2 - 37.5, 101.5 - 37.5, 75, 75 });
    ring->setBackgroundColor(ui::Color { 1, 1, 1, 0.5 });
    ring->setCornerRadius(37.5);
    cell->contentView().addSubview(ring);

    auto weak = weakSelf();
    auto tapped = [weak](ui::Control&) {
        if (auto self = weak.lock())
            self->showUserDetail();
    };
    // The picture fills the disc; a clear button over it takes the taps.
    const ui::Rect disc { W / 2 - 36, 101.5 - 36, 72, 72 };
    auto picture = std::make_shared<ui::ImageView>(disc);
    picture->setCornerRadius(36);
    picture->setClipsToBounds(true);
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    auto placeholder = DefaultImage::makeDefaultAvatar(userInfo_->name);
    ui::ImageLoadOptions options;
    options.refreshCached = true;
    ui::setImageWithURL(*picture, userInfo_->avatarimgurl, placeholder, nullptr, options);
    cell->contentView().addSubview(picture);
    auto avatar = ui::Button::create();
    avatar->setFrame(disc);
    avatar->addAction(tapped, ui::ControlEvent::TouchUpInside);
    cell->contentView().addSubview(avatar);

    ui::TextLayoutOptions one;
    one.numberOfLines = 1;
    const ui::Size nameSize
        = ui::TextMeasurer::shared().measure(userInfo_->name, ui::Font::system(16), one);
    // A long name is cut down to leave 10 points on each side: at W = 320 a name measuring 400
    // gets 300 and starts at x 10.
    const double nameWidth = std::min(nameSize.width, W - 20);
    auto name = ui::Button::create();
    name->setFrame(
        { (W - nameWidth) / 2, avatar->frame().maxY() + 10, nameWidth, nameSize.height });
    name->setTitle(userInfo_->name);
    name->setTitleColor(ui::Color::white());
    name->titleLabel().setFont(ui::Font::system(16));
    name->addAction(tapped, ui::ControlEvent::TouchUpInside);
    cell->contentView().addSubview(name);

    // The organisation's line as high as its font needs, closer under the name so that it
    // stays inside the 194-point header.
    const double orgHeight = ui::TextMeasurer::shared().lineHeight(ui::Font::system(14));
    auto org = std::make_shared<ui::Label>(ui::Rect {
        0, std::min(name->frame().maxY() + 5, kHeaderHeight - orgHeight - 2), W, orgHeight });
    org->setText(userInfo_->orgName);
    org->setTextColor(ui::Color::white());
    org->setFont(ui::Font::system(14));
    org->setTextAlignment(ui::TextAlignment::Center);
    cell->contentView().addSubview(org);
    return cell;
}

void personWorkCricleViewController::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    table.deselectRow(path, false);
    const auto& rows = model_->rows();
    // Row 0 is the header and opens nothing. The row may equal the size, since records start at
    // row 1: with three records, rows 1 to 3 pass.
    if (path.row < 1 || static_cast<std::size_t>(path.row) > rows.size())
        return;
    const auto& moment = rows[static_cast<std::size_t>(path.row - 1)];
    // Rows that only carry a text, such as the end marker, have no detail screen.
    if (WorkCirclePersonModel::isTextRow(*moment))
        return;
    openDetail(moment);
}

void personWorkCricleViewController::scrollViewDidScroll(ui::ScrollView& scroll)
{
    // Reports from any other scroll view are ignored, as are those that arrive while the top bar
    // does not exist yet: the table is made and given its delegate before the bar.
    if (&scroll != table_.get() || !topBar_)
        return;
    const double y = scroll.contentOffset().y;
    // Invisible up to an offset of 80, then opaque over the next 50 points: 105 gives 0.5, and
    // from 130 on it stays at 1.
    topBar_->setAlpha(y <= 80 ? 0 : std::min(1.0, (y - 80) / 50));
}

// Actions ----------------------------------------------------------------------------------

void personWorkCricleViewController::back()
{
    if (auto nav = navigationController())
        (void)nav->popViewController(true);
}

void personWorkCricleViewController::showUserDetail()
{
    // Checked first, so without a network the user gets a message and no page is pushed.
    if (!NSUtil::networkExist()) {
        Alert::showPopInfoWithTimeout(view(), kNoNetworkText);
        return;
    }
    auto nav = navigationController();
    if (!nav)
        return;
    // Stays null when the database cannot be opened or does not know this user id; both cases lead
    // to the empty page below.
    std::shared_ptr<JTContacter> contact;
    if (auto contacts = JTContactsDatabase::create())
        contact = contacts->getLocalContacterWithContactID(blogger());
    // Someone not in the store still gets a page, with empty fields.
    auto model = PXContactUIModel::modelWithJTContacter(contact ? *contact : JTContacter {});
    nav->pushViewController(std::make_shared<PXContactDetailVC>(model, true, false), true);
}

void personWorkCricleViewController::openDetail(const std::shared_ptr<EcircleMoment>& moment)
{
    auto weak = weakSelf();
    WorkCircleDetailOpening opening;
    opening.moment = moment;
    // The detail screen reports a deletion here, and momentDeleted() then updates this list and
    // tells the owner.
    opening.changes.momentDeleted = [weak](const std::string& momentId) {
        if (auto self = weak.lock())
            self->momentDeleted(momentId);
    };
    auto detail = WorkCircleOpeners::detailFor(opening);
    auto nav = navigationController();
    // Both may be null: then nothing is pushed and the list stays as it is.
    if (detail && nav)
        nav->pushViewController(detail, true);
}

void personWorkCricleViewController::momentDeleted(const std::string& momentId)
{
    // The list is changed first, and the owner is told only if removeMoment() returns true, so an
    // id it did not remove is not passed on.
    if (model_->removeMoment(momentId) && onMomentDeleted)
        onMomentDeleted(momentId);
}

// Switches a long text between folded and full and corrects the stored height by the difference,
// without measuring the row again. The scroll position is settled before the row is reloaded.
void personWorkCricleViewController::personCellToggleExpanded(
    const std::shared_ptr<EcircleMoment>& moment, int row)
{
    if (!moment)
        return;
    // Must come first: isShowAll is read below as the new state, and it decides the sign of the
    // height change and whether to scroll.
    model_->toggleExpanded(moment);
    const PersonCricleCell::FoldSizes sizes = PersonCricleCell::foldSizes(moment->content);
    const double d = sizes.full - sizes.folded;
    auto it = heights_.find(moment.get());
    // With a folded text of 60 points and a full one of 200, d is 140: a row of 220 grows to 360
    // on unfolding and returns to 220 on folding.
    if (it != heights_.end())
        it->second += moment->isShowAll ? d : -d;
    const auto& rows = model_->rows();
    auto at = std::find(rows.begin(), rows.end(), moment);
    // The record may have left the list; then there is no row to scroll to or reload.
    if (at == rows.end())
        return;
    const long shown = static_cast<long>(at - rows.begin()) + 1;
    (void)row;  // the record decides the row: the list may have moved since the cell drew
    if (!moment->isShowAll) {
        // Folding a long text: bring its row back to the top when its start left the screen.
        const ui::Rect r = table_->rectForRow({ 0, shown });
        // The first record's row lies directly under the header, so the header's height is its
        // top. The other rows are moved only if their top lies above the visible part, and the
        // lower edge of the row before serves as that top.
        if (shown == 1)
            table_->setContentOffset({ 0, kHeaderHeight });
        else if (r.y() < table_->contentOffset().y)
            table_->setContentOffset({ 0, table_->rectForRow({ 0, shown - 1 }).maxY() });
    }
    // One row is enough: the heights of the other records have not changed.
    table_->reloadRows({ { 0, shown } }, ui::TableViewRowAnimation::Fade);
}

void personWorkCricleViewController::personCellLike(
    const std::shared_ptr<EcircleMoment>& moment, bool like)
{
    // Nothing is redrawn here; the row follows when the model reports the record through
    // momentChanged().
    model_->like(moment, like);
}

void personWorkCricleViewController::personCellOpenDetail(
    const std::shared_ptr<EcircleMoment>& moment)
{
    // A cell can also hold a text row or no record at all, and neither has a detail screen.
    if (moment && !WorkCirclePersonModel::isTextRow(*moment))
        openDetail(moment);
}

void personWorkCricleViewController::personCellShowPictures(
    const std::shared_ptr<EcircleMoment>& moment, std::size_t index,
    const std::vector<ui::Rect>& rects, const std::vector<std::shared_ptr<ui::Image>>& shown)
{
    if (!moment || moment->pictures().empty())
        return;
    auto browser = std::make_shared<PhotoBrowserViewController>();
    browser->saveButtonShow = true;
    browser->urlArray = std::make_shared<std::vector<std::string>>();
    // One address per picture, in the record's order, so that the tapped index selects the same
    // picture in the browser's list.
    for (const auto& picture : moment->pictures())
        browser->urlArray->push_back(picture.real_link);
    browser->selectedPhNum = static_cast<long>(index);
    browser->pageType = 2;
    // The places and images of the pictures in the cell go along with the addresses; the browser
    // is presented without the usual animation.
    browser->btnRectArray = rects;
    browser->ImageCachArray = shown;
    presentViewController(browser, false);
}

void personWorkCricleViewController::personCellOpenLink(const std::string& url)
{
    // The link must come back from openableAddress() unchanged. No result compares unequal to a
    // string, so a link that is refused or would be rewritten is not opened.
    if (workcircle::openableAddress(url) == url)
        ui::Application::shared().openURL(url);
}
