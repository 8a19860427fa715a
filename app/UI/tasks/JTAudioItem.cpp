// The voice bubble. Only one item of the process fetches at a time (the fetcher's id below);
// the fetch is asynchronous and answers on main, so a tap during it simply stops the item and
// the late answer, recognised by its generation, plays nothing.
#include "app/UI/tasks/JTAudioItem.h"

#include "app/UI/tasks/JTTaskChatViewCell.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <charconv>

namespace {

// Ids start at 1, which leaves 0 free to mean "none" in fetchingItem().
std::uint64_t nextItemID()
{
    static std::uint64_t next = 0;
    return ++next;
}

// The item fetching its voice now; 0 when none.
std::uint64_t& fetchingItem()
{
    static std::uint64_t id = 0;
    return id;
}

constexpr const char* kItemKey = "item";

}  // namespace

// The observer and the tap handler are attached here and not in the constructor, because a weak
// pointer to the item can be had only once a shared owner exists. The observer is registered under
// the item's raw pointer, the same key the destructor uses to remove it.
std::shared_ptr<JTAudioItem> JTAudioItem::create(const ui::Rect& frame)
{
    auto item = std::make_shared<JTAudioItem>(frame);
    std::weak_ptr<JTAudioItem> weak = item;
    foundation::NotificationCenter::defaultCenter().addObserver(
        item.get(), JTTaskChatViewCell::kStopPlayNtf, [weak](const foundation::Notification& n) {
            auto self = weak.lock();
            // An item hears its own post as well; the id comparison keeps it from stopping itself
            // just as it starts.
            if (!self || n.userInfo.get(kItemKey).unsignedLongLongValue() == self->id_
                || !self->isPlay_)
                return;
            self->isPlay_ = false;
            self->stopPlaying();
            self->stopAnimation();
            if (auto d = self->delegate_.lock())
                d->audioItemDidStop(*self);
        });
    item->contentBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->playOrStop();
        },
        ui::ControlEvent::TouchUpInside);
    return item;
}

JTAudioItem::JTAudioItem(const ui::Rect& frame)
    : ui::View(frame)
    , id_(nextItemID())
{
    initializeView();
}

JTAudioItem::~JTAudioItem()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // An item destroyed in mid-fetch must give the slot back. Its answer finds the weak pointer
    // expired and so can't do it, and isAnyFetching() would stay true and keep the other items
    // from fetching.
    if (fetchingItem() == id_)
        fetchingItem() = 0;
    if (player_)
        player_->stop();
}

bool JTAudioItem::isAnyFetching()
{
    return fetchingItem() != 0;
}

double JTAudioItem::bubbleWidth(std::int64_t seconds, double limit)
{
    // 10 seconds gives 80, 11 gives 88, and 60 gives 480, which a limit of 200 cuts to 200.
    double width = seconds <= 10 ? 80.0 : 8.0 * static_cast<double>(seconds);
    return std::min(width, limit);
}

void JTAudioItem::initializeView()
{
    contentBtn_ = std::make_shared<ui::Button>(ui::Rect { 0, 0, 0, 0 });
    contentBtn_->setBackgroundColor(ui::Color::white());
    contentBtn_->setCornerRadius(22);
    contentBtn_->setHidden(true);
    addSubview(contentBtn_);
    timeLB_ = std::make_shared<ui::Label>(ui::Rect { 12, 0, 25, 0 });
    timeLB_->setFont(ui::Font::system(15));
    timeLB_->setTextColor(ui::Color::white(0.2));
    // The label and the wave lie on top of the button, so they take no touches and leave the tap
    // to it.
    timeLB_->setUserInteractionEnabled(false);
    contentBtn_->addSubview(timeLB_);
    waveIV_ = std::make_shared<ui::ImageView>(ui::Rect { 37, 0, 15, 21 });
    waveIV_->setImage(ui::Image::namedIfExists(kStillWave));
    waveIV_->setUserInteractionEnabled(false);
    contentBtn_->addSubview(waveIV_);
}

void JTAudioItem::setAudioAddress(const std::string& address)
{
    // Setting the same address again only lays the bubble out anew, and a running playback goes
    // on.
    if (address != audioAddress_ && isPlay_) {
        // A reused row shows another voice: the old one stops.
        isPlay_ = false;
        stopPlaying();
        stopAnimation();
    }
    audioAddress_ = address;
    refreshView();
}

