// The detail screen. Layout is in plain points inside the view (which starts under the bar):
// the list above the 47-point comment bar, the pad resting below the view. The keyboard and
// the pad raise the bar by moving its frame; when a reply opens the keyboard, the list moves so
// the answered row ends just above the raised bar. A comment that fails comes back into the
// bar with its reply target.
#include "app/UI/workCircle/DynamicDetailMainVC.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/changeCommentToMomentListDelegate.h"
#include "app/common/Alert.h"
#include "app/common/PhotoBrowserViewController.h"
#include "app/storage/NetworkState.h"
#include "platform/device/ShareSdk.h"
#include "platform/device/WeChatSdk.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/InfiniteScrollFooter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <regex>

std::shared_ptr<DynamicDetailMainVC> DynamicDetailMainVC::create(
    const WorkCircleDetailRequest& request)
{
    return std::make_shared<DynamicDetailMainVC>(request);
}

// A request without a moment gets an empty one, so the other methods use moment_ without a null
// check. The model is given CommentCell::heightFor and so can work out row heights without knowing
// the cells. Nothing here may call weakSelf(), as no shared pointer owns the object yet; the
// listeners are therefore set in viewDidLoad.
DynamicDetailMainVC::DynamicDetailMainVC(const WorkCircleDetailRequest& request)
    : moment_(request.moment ? request.moment : std::make_shared<EcircleMoment>())
    , notify_(request.notify)
    , delegate_(request.delegate)
    , commentEnter_(request.commentEnter)
{
    hidesBottomBarWhenPushed = true;
    edgesForExtendedLayout = ui::RectEdge::None;
    model_ = WorkCircleDetailModel::create(
        moment_, [](const EcircleMomentDelivery& c) { return CommentCell::heightFor(c); });
}

// The observers are registered under this raw pointer, so they must go with the object. The share
// cover hangs on the window, not on this screen's view, and would stay there after the screen is
// gone.
DynamicDetailMainVC::~DynamicDetailMainVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (shareBg_)
        shareBg_->removeFromSuperview();
}

// Works only once a shared pointer owns the object, which create() sees to; otherwise
// shared_from_this throws.
std::weak_ptr<DynamicDetailMainVC> DynamicDetailMainVC::weakSelf()
{
    return std::static_pointer_cast<DynamicDetailMainVC>(shared_from_this());
}

// Registers the factories through which other screens open this one. Both answer null for a
// missing moment, so the constructor's empty moment is not reached this way. The short form passes
// no notification, no delegate and no wish to comment; viewDidAppear still opens the keyboard for
// it when the moment has no comments.
void DynamicDetailMainVC::installOpener()
{
    auto& openers = WorkCircleOpeners::shared();
    openers.momentDetailFor
        = [](const WorkCircleDetailRequest& request) -> std::shared_ptr<ui::ViewController> {
        if (!request.moment)
            return nullptr;
        return create(request);
    };
    openers.momentDetail
        = [](const std::shared_ptr<EcircleMoment>& moment) -> std::shared_ptr<ui::ViewController> {
        if (!moment)
            return nullptr;
        return create(WorkCircleDetailRequest { moment, false, nullptr, nullptr });
    };
}

double DynamicDetailMainVC::viewHeight()
{
    return view()->bounds().height();
}

// Life cycle ---------------------------------------------------------------------------------

void DynamicDetailMainVC::viewDidLoad()
{
    setTitle(kTitle);
    view()->setBackgroundColor(ui::Color::white());
    isSelf_ = workcircle::isOwnedBy(moment_->owner_id, workcircle::currentUid());
    // The listener is in place before any load starts, but its callbacks use the table, bar and
    // refresh views, so loading has to wait until buildViews is done.
    listenToModel();
    buildViews();
    observeKeyboard();
    if (commentEnter_ && delegate_)
        delegate_->recoveryCommentBtnStatus();

    // Opened from a comment or reply notification: answer its comment.
    if (notify_ && notify_->notify_type >= 1 && notify_->notify_type <= 3 && notify_->comment) {
        // setReply writes to the bar's placeholder, so it needs the bar that buildViews made.
        setReply(notify_->comment);
        // Marks a reply whose row is not known yet, as the comments are still to be loaded.
        // keyboardWillShow then takes the first row, and a pull to refresh ends the reply.
        isReplytoComment_ = true;
    }
    header_->setCommentListClickStyle();

    const bool network = NSUtil::networkExist();
    const double H = ui::Screen::bounds().height();
    // The fixed parts add up to 363, so on a screen 667 points high a head of 304 or more counts
    // as tall. With commentEnter_ set and no comments, viewDidAppear is sure to ask for the
    // keyboard, and keyboardWillHide makes up for the load skipped here.
    if (header_->viewHeight() + 252 + 64 + 47 >= H && commentEnter_ && moment_->comment_num == 0) {
        // The keyboard is coming up over a tall head: the lists load once it goes.
        headerViewHigher_ = true;
        return;
    }
    if (network)
        Alert::showLoadingView(view(), "正在获取");
    model_->loadBoth();
}

