// The chat image browser and its picture grid. Pictures are decoded once, when the browser is
// made, from the conversation's folder; file names come from peers' messages and are taken
// only when they are one plain path component. Main thread only; the album save reports on the
// photo library's queue and comes back to the main queue for its toast.
#include "app/common/JTImageBrowserVC.h"

#include "app/Categories/ui/NSUtilSaving.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/common/Alert.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/common/internal/FittedImageCell.h"
#include "app/common/internal/MediaLayout.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <filesystem>

namespace {

// Each id has to be the same where the cell class is registered and where cells are dequeued.
constexpr const char* kBrowserCellID = "photoBrowserCell";
constexpr const char* kAssetCellID = "imageAssetCell";

ui::Color browserGrey()
{
    return ui::Color::rgb(51, 51, 51);
}

// The object as a shared_ptr of its own type, for weak captures and for the data source and
// delegate setters. It needs an existing shared_ptr owner, so it cannot be called from a
// constructor.
template <class T> std::shared_ptr<T> self(T* p)
{
    return std::static_pointer_cast<T>(p->shared_from_this());
}

}  // namespace

// Loading ---------------------------------------------------------------------------------------

JTChatPictures loadChatPictures(const std::string& folder,
    const std::vector<std::shared_ptr<MessageModel>>& messages, const std::string& currentImageName)
{
    // Keeps message order but drops what is not a picture, has an unsuitable name or fails to
    // decode. An index into the images is therefore not an index into the messages.
    JTChatPictures out;
    for (const auto& message : messages) {
        if (!message || message->fileType != MessageModel::kPicture || !message->imageChatData)
            continue;
        const std::string& name = message->imageChatData->imageName;
        if (NSUtil::isSafePathComponent(name)) {
            if (auto image = ui::Image::contentsOfFile(std::filesystem::path(folder) / name))
                out.images.push_back(std::move(image));
        }
        // Runs after the push, so the last index is the current picture itself if it loaded, or
        // else the nearest loaded one before it. With a, b, c where b is current but missing, only
        // a is loaded at this point and the index is 0. If a name occurs twice, the later message
        // wins.
        if (!currentImageName.empty() && name == currentImageName)
            out.currentIndex = out.images.empty() ? 0 : static_cast<long>(out.images.size()) - 1;
    }
    return out;
}

std::optional<std::string> chatPictureFolder(const std::string& sessionID)
{
    auto user = JTCurrentUserProvider::current();
    if (!user)
        return std::nullopt;
    std::string uid = user->userID();
    std::string corp = user->corpID();
    // The folder is built from both ids, so a user lacking either gets none, and create() then
    // loads no pictures.
    if (uid.empty() || corp.empty())
        return std::nullopt;
    return NSUtil::sessionCacheDir(uid, corp, sessionID);
}

// JTImageBrowserCell ----------------------------------------------------------------------------

// The zoom scroller's delegate, and its pan's (see media::zoomPanShouldBegin).
struct JTImageBrowserCell::Zoom : ui::ScrollViewDelegate, ui::GestureRecognizerDelegate {
    // Weak, because the cell owns both views and this object too. With the views gone, there is
    // nothing to zoom and a pan is refused.
    std::weak_ptr<ui::ImageView> imageView;
    std::weak_ptr<ui::ScrollView> scroller;
    std::shared_ptr<ui::View> viewForZooming(ui::ScrollView&) override { return imageView.lock(); }
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override
    {
        auto s = scroller.lock();
        return s && media::zoomPanShouldBegin(*s, g);
    }
};

JTImageBrowserCell::JTImageBrowserCell()
    : scroller_(std::make_shared<ui::ScrollView>())
    , imageView_(std::make_shared<ui::ImageView>())
    , zoom_(std::make_shared<Zoom>())
{
    // A picture zooms from its fitted size, scale 1, up to twice that.
    scroller_->minimumZoomScale = 1;
    scroller_->maximumZoomScale = 2;
    scroller_->showsHorizontalScrollIndicator = false;
    scroller_->showsVerticalScrollIndicator = false;
    zoom_->imageView = imageView_;
    zoom_->scroller = scroller_;
    // One object answers both questions: which view the scroller zooms, and whether its pan may
    // begin. The cell holds it in zoom_.
    scroller_->setDelegate(zoom_);
    scroller_->panGestureRecognizer()->setDelegate(zoom_);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->setClipsToBounds(true);
    scroller_->addSubview(imageView_);
    contentView().addSubview(scroller_);
}

void JTImageBrowserCell::setImage(std::shared_ptr<ui::Image> image)
{
    imageView_->setImage(std::move(image));
}

void JTImageBrowserCell::prepareForReuse()
{
    ui::CollectionViewCell::prepareForReuse();
    // A recycled cell still has the last picture's zoom. Without the reset the next picture would
    // open enlarged, and layoutSubviews() would skip fitting it.
    scroller_->setZoomScale(1);
}

void JTImageBrowserCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    ui::Rect whole { 0, 0, bounds().size.width, bounds().size.height };
    scroller_->setFrame(whole);
    // While zoomed in, the image frame and content size belong to the zoom; setting them on a
    // layout pass would undo it. At scale 1 or below the picture is fitted to the cell again.
    if (scroller_->zoomScale() <= 1) {
        imageView_->setFrame(whole);
        scroller_->setContentSize(whole.size);
    }
}

// JTImageBrowserVC ------------------------------------------------------------------------------

std::shared_ptr<JTImageBrowserVC> JTImageBrowserVC::create(const std::string& sessionID,
    const std::vector<std::shared_ptr<MessageModel>>& messages, const std::string& currentImageName,
    const ui::Rect& rectInSuperView)
{
    auto vc = std::make_shared<JTImageBrowserVC>();
    // Kept for hide(), which shrinks the pictures into this rectangle.
    vc->rectInSuperView_ = rectInSuperView;
    // No signed-in folder loads nothing rather than reading outside the user's own folder.
    if (auto folder = chatPictureFolder(sessionID))
        vc->loadImageAssetPath(*folder, messages, currentImageName);
    return vc;
}

void JTImageBrowserVC::loadImageAssetPath(const std::string& folder,
    const std::vector<std::shared_ptr<MessageModel>>& messages, const std::string& currentImageName)
{
    JTChatPictures pictures = loadChatPictures(folder, messages, currentImageName);
    // List and index are replaced together, since the index only has meaning for the list it was
    // computed with. When called from create() there is no collection yet, and viewDidLoad() picks
    // up the result; a later call has to reload the cells.
    images_ = std::move(pictures.images);
    current_ = pictures.currentIndex;
    if (collection_)
        collection_->reloadData();
}

void JTImageBrowserVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    ui::Size screen = ui::Screen::size();
    // Starts transparent and stays so until show() fades it in.
    view()->setAlpha(0);
    view()->setBackgroundColor(browserGrey());

    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    // Items as wide as the collection, with no spacing, make one page equal one picture.
    // scrollViewDidScroll() relies on that when it divides the offset by the width.
    layout->itemSize = screen;
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    collection_ = std::make_shared<ui::CollectionView>(
        ui::Rect { 0, 0, screen.width, screen.height }, layout);
    collection_->pagingEnabled = true;
    collection_->setBackgroundColor(ui::Color::clear());
    collection_->showsHorizontalScrollIndicator = false;
    collection_->registerClass<JTImageBrowserCell>(kBrowserCellID);
    collection_->setDataSource(self(this));
    collection_->setDelegate(self(this));
    view()->addSubview(collection_);
    // Comes after the data source is set, since there are no items to scroll to before that.
    scrollToCurrent();

    albumBtn_
        = std::make_shared<ui::Button>(ui::Rect { screen.width - 47, screen.height - 42, 32, 32 });
    albumBtn_->setImage(ui::Image::named("album_nor"));
    albumBtn_->setImage(ui::Image::named("album_press"), ui::ControlState::Highlighted);
    // The controller owns the view, which holds the button and the recognizers; strong captures in
    // their handlers would keep the controller alive for good.
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    albumBtn_->addAction(
        [weak](ui::Control&) {
            if (auto vc = weak.lock())
                vc->presentAlbum();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(albumBtn_);

    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureState::Ended)
            return;
        if (auto vc = weak.lock())
            vc->hide();
    });
    view()->addGestureRecognizer(tap);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        // A long press goes on reporting states while the finger is down. Acting only on Began
        // opens one menu per press.
        if (g.state() != ui::GestureState::Began)
            return;
        if (auto vc = weak.lock())
            vc->showActionMenu();
    });
    view()->addGestureRecognizer(press);
}

void JTImageBrowserVC::scrollToCurrent()
{
    // Covers a call before the view has loaded as well as an empty list, where index 0 is already
    // out of range.
    if (!collection_ || current_ < 0 || current_ >= static_cast<long>(images_.size()))
        return;
    collection_->scrollToItem({ 0, current_ }, ui::CollectionViewScrollPosition::Left, false);
}

std::shared_ptr<ui::Image> JTImageBrowserVC::currentImage() const
{
    // Null when there is no picture at the index; saving and forwarding then stop without a
    // message.
    if (current_ < 0 || current_ >= static_cast<long>(images_.size()))
        return nullptr;
    return images_[static_cast<std::size_t>(current_)];
}