void JTAudioItem::refreshView()
{
    auto equals = audioAddress_.find('=');
    if (equals == std::string::npos) {
        contentBtn_->setHidden(true);
        return;
    }
    // Seconds stay 0 when no number follows the "=" or it overflows, as from_chars then leaves the
    // value alone. The clamp keeps the length between zero and one day. "x?l=12" gives 12 seconds
    // and a bubble 96 wide, if the bounds allow it.
    long long seconds = 0;
    const char* begin = audioAddress_.data() + equals + 1;
    const char* end = audioAddress_.data() + audioAddress_.size();
    (void)std::from_chars(begin, end, seconds);
    seconds = std::clamp<long long>(seconds, 0, 24 * 3600);
    const double height = bounds().height();
    contentBtn_->setHidden(false);
    contentBtn_->setFrame({ 0, 0, bubbleWidth(seconds, bounds().width()), height });
    timeLB_->setFrame({ 12, 0, 25, height });
    timeLB_->setText(std::to_string(seconds) + "\"");
    waveIV_->setFrame({ 37, (height - 21) / 2, 15, 21 });
}

void JTAudioItem::playOrStop()
{
    isPlay_ = !isPlay_;
    if (!isPlay_) {
        stopPlaying();
        stopAnimation();
        return;
    }
    // The post goes out before the slot is checked: an item that was fetching gives the slot up in
    // stopPlaying() when it handles the post, so this one can then take it.
    foundation::Dictionary info;
    info.set(kItemKey, foundation::Value(static_cast<unsigned long long>(id_)));
    foundation::NotificationCenter::defaultCenter().post(
        JTTaskChatViewCell::kStopPlayNtf, {}, std::move(info));
    startAnimation();
    if (isAnyFetching())
        return;
    startPlaying();
}

void JTAudioItem::startPlaying()
{
    // The slot, the flag and the generation are all set before the request is made, so its answer
    // can be matched whenever it comes.
    fetchingItem() = id_;
    fetching_ = true;
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<JTAudioItem> weak = std::static_pointer_cast<JTAudioItem>(shared_from_this());
    JTTaskLogic::audioDataWithUrl(
        audioAddress_, [weak, generation](const std::optional<foundation::Data>& wav) {
            if (auto self = weak.lock())
                self->fetchArrived(generation, wav);
        });
}

void JTAudioItem::fetchArrived(std::uint64_t generation, const std::optional<foundation::Data>& wav)
{
    // Say a tap starts fetch 1, a second tap stops it and moves the number to 2, and a third
    // starts fetch 3. The answer to 1 then differs from 3 and leaves here, before it can clear the
    // slot or the flag that belong to fetch 3.
    if (generation != generation_)
        return;
    fetching_ = false;
    if (fetchingItem() == id_)
        fetchingItem() = 0;
    if (!isPlay_)
        return;
    if (wav) {
        if (auto made = device::AudioPlayer::createWithData(*wav); made) {
            player_ = made.value();
            player_->setDelegate(std::static_pointer_cast<JTAudioItem>(shared_from_this()));
            player_->setNumberOfLoops(0);
            player_->setMeteringEnabled(true);
            // A player that refuses to start is dropped, so it takes the same way back to idle as
            // missing data does.
            if (!player_->play())
                player_.reset();
        }
    }
    if (!player_) {
        // Nothing to play: back to idle rather than animating forever.
        isPlay_ = false;
        stopAnimation();
    }
    // Sent on success and on failure alike; isPlay() tells the delegate which it was.
    if (auto d = delegate_.lock())
        d->audioItemDidPlay(*this);
}

// Ends either phase, a running player or a fetch still under way. It leaves isPlay_ and the
// animation to the callers, which change them next to this call. The slot is cleared only when
// this item holds it, so another item's fetch isn't disturbed.
void JTAudioItem::stopPlaying()
{
    if (player_) {
        player_->stop();
        player_.reset();
    }
    if (fetching_) {
        // The answer on its way is dropped by its generation.
        ++generation_;
        fetching_ = false;
    }
    if (fetchingItem() == id_)
        fetchingItem() = 0;
}

void JTAudioItem::startAnimation()
{
    std::vector<std::shared_ptr<ui::Image>> frames;
    for (const char* name : { "voice_on_01", "voice_on_02", "voice_on_03" }) {
        // A frame whose picture is missing is left out, and the wave runs with the remaining ones.
        if (auto image = ui::Image::namedIfExists(name))
            frames.push_back(image);
    }
    waveIV_->setAnimationImages(std::move(frames));
    waveIV_->animationDuration = 1.0;
    waveIV_->animationRepeatCount = 0;
    waveIV_->startAnimating();
}

void JTAudioItem::stopAnimation()
{
    waveIV_->stopAnimating();
    waveIV_->setImage(ui::Image::namedIfExists(kStillWave));
}

void JTAudioItem::audioPlayerDidFinishPlaying(device::AudioPlayer&, bool)
{
    // The success flag is ignored, so playback that ended badly also counts as finished. The item
    // is already idle when the delegate is told, so the delegate may start this or another item
    // from within the call.
    player_.reset();
    isPlay_ = false;
    stopAnimation();
    if (auto d = delegate_.lock())
        d->audioItemDidFinish(*this);
}