// Builds the list, its head, the comment bar, the pad and the share button, and wires them to this
// screen. The closures hold the screen weakly because the screen owns these views; a strong
// capture would form a cycle and the destructor would not run. The sizes are first values, which
// viewDidLayoutSubviews corrects once the view has its final height.
void DynamicDetailMainVC::buildViews()
{
    const double W = ui::Screen::bounds().width();
    const double h = viewHeight();
    auto weak = weakSelf();

    table_ = std::make_shared<SwipeGesTableView>(ui::Rect { 0, 0, W, h - JTQuanToolBar::kHeight });
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::white());
    table_->setDataSource(weak);
    table_->setDelegate(weak);
    table_->setSwipeDelegate(weak);
    // A tap anywhere on the list closes the keyboard; the tapped row still gets its tap.
    auto listTap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->view()->endEditing(true);
    });
    listTap->setCancelsTouchesInView(false);
    table_->addGestureRecognizer(listTap);
    view()->addSubview(table_);

    header_ = DynamicVC::create(moment_);
    header_->delegte = weak;
    header_->commentBtn()->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->commentOnMoment();
        },
        ui::ControlEvent::TouchUpInside);
    header_->commentListBtn()->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->showList(List::Comments);
        },
        ui::ControlEvent::TouchUpInside);
    header_->preferListBtn()->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->showList(List::Likers);
        },
        ui::ControlEvent::TouchUpInside);
    // A tap on the head beside its buttons closes the keyboard.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->view()->endEditing(true);
    });
    tap->setCancelsTouchesInView(false);
    header_->addGestureRecognizer(tap);
    table_->setTableHeaderView(header_);

    // The pull reloads whichever list is showing at that moment, as shown_ is read when the
    // closure runs and not when it is made.
    refresh_ = ui::RefreshHeader::attach(table_, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->isReplytoComment_) {
            // A reply started by the notification ends with the pull.
            self->leaveReply();
            self->model_->reload(List::Comments);
            return;
        }
        self->model_->pullToRefresh(self->shown_);
    });
    footer_ = ui::InfiniteScrollFooter::attach(table_, [weak] {
        if (auto self = weak.lock())
            self->model_->loadMore(self->shown_);
    });

    bar_
        = JTQuanToolBar::create({ 0, h - JTQuanToolBar::kHeight, W, JTQuanToolBar::kHeight }, weak);
    // The bar is created at its place without placeBar, so its bottom edge is recorded by hand.
    // viewDidLayoutSubviews compares this value with the view's height to tell whether the bar has
    // to move.
    barBottom_ = h;
    view()->addSubview(bar_);
    // Starts with its top on the view's lower edge, out of sight; showEmotionPad slides it up by
    // its own height.
    pad_ = JTEmotionPad::create({ 0, h, W, kPadHeight }, weak);
    view()->addSubview(pad_);

    shareBtn_ = ui::Button::create();
    shareBtn_->setFrame({ 0, 0, 19, 14 });
    shareBtn_->setTag(100);
    shareBtn_->setBackgroundImage(workcircle::skinImage("more"));
    shareBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->shareAction(100);
        },
        ui::ControlEvent::TouchUpInside);
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(shareBtn_);
    // Screens pushed from here take their back button from this item, so it shows no title text.
    navigationItem().backBarButtonItem = std::make_shared<ui::BarButtonItem>("", nullptr);
    navigationItemChanged();
}