void JTImageBrowserVC::show()
{
    ui::Size screen = ui::Screen::size();
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    ui::View::animate(0.2, [weak, screen] {
        auto vc = weak.lock();
        // Needs a loaded view: without a collection the block leaves early and the browser stays
        // transparent.
        if (!vc || !vc->collection_)
            return;
        vc->collection_->setFrame({ 0, 0, screen.width, screen.height });
        // Repeated after the frame is set, as the page's offset depends on the collection's width.
        vc->scrollToCurrent();
        vc->view()->setAlpha(1);
    });
}

void JTImageBrowserVC::hide()
{
    // Undoes show(): the pictures shrink to the rectangle given to create() while the view fades,
    // and only then is the controller dismissed.
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    ui::View::animate(
        0.3,
        [weak] {
            auto vc = weak.lock();
            if (!vc)
                return;
            vc->view()->setBackgroundColor(ui::Color::clear());
            if (vc->collection_)
                vc->collection_->setFrame(vc->rectInSuperView_);
            vc->view()->setAlpha(0);
        },
        [weak](bool) {
            // The view is already invisible here, so the dismissal is not animated. Dismissing
            // before the animation ended would cut the fade short.
            if (auto vc = weak.lock())
                vc->dismissViewController(false);
        });
}

long JTImageBrowserVC::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(images_.size());
}

std::shared_ptr<ui::CollectionViewCell> JTImageBrowserVC::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell
        = std::static_pointer_cast<JTImageBrowserCell>(view.dequeueReusableCell(kBrowserCellID, p));
    // The row is checked against the current list before it becomes an unsigned index, where a
    // negative row would turn into a huge one.
    if (p.row >= 0 && p.row < static_cast<long>(images_.size()))
        cell->setImage(images_[static_cast<std::size_t>(p.row)]);
    return cell;
}

void JTImageBrowserVC::willDisplayCell(
    ui::CollectionView&, ui::CollectionViewCell&, ui::IndexPath p)
{
    // Counts a page as current as soon as it starts to appear. In a swipe from page 2 that springs
    // back, this sets 3 and scrollViewDidScroll() returns it to 2.
    current_ = p.row;
}

void JTImageBrowserVC::scrollViewDidScroll(ui::ScrollView& scroll)
{
    // The page nearest the offset is the one save and forward act on, also when a swipe
    // springs back after the next page came into view.
    double width = scroll.bounds().size.width;
    // Guards the division against a zero width, and the clamp against an empty list, whose upper
    // bound would be -1, below the lower one.
    if (width > 0 && !images_.empty()) {
        // Adding a half before the cut rounds to the nearest page: at width 375, offset 500 gives
        // 1.83 and page 1, offset 600 gives 2.1 and page 2.
        long page = static_cast<long>(scroll.contentOffset().x / width + 0.5);
        // A bounce past the last picture can round one too far: with three pictures, offset 950
        // gives page 3, which is brought back to 2.
        current_ = std::clamp(page, 0L, static_cast<long>(images_.size()) - 1);
    }
}

// Actions ---------------------------------------------------------------------------------------

void JTImageBrowserVC::showActionMenu()
{
    auto sheet = std::make_shared<JTGlobalActionSheet>(std::string(),
        std::weak_ptr<ui::ActionSheetDelegate>(), "取消", std::string(),
        std::vector<std::string> { "转发", "保存到相册" });
    sheet->setCanGlobalDismiss(true);
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    // The sheet stores the handler, so a strong capture of the sheet in it would keep the sheet
    // alive through itself.
    std::weak_ptr<ui::ActionSheet> weakSheet = sheet;
    sheet->handler = [weak, weakSheet](long index) {
        auto vc = weak.lock();
        auto s = weakSheet.lock();
        if (!vc || !s)
            return;
        // Choosing by title keeps the handler independent of button order. These strings must stay
        // equal to those passed to the sheet above; the cancel title matches neither and does
        // nothing.
        std::string title = s->buttonTitleAtIndex(index);
        if (title == "转发")
            vc->forwardCurrentImage();
        else if (title == "保存到相册")
            vc->saveCurrentImage();
    };
    sheet->showInView(view());
}

void JTImageBrowserVC::saveCurrentImage()
{
    auto image = currentImage();
    if (!image)
        return;
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    NSUtil::saveImageToAlum(image, [weak](bool success) {
        // The weak pointer crosses the queues and is locked only on the main one, so the
        // controller is neither used nor released elsewhere. If the browser has gone by then, no
        // toast is shown.
        foundation::DispatchQueue::main()->async([weak, success] {
            if (auto vc = weak.lock())
                Alert::showPopInfoWithTimeout(vc->view(), success ? "成功保存到相册" : "保存失败");
        });
    });
}