// Connects the model's events to the views. Each closure locks the weak pointer first, since an
// answer may arrive after the screen was left. The locked pointer also keeps the screen alive to
// the end of a closure that pops it.
void DynamicDetailMainVC::listenToModel()
{
    auto weak = weakSelf();
    WorkCircleDetailModel::Listener l;
    l.listChanged = [weak](List list) {
        auto self = weak.lock();
        // A change in the hidden list needs no redraw: showList reloads the table when that list
        // is brought up.
        if (self && list == self->shown_)
            self->table_->reloadData();
    };
    l.countsChanged = [weak](const std::string& comments, const std::string& likes) {
        if (auto self = weak.lock())
            self->countsChanged(comments, likes);
    };
    l.requestEnded = [weak](int type) {
        auto self = weak.lock();
        if (!self)
            return;
        // Only the loading box: a toast the client showed for want of a network stays.
        if (type != workcircle::kDeleteComment && Alert::animationView())
            Alert::dismissLoadingView();
        // Both indicators are stopped after any request, so nobody has to remember whether a pull
        // or the end of the list started it.
        self->refresh_->endRefreshing();
        self->footer_->stopAnimating();
    };
    l.noNetwork = [weak] {
        if (auto self = weak.lock())
            self->showAlert("", kNoNetworkText, "确定");
    };
    l.momentDeleted = [weak](const std::string& reason) {
        auto self = weak.lock();
        if (!self)
            return;
        // The moment is gone on the server's word, so the user is told why, the delegate drops it
        // from its list, and the stack goes back to its root. Compare momentRemoved, the end of
        // the user's own deletion, which shows no alert and goes back one screen.
        self->showAlert("提示", reason, "知道了");
        if (self->delegate_)
            self->delegate_->reloadTableViewAfterDelete(self->moment_->moment_id);
        if (auto nav = self->navigationController())
            nav->popToRootViewController(true);
    };
    l.commentDeleted = [weak](const std::string& reason) {
        auto self = weak.lock();
        if (!self)
            return;
        self->showAlert("提示", reason, "知道了");
        self->leaveReply();
    };
    l.commentSent = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // A sent comment brings the comment list up even if the likers were showing, which also
        // makes the bar visible again.
        self->showList(List::Comments);
        self->leaveReply();
        // leaveReply decided on the placeholder by the text still in the input, so it is shown
        // explicitly after the text is emptied. The bar is resized last, when it is back to an
        // empty input.
        self->bar_->inputTextView()->setText("");
        self->bar_->placeHolderLbl()->setText(JTQuanToolBar::kPlaceholder);
        self->bar_->placeHolderLbl()->setHidden(false);
        self->bar_->refreshToolbarSize();
    };
    l.commentFailed = [weak](const WorkCircleDetailModel::Draft& draft) {
        if (auto self = weak.lock())
            self->restoreDraft(draft);
    };
    l.momentRemoved = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        Alert::dismissLoadingView();
        // The sheet's cover lies on the window, so popping the screen would not take it away; it
        // is slid out first.
        self->slideSheet(false);
        if (self->delegate_)
            self->delegate_->reloadTableViewAfterDelete(self->moment_->moment_id);
        if (auto nav = self->navigationController())
            nav->popViewController(true);
    };
    model_->setListener(std::move(l));
}

// Follows the keyboard by notifications, which reach every observer whichever screen opened the
// keyboard. The window check lets this screen react only while its view is in a window, not while
// another screen covers it.
void DynamicDetailMainVC::observeKeyboard()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            auto self = weak.lock();
            if (!self || !self->view()->window())
                return;
            const ui::Rect end = ui::keyboardFrameEnd(n);
            // Stored before keyboardWillShow runs, as a height above 0 is what tells the other
            // methods that the keyboard is up.
            self->keyboardHeight_ = end.height();
            // The keyboard's frame is not in the view's coordinates, while the bar is placed in
            // them. With a view that starts 64 points down, a keyboard top at 414 becomes 350.
            self->keyboardWillShow(self->view()->convertPointFrom(end.origin, nullptr).y);
        });
    center.addObserver(
        this, ui::kKeyboardWillHideNotification, [weak](const foundation::Notification&) {
            if (auto self = weak.lock(); self && self->view()->window())
                self->keyboardWillHide();
        });
}

void DynamicDetailMainVC::viewWillAppear(bool animated)
{
    shareBtn_->setHidden(false);
    // Leaves the last 40 points of the head above the comments: a head of 300 scrolls to 260, and
    // one shorter than 40 stays at 0. It happens on the first showing only, because viewDidAppear
    // clears commentEnter_.
    if (commentEnter_ && moment_->comment_num > 0)
        table_->setContentOffset({ 0, std::max(0.0, header_->viewHeight() - 40) }, animated);
}

void DynamicDetailMainVC::viewDidAppear(bool animated)
{
    // A moment without comments opens for writing, unless a notification asked for a reply.
    if (moment_->comment_num == 0 && (commentEnter_ || !notify_))
        bar_->inputTextView()->becomeFirstResponder();
    commentEnter_ = false;
}

void DynamicDetailMainVC::viewWillDisappear(bool animated)
{
    shareBtn_->setHidden(true);
}

// A tapped name stays grey while the person's screen slides in and is cleared only when this view
// is covered. The label is held weakly, as it belongs to the head or to a cell that may be gone by
// then.
void DynamicDetailMainVC::viewDidDisappear(bool animated)
{
    if (auto label = userLabel_.lock())
        label->setBackgroundColor(ui::Color::clear());
    userLabel_.reset();
}

void DynamicDetailMainVC::viewDidLayoutSubviews()
{
    // The view took its final height under the bar: the bar and pad follow its bottom.
    const double h = viewHeight();
    // While the keyboard or the pad is up they decide where the bar stands, and a layout pass must
    // not pull it down. Otherwise a changed height moves everything: if the view shrinks from 667
    // to 603, a 47-point bar goes to y 556 and the pad to 603.
    if (barBottom_ == 0 || (!padShown_ && keyboardHeight_ == 0 && barBottom_ != h)) {
        placeBar(h);
        pad_->setFrame({ 0, h, pad_->frame().width(), kPadHeight });
        const double W = view()->bounds().width();
        // The likers' list has no bar below it and takes the full height, as in showList.
        table_->setFrame({ 0, 0, W, shown_ == List::Likers ? h : h - JTQuanToolBar::kHeight });
    }
}

// The list ---------------------------------------------------------------------------------

long DynamicDetailMainVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(model_->rows(shown_).size());
}

std::shared_ptr<ui::TableViewCell> DynamicDetailMainVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto row = static_cast<std::size_t>(path.row);
    const auto& rows = model_->rows(shown_);
    // A row past the end gives a null record and not a read outside the vector, so setView has to
    // accept null.
    auto record = row < rows.size() ? rows[row] : nullptr;
    if (shown_ == List::Comments) {
        auto cell = std::dynamic_pointer_cast<CommentCell>(
            table.dequeueReusableCell(CommentCell::kReuseIdentifier));
        if (!cell)
            cell = CommentCell::create();
        cell->delegate = weakSelf();
        cell->setView(record);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PreferCell>(
        table.dequeueReusableCell(PreferCell::kReuseIdentifier));
    if (!cell)
        cell = PreferCell::create();
    cell->delegate = weakSelf();
    cell->setView(record);
    return cell;
}

// Comment heights are read from the model, which keeps them by row index beside the comments, so
// nothing is measured while scrolling. A row without a height yet gets 0. Likers' rows all have
// the same height.
std::optional<double> DynamicDetailMainVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    if (shown_ == List::Likers)
        return PreferCell::kRowHeight;
    const auto row = static_cast<std::size_t>(path.row);
    const auto& heights = model_->commentHeights();
    return row < heights.size() ? heights[row] : 0.0;
}

void DynamicDetailMainVC::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    // Deselected at once, so the row does not stay marked while the reply is written.
    table.deselectRow(path, false);
    if (shown_ == List::Comments)
        replyToRow(path.row);
}

void DynamicDetailMainVC::scrollViewWillBeginDragging(ui::ScrollView&)
{
    view()->endEditing(true);
}

// Switches between the two lists, which share one table. shown_ is set first because the data
// source reads it during reloadData, and because closing the keyboard leads to keyboardWillHide,
// which hides the bar when the likers are showing. Without the bar the likers' table takes the
// view's whole height.
void DynamicDetailMainVC::showList(List list)
{
    shown_ = list;
    const double W = view()->bounds().width(), h = viewHeight();
    if (list == List::Comments) {
        header_->setCommentListClickStyle();
        table_->setFrame({ 0, 0, W, h - JTQuanToolBar::kHeight });
        bar_->setHidden(false);
    } else {
        view()->endEditing(true);
        header_->setPreferListClickStyle();
        table_->setFrame({ 0, 0, W, h });
        bar_->setHidden(true);
    }
    table_->reloadData();
}

void DynamicDetailMainVC::getTableSwipeGesture(int direction)
{
    if (direction == SwipeGesTableView::kSwipeRight)
        showList(List::Comments);
    else if (direction == SwipeGesTableView::kSwipeLeft)
        showList(List::Likers);
}

void DynamicDetailMainVC::countsChanged(const std::string& comments, const std::string& likes)
{
    // Holds a reference to the count's text, which is fine only because the tabs live no longer
    // than this call's arguments.
    struct Tab {
        std::shared_ptr<ui::Label> title, count;
        const std::string& text;
    };
    for (const Tab& tab : { Tab { header_->commentLabel(), header_->commentCntLbl(), comments },
             Tab { header_->preferLabel(), header_->preferCntLbl(), likes } }) {
        tab.count->setText(tab.text);
        // An empty count is treated like "0": the number is hidden and the title moves to the
        // right edge of its label, which changes back as soon as there is a number.
        const bool none = tab.text.empty() || tab.text == "0";
        tab.title->setTextAlignment(none ? ui::TextAlignment::Right : ui::TextAlignment::Left);
        tab.count->setHidden(none);
        tab.title->setNeedsDisplay();
    }
    if (delegate_) {
        auto number = [](const std::string& s) {
            // strtol reads the leading digits and gives 0 where there are none, so "12" becomes 12
            // and an empty text 0.
            return static_cast<std::int32_t>(std::strtol(s.c_str(), nullptr, 10));
        };
        delegate_->changeCommentToMomentList(number(comments), number(likes), moment_->moment_id);
    }
}

// Writing ----------------------------------------------------------------------------------