void JTImageBrowserVC::forwardCurrentImage()
{
    // Fetched once and carried through to the notification, so the picture sent is the one current
    // at this moment, whatever current_ becomes later.
    auto image = currentImage();
    if (!image)
        return;
    auto user = JTCurrentUserProvider::current();
    std::string uid = user ? user->userID() : std::string();
    // Each step gives null when the one before failed: no signed-in user, no store and no record
    // of the user all end in the same alert.
    auto store = uid.empty() ? nullptr : JTContactsDatabase::create();
    auto own = store ? store->getLocalContacterWithContactID(uid) : nullptr;
    if (!own) {
        auto alert = std::make_shared<ui::AlertView>(std::string(), "通讯录获取失败",
            std::weak_ptr<ui::AlertViewDelegate>(), "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    JTContactSelectorRequest request;
    // The user's own record goes in as a disabled entry, which is why the look-up above has to
    // succeed before the selector is made.
    request.disabled[uid] = own;
    // The request holds the picture strongly but the browser weakly. Without a picked map the
    // selector is just dismissed and nothing is posted.
    request.callBack = [weak, image](std::optional<JTContacterMap> picked) {
        auto vc = weak.lock();
        if (!vc)
            return;
        std::function<void()> after;
        if (picked) {
            foundation::Array people;
            for (const auto& [id, contacter] : *picked)
                people.emplace_back(contacter);
            // Handed to the dismissal instead of run here, so the post is tied to the selector's
            // closing. It owns the people and the picture and needs nothing from the browser.
            after = [people = std::move(people), image] {
                foundation::Dictionary info;
                info.set("userInfoKey", people);
                info.set(
                    "messageContentKey", foundation::Value(std::make_shared<JTImageValue>(image)));
                foundation::NotificationCenter::defaultCenter().post(
                    kSendXmppImageWithContacterNtf, {}, std::move(info));
            };
        }
        vc->dismissViewController(true, std::move(after));
    };
    auto picker = JTContactSelector::make(std::move(request));
    // No selector, nothing to present: the browser stays as it is.
    if (!picker)
        return;
    auto nav = ui::NavigationController::create(picker);
    media::styleNavigationBar(*nav);
    presentViewController(nav, true);
}

void JTImageBrowserVC::presentAlbum()
{
    std::weak_ptr<JTImageBrowserVC> weak = self(this);
    // The grid gets its own copy of the list, in the same order, so the row it reports is the
    // index here. The copy shares the decoded pictures and does not load them again.
    auto grid = std::make_shared<JTImageAssetVC>(images_, [weak](long index) {
        auto vc = weak.lock();
        if (!vc)
            return;
        // Cancelling reports -1, which fails this check and leaves the current picture alone. The
        // upper bound matters if the browser's list was replaced while the grid was open.
        if (index >= 0 && index < static_cast<long>(vc->images_.size())) {
            // Set before scrolling, because scrollToCurrent() reads it.
            vc->current_ = index;
            vc->scrollToCurrent();
        }
        vc->dismissViewController(true);
    });
    auto nav = ui::NavigationController::create(grid);
    media::styleNavigationBar(*nav);
    presentViewController(nav, true);
}

// JTImageAssetVC --------------------------------------------------------------------------------

JTImageAssetVC::JTImageAssetVC(
    std::vector<std::shared_ptr<ui::Image>> images, std::function<void(long)> callback)
    : images_(std::move(images))
    , callback_(std::move(callback))
{
}

void JTImageAssetVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    ui::Size screen = ui::Screen::size();
    initNavigationBar("会话相册", std::nullopt, std::nullopt, "取消", std::nullopt);

    auto layout = media::thumbnailGridLayout(screen.width);
    // The grid sits below the bars, so their height is taken off the screen's.
    collection_ = std::make_shared<ui::CollectionView>(
        ui::Rect { 0, 0, screen.width, screen.height - media::barsHeight() }, layout);
    collection_->setBackgroundColor(browserGrey());
    // Registered through a factory because the cell takes its class name as a constructor
    // argument.
    collection_->registerClass(
        [] { return std::make_shared<media::FittedImageCell>("JTImageAssetCell"); }, kAssetCellID);
    collection_->setDataSource(self(this));
    collection_->setDelegate(self(this));
    view()->addSubview(collection_);
}

void JTImageAssetVC::leftBtnPressed()
{
    // A negative index stands for no choice. The grid does not close itself; the callback has to
    // dismiss it, here and after a selection.
    if (callback_)
        callback_(-1);
}

long JTImageAssetVC::numberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(images_.size());
}

std::shared_ptr<ui::CollectionViewCell> JTImageAssetVC::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    auto cell = std::static_pointer_cast<media::FittedImageCell>(
        view.dequeueReusableCell(kAssetCellID, p));
    if (p.row >= 0 && p.row < static_cast<long>(images_.size()))
        cell->setImage(images_[static_cast<std::size_t>(p.row)]);
    return cell;
}

void JTImageAssetVC::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    if (callback_)
        callback_(p.row);
}