void DynamicDetailMainVC::setReply(const std::shared_ptr<EcircleMomentDelivery>& comment)
{
    replyTo_ = comment;
    clickedCommentId_ = comment ? comment->comment_id : "-1";
    const std::string name = comment && comment->userInfo ? comment->userInfo->name : "";
    bar_->placeHolderLbl()->setText(comment ? "回复" + name + ":" : JTQuanToolBar::kPlaceholder);
}

// Ends the reply but keeps what was typed, which then counts as a comment on the moment. Callers
// that want the text gone clear it themselves. The placeholder is visible only over an empty
// input.
void DynamicDetailMainVC::leaveReply()
{
    replyTo_.reset();
    clickedCommentId_ = "-1";
    isReplytoComment_ = false;
    repliedRow_.reset();
    bar_->placeHolderLbl()->setText(JTQuanToolBar::kPlaceholder);
    bar_->placeHolderLbl()->setHidden(!bar_->inputTextView()->text().empty());
}

void DynamicDetailMainVC::commentOnMoment()
{
    // Text typed as a reply is dropped with its target, while an unfinished comment on the moment
    // itself is kept.
    if (replyTo_) {
        leaveReply();
        bar_->inputTextView()->setText("");
        bar_->placeHolderLbl()->setHidden(false);
        bar_->refreshToolbarSize();
    }
    // The bar is hidden under the likers' list, so the comments have to be showing before its
    // input takes the keyboard.
    if (shown_ != List::Comments)
        showList(List::Comments);
    bar_->inputTextView()->becomeFirstResponder();
}

void DynamicDetailMainVC::replyToRow(long row)
{
    const auto& comments = model_->comments();
    // The tap's row may no longer exist if the comments changed in between, so it is checked
    // against the current list, negative values first because the cast would turn them into huge
    // ones.
    if (row < 0 || static_cast<std::size_t>(row) >= comments.size())
        return;
    const auto& comment = comments[static_cast<std::size_t>(row)];
    // A row picked by hand replaces a reply begun by a notification, so a later pull to refresh no
    // longer ends it.
    isReplytoComment_ = false;
    // Tapping the same comment again keeps the text typed for it, since clickedCommentId_ still
    // holds its id.
    if (comment->comment_id != clickedCommentId_) {
        // Another comment: what was typed for the last one goes.
        bar_->inputTextView()->setText("");
        bar_->placeHolderLbl()->setHidden(false);
    }
    // The row and the target are set before the input takes the keyboard, because keyboardWillShow
    // reads both to decide where the list scrolls.
    repliedRow_ = row;
    setReply(comment);
    bar_->refreshToolbarSize();
    if (!bar_->inputTextView()->becomeFirstResponder()) {
        return;
    }
    // Already up: the keyboard sends nothing new, so the row is moved here.
    if (keyboardHeight_ > 0)
        keyboardWillShow(barBottom_);
}

// Puts a failed comment back as it was written. sendText blanked the placeholder, so setReply is
// needed to fill it again, also for a null target; it then shows only if the draft is empty.
void DynamicDetailMainVC::restoreDraft(const WorkCircleDetailModel::Draft& draft)
{
    bar_->inputTextView()->setText(draft.text);
    setReply(draft.replyTo);
    bar_->placeHolderLbl()->setHidden(!draft.text.empty());
    bar_->refreshToolbarSize();
}

// The argument is ignored and the text is read from the input, so the keyboard's send key and the
// pad's button take the same path. The text is read before the keyboard closes and the input is
// emptied.
void DynamicDetailMainVC::sendText(const std::string&)
{
    const std::string text = bar_->inputTextView()->text();
    view()->endEditing(true);
    const bool network = NSUtil::networkExist();
    if (network && !WorkCircleDetailModel::trimmed(text).empty())
        Alert::showLoadingView(view(), "正在发送");
    // A copy, because replyTo_ can be reset by leaveReply while the comment is on its way.
    auto target = replyTo_;
    bar_->placeHolderLbl()->setText("");
    // The bar empties at once; a comment that fails comes back (commentFailed).
    bar_->inputTextView()->setText("");
    // The bar is emptied and resized before the model gets the comment: should the failure be
    // reported during that call, clearing afterwards would wipe the draft restoreDraft had just
    // put back.
    bar_->refreshToolbarSize();
    model_->sendComment(text, target);
    if (network)
        Alert::dismissLoadingView();
    // Blank text brings the placeholder back here. For other text commentSent or restoreDraft sets
    // it.
    if (WorkCircleDetailModel::trimmed(text).empty()) {
        bar_->placeHolderLbl()->setText(JTQuanToolBar::kPlaceholder);
        bar_->placeHolderLbl()->setHidden(false);
    }
}

void DynamicDetailMainVC::sendMessageWithEmotionPad()
{
    sendText(bar_->inputTextView()->text());
}

// Swaps the keyboard for the pad. padShown_ is set after editing has ended; a hide notice that
// comes later finds it set and leaves the bar alone, while one that came during endEditing is
// overruled by the placement below.
void DynamicDetailMainVC::showEmotionPad()
{
    view()->endEditing(true);
    padShown_ = true;
    const double h = viewHeight();
    ui::View::animate(kSlide, [&] {
        pad_->setFrame({ 0, h - kPadHeight, pad_->frame().width(), kPadHeight });
        placeBar(h - kPadHeight);
    });
    bar_->placeHolderLbl()->setText(
        bar_->inputTextView()->text().empty() ? JTQuanToolBar::kPlaceholder : "");
}

void DynamicDetailMainVC::HideEmotionPad()
{
    padShown_ = false;
    const double h = viewHeight();
    ui::View::animate(kSlide, [&] {
        pad_->setFrame({ 0, h, pad_->frame().width(), kPadHeight });
        // The bar comes to rest on the keyboard if that is up, otherwise keyboardHeight_ is 0 and
        // it goes to the view's bottom.
        placeBar(h - keyboardHeight_);
    });
}

void DynamicDetailMainVC::inputEmotion(const std::string& key)
{
    auto& input = *bar_->inputTextView();
    if (input.text().empty())
        bar_->placeHolderLbl()->setText("");
    // The code is added at the end of the text, wherever the cursor stands.
    input.setText(input.text() + key);
    bar_->placeHolderLbl()->setHidden(true);
    bar_->refreshToolbarSize();
}

// Deletes from the end of the text like a backspace, but takes an emoticon code as one piece. If
// the table knows a code of two characters, its 8 bytes (two brackets and 3 bytes for each
// character) go together. A bracketed word the table does not know loses only its closing bracket.
void DynamicDetailMainVC::deleteWithEmotionPad()
{
    auto& input = *bar_->inputTextView();
    std::string text = input.text();
    // A trailing code of one to four Chinese characters goes whole when the table knows it.
    static const std::regex kTrailingCode(R"(\[(?:[\xE4-\xE9][\x80-\xBF][\x80-\xBF]){1,4}\]$)");
    std::smatch match;
    const foundation::Value table = NSUtil::loadEmotionDic();
    if (std::regex_search(text, match, kTrailingCode) && !table[match.str(0)].string().empty()) {
        text.resize(text.size() - static_cast<std::size_t>(match.length(0)));
    } else if (!text.empty()) {
        const std::size_t units = foundation::utf16Length(text);
        const char16_t last = foundation::characterAtIndex(text, units - 1);
        // A character beyond U+FFFF takes two UTF-16 units, the second between DC00 and DFFF. Both
        // go together, as cutting one would leave half a character: "a" and an emoji are 3 units,
        // and 1 remains.
        const bool pair = units >= 2 && last >= 0xDC00 && last <= 0xDFFF;
        text = foundation::substringToIndex(text, units - (pair ? 2 : 1));
    }
    input.setText(text);
    bar_->placeHolderLbl()->setText(text.empty() ? JTQuanToolBar::kPlaceholder : "");
    bar_->placeHolderLbl()->setHidden(!text.empty());
    bar_->refreshToolbarSize();
}

// Keyboard ---------------------------------------------------------------------------------

void DynamicDetailMainVC::placeBar(double bottom)
{
    barBottom_ = bottom;
    const ui::Rect f = bar_->frame();
    bar_->setFrame({ 0, bottom - f.height(), f.width(), f.height() });
}

void DynamicDetailMainVC::keyboardWillShow(double keyboardTop)
{
    // A reply begun by a notification has no row of its own, so the first comment is taken once
    // there is one.
    if (isReplytoComment_ && !repliedRow_ && !model_->comments().empty())
        repliedRow_ = 0;
    if (shown_ == List::Comments)
        bar_->setHidden(false);
    // The keyboard takes the pad's place, so the pad goes back below the view.
    padShown_ = false;
    // With a view 600 high and the keyboard's top at 350, the list gets 250 points of extra room
    // at its end; a 47-point bar then has its top at 303.
    const double h = viewHeight();
    const double barTop = keyboardTop - bar_->frame().height();
    pad_->setFrame({ 0, h, pad_->frame().width(), kPadHeight });
    // Room below the rows, so the last one can still be moved above the bar.
    table_->contentInset.bottom = std::max(0.0, h - keyboardTop);
    if (replyTo_ && repliedRow_) {
        const ui::Rect row = table_->rectForRow({ 0, *repliedRow_ });
        const ui::Rect inView = table_->convertRectTo(row, view().get());
        // The offset grows by as much as the row's lower edge lies under the bar's top: at offset
        // 100, a row ending at 403 over a bar top of 303 gives 200. A row that ends higher gives a
        // smaller offset, which the next line keeps from going below 0.
        const double y = table_->contentOffset().y + (inView.maxY() - barTop);
        table_->setContentOffset({ 0, std::max(0.0, y) });
    } else {
        const double y = header_->viewHeight() - (keyboardTop - 63 + 64);
        table_->setContentOffset({ 0, std::max(0.0, y) });
    }
    placeBar(keyboardTop);
}

void DynamicDetailMainVC::keyboardWillHide()
{
    // Reset first, as HideEmotionPad and the layout pass read 0 as no keyboard.
    keyboardHeight_ = 0;
    if (headerViewHigher_) {
        // Cleared before loading, so the load put off by viewDidLoad is made up for just once.
        headerViewHigher_ = false;
        model_->loadBoth();
    }
    // With nothing typed, closing the keyboard gives the reply up. If there is text, the target
    // stays and the user can go on later.
    if (bar_->inputTextView()->text().empty()) {
        if (replyTo_)
            leaveReply();
        bar_->placeHolderLbl()->setHidden(false);
    }
    if (shown_ == List::Likers)
        bar_->setHidden(true);
    table_->contentInset.bottom = 0;
    // With the pad up the bar belongs on top of it, and showEmotionPad places it there.
    if (!padShown_)
        placeBar(viewHeight());
}

// From the head and the cells --------------------------------------------------------------

void DynamicDetailMainVC::hiddenKeyBoard()
{
    view()->endEditing(true);
}

// Keeps one name highlighted at a time, whether it is in the head, a comment or a liker's row. A
// second report of the same label leaves its colour as it is.
void DynamicDetailMainVC::keepHighlight(const std::shared_ptr<ui::Label>& label)
{
    if (auto old = userLabel_.lock(); old && old != label)
        old->setBackgroundColor(ui::Color::clear());
    userLabel_ = label;
}

void DynamicDetailMainVC::recoveryHeaderUserInfoShow(const std::shared_ptr<ui::Label>& label)
{
    keepHighlight(label);
}

void DynamicDetailMainVC::recoveryCommentUserInfoShow(const std::shared_ptr<ui::Label>& label)
{
    keepHighlight(label);
}

void DynamicDetailMainVC::recoveryPreferUserInfoShow(const std::shared_ptr<ui::Label>& label)
{
    keepHighlight(label);
}

// The common way to a person's moments for the head and both kinds of cell. The keyboard closes in
// any case; no screen follows if no opener is registered, the id is empty, or the opener returns
// null.
void DynamicDetailMainVC::openPerson(
    const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
{
    view()->endEditing(true);
    auto& make = WorkCircleOpeners::shared().personMoments;
    if (!make || blogger.empty())
        return;
    auto screen = make(blogger, person);
    if (!screen)
        return;
    screen->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController())
        nav->pushViewController(screen, true);
}

void DynamicDetailMainVC::headerOpenPerson(
    const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
{
    openPerson(blogger, person);
}

void DynamicDetailMainVC::commentCellOpenPerson(
    const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
{
    openPerson(blogger, person);
}

void DynamicDetailMainVC::preferCellOpenPerson(
    const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
{
    openPerson(blogger, person);
}

// Hands all the moment's pictures to the browser, not just the tapped one. The addresses keep the
// order of pictures(), so the index can be passed on unchanged. The image argument is not used.
void DynamicDetailMainVC::headerShowPictures(
    std::size_t index, const std::vector<ui::Rect>& rects, const std::shared_ptr<ui::Image>&)
{
    const auto& pictures = moment_->pictures();
    if (pictures.empty())
        return;
    auto browser = std::make_shared<PhotoBrowserViewController>();
    browser->saveButtonShow = true;
    browser->urlArray = std::make_shared<std::vector<std::string>>();
    for (const auto& picture : pictures)
        browser->urlArray->push_back(picture.real_link);
    browser->selectedPhNum = static_cast<long>(index);
    browser->pageType = 2;
    browser->btnRectArray = rects;
    presentViewController(browser, false);
}

// Opens the address only if openableAddress gives it back unchanged; one it rejects or would have
// to alter is ignored.
void DynamicDetailMainVC::headerOpenLink(const std::string& url)
{
    // The views hand over http(s) only; the opener would also take tel, sms and mailto.
    if (workcircle::openableAddress(url) == url)
        ui::Application::shared().openURL(url);
}

void DynamicDetailMainVC::deleteTableViewCell(const std::string& commentId)
{
    // As the menu asks: no confirmation.
    model_->deleteComment(commentId);
}

// Share sheet ------------------------------------------------------------------------------

void DynamicDetailMainVC::shareAction(int tag)
{
    view()->endEditing(true);
    if (tag == 100) {
        // The cover goes on the window so that it lies over the navigation bar too. Without a
        // window there is nothing to cover and nothing happens.
        auto window = view()->window();
        if (!window)
            return;
        const ui::Rect screen = window->bounds();
        if (!shareBg_) {
            shareBg_ = ui::Button::create();
            shareBg_->setFrame(screen);
            shareBg_->setTag(101);
            auto weak = weakSelf();
            shareBg_->addAction(
                [weak](ui::Control&) {
                    if (auto self = weak.lock())
                        self->shareAction(101);
                },
                ui::ControlEvent::TouchUpInside);
        }
        // The cover is made once and reused; it is added again only if it has lost its parent.
        if (!shareBg_->superview())
            window->addSubview(shareBg_);
        shareBg_->setHidden(false);
        const double W = screen.width();
        const double h = ShareWorkCircleView::heightFor(isSelf_, W);
        if (!shareView_) {
            // Starts just below the screen's lower edge, so that slideSheet has a way to move it
            // up. Its height depends on isSelf_, which is settled in viewDidLoad.
            shareView_
                = ShareWorkCircleView::create({ 0, screen.height(), W, h }, isSelf_, weakSelf());
            shareBg_->addSubview(shareView_);
        }
        slideSheet(true);
    } else if (tag == 101) {
        slideSheet(false);
    }
}

// Moves the sheet between its place below the screen and its lower edge: on a 667-point screen a
// sheet 200 high stands at y 467 when up and at 667 when down. Before the sheet was first opened
// there is nothing to move.
void DynamicDetailMainVC::slideSheet(bool up)
{
    if (!shareView_ || !shareBg_)
        return;
    const ui::Rect screen = shareBg_->bounds();
    const double h = shareView_->frame().height();
    auto sheet = shareView_;
    auto cover = shareBg_;
    // The sheet is a subview of the cover, so the cover is hidden only when the slide is over;
    // hidden earlier, it would take the sheet away at once. The completion outlives this call and
    // therefore copies what it needs.
    ui::View::animate(
        kSlide,
        [&] {
            sheet->setFrame({ 0, up ? screen.height() - h : screen.height(), screen.width(), h });
        },
        [cover, up](bool) {
            if (!up)
                cover->setHidden(true);
        });
}

void DynamicDetailMainVC::share(ShareWorkCircleView&, int shareType)
{
    switch (shareType) {
    case ShareWorkCircleView::WeChatSession:
    case ShareWorkCircleView::WeChatTimeline:
        postToWeChat(shareType);
        break;
    case ShareWorkCircleView::Delete:
        // Kept in a member so that clickedButtonAtIndex can tell this alert from others. Nothing
        // is deleted until the user confirms.
        deleteAlert_ = std::make_shared<ui::AlertView>(
            "提示", "确定要删除吗", weakSelf(), "取消", std::vector<std::string> { "确定" });
        deleteAlert_->setTag(200);
        deleteAlert_->show();
        break;
    case ShareWorkCircleView::Cancel:
        slideSheet(false);
        break;
    default:
        break;
    }
}

// The app id is handed over first, then the app is checked for, and the share data for the chosen
// platform is set before the post that uses it. The post's result is ignored, so the user gets no
// message from this screen.
void DynamicDetailMainVC::postToWeChat(int shareType)
{
    const auto& settings = WorkCircleOpeners::shared().share;
    const std::string site = settings.productSiteUrl;
    auto sdk = device::ShareSdk::shared();
    // Only the app id: no application secret is held by the app.
    sdk->setWeChat(settings.weChatAppId, "", site + "/ravo");
    const bool timeline = shareType == ShareWorkCircleView::WeChatTimeline;
    if (timeline && !NSUtil::networkExist())
        return;
    if (!device::WeChatSdk::shared()->isWXAppInstalled()) {
        showAlert("温馨提示", kNotInstalledText, "好的明白了");
        return;
    }
    const auto platform
        = timeline ? device::SharePlatform::WeChatTimeline : device::SharePlatform::WeChatSession;
    sdk->setShareData(platform, site, kShareTitle);
    sdk->post(platform, std::string(kInvitation) + site, workcircle::skinImage("AppLogo"),
        [](device::ShareResponse) {});
}

// Only the second button of the delete question counts: index 0 is the cancel button and 1 the
// confirmation. The network is tested before the loading box appears, so the box is not left
// standing over the alert.
void DynamicDetailMainVC::clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    if (&alert != deleteAlert_.get() || index != 1)
        return;
    if (!NSUtil::networkExist()) {
        showAlert("", kNoNetworkText, "确定");
        return;
    }
    Alert::showLoadingView(view(), "正在删除");
    model_->deleteMoment();
}

// A message with a single button and no delegate, so closing it does not reach
// clickedButtonAtIndex.
void DynamicDetailMainVC::showAlert(
    const std::string& title, const std::string& message, const std::string& button)
{
    auto alert = std::make_shared<ui::AlertView>(title, message,
        std::weak_ptr<ui::AlertViewDelegate> {}, button, std::vector<std::string> {});
    alert->show();
}
