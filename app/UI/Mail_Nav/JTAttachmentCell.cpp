/*
 * Builds one attachment row and switches the slot at its right edge between a download button, an
 * open button and a progress ring. Construction picks the first button by asking whether the file
 * is already stored. A download tap hands the part to the delegate and shows the ring; from there
 * progress, success and failure arrive as notifications, each filtered by isMine. Opening looks
 * the stored path up again and passes it to the delegate.
 */
#include "app/UI/Mail_Nav/JTAttachmentCell.h"

#include "app/UI/Mail_Nav/model/AttachmentChoice.h"

#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/NetworkState.h"
#include "platform/ui/AlertView.h"

#include <cstdio>

namespace {

const ui::Color kBlue = ui::Color::rgb(59, 160, 237);

}  // namespace

JTAttachmentCell::JTAttachmentCell(std::string userName, std::string folder, std::uint32_t uid,
    mail::Part part, std::weak_ptr<JTAttachmentCellDelegate> delegate, StoredFileLookup lookup)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "JTAttachmentCell")
    , userName_(std::move(userName))
    , folder_(std::move(folder))
    , uid_(uid)
    , part_(std::move(part))
    , delegate_(std::move(delegate))
    , lookup_(std::move(lookup))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setFrame({ 0, 0, 320, kRowHeight });
    fileType_ = NSUtil::getFileTypeWithFileName(part_.filename);

    icon_ = std::make_shared<ui::ImageView>(ui::Rect { 20, 10, 30, 30 });
    icon_->setImage(ui::Image::named(iconName(fileType_)));
    contentView().addSubview(icon_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 60, 5, 220, 20 });
    nameLabel_->setText(part_.filename);
    nameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    nameLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 12));
    contentView().addSubview(nameLabel_);

    sizeLabel_ = std::make_shared<ui::Label>(ui::Rect { 60, 25, 190, 20 });
    sizeLabel_->setText(sizeText(static_cast<std::uint32_t>(part_.size)));
    sizeLabel_->setTextColor(ui::Color::rgb(153, 153, 153));
    sizeLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 11));
    contentView().addSubview(sizeLabel_);

    downloadBtn_ = std::make_shared<ui::Button>(ui::Rect { 276, 3, 44, 44 });
    downloadBtn_->setImage(ui::Image::named("mail_icon_download"));
    downloadBtn_->addAction(
        [this](ui::Control&) { downloadAttachmentAction(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(downloadBtn_);

    openBtn_ = std::make_shared<ui::Button>(ui::Rect { 276, 3, 44, 44 });
    openBtn_->setTitle(kOpenTitle);
    openBtn_->setTitleColor(kBlue);
    openBtn_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 12));
    openBtn_->addAction(
        [this](ui::Control&) { openAttachmentAction(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(openBtn_);

    progress_ = std::make_shared<ui::CircularProgressView>(ui::Rect { 276, 3, 44, 44 });
    progress_->setProgressTotal(100);
    progress_->setProgressCounter(0);
    progress_->setCompletedColor(kBlue);
    progress_->setIncompletedColor(ui::Color::clear());
    progress_->setCenterColor(ui::Color::clear());
    progress_->setThickness(6);
    progress_->centerLabel().setTextColor(kBlue);
    progress_->centerLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 12));
    progress_->setHidden(true);
    contentView().addSubview(progress_);

    const bool stored = storedFile().has_value();
    openBtn_->setHidden(!stored);
    downloadBtn_->setHidden(stored);

    // The buttons' actions and these handlers capture `this`: both die with the row, and the
    // destructor removes the observations.
    auto& center = foundation::NotificationCenter::defaultCenter();
    // All three handlers test isMine first, because observation is by name and a notification
    // about another row's attachment arrives here too.
    center.addObserver(
        this, mailntf::kAttachmentProgressSuccess, [this](const foundation::Notification& note) {
            if (isMine(note))
                showAttachmentProgress(note.userInfo.get(mailntf::kProgressKey).doubleValue());
        });
    center.addObserver(
        this, mailntf::kAttachmentSuccess, [this](const foundation::Notification& note) {
            if (isMine(note))
                attachmentDownloadSuccess();
        });
    center.addObserver(
        this, mailntf::kAttachmentFail, [this](const foundation::Notification& note) {
            if (isMine(note))
                attachmentDownloadFail(note.userInfo.get(mailntf::kGoneKey).boolValue());
        });
}

JTAttachmentCell::~JTAttachmentCell()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string JTAttachmentCell::sizeText(std::uint32_t bytes)
{
    return mailcompose::attachmentSizeText(bytes);
}

std::string JTAttachmentCell::iconName(std::uint32_t fileType)
{
    return mailcompose::attachmentIconNameForType(fileType);
}

// Looks again on each call instead of keeping the answer, so a file stored after the row was built
// is found. A lookup given to the constructor replaces the engine entirely: when it returns
// nothing, the engine is not tried.
std::optional<std::string> JTAttachmentCell::storedFile() const
{
    if (lookup_)
        return lookup_();
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return std::nullopt;
    return engine->getAttachment(userName_, folder_, uid_, part_);
}

// Account, folder and the key of uid and part id must all agree. The uid is written as a signed
// 32-bit number: uid 42 with part 2 gives 42_2, while uid 4294967295 gives a key starting with -1.
// Whatever posts the notification has to build the key the same way, or the row does not react.
bool JTAttachmentCell::isMine(const foundation::Notification& note) const
{
    return note.object.string() == userName_
        && note.userInfo.get(mailntf::kFolderKey).string() == folder_
        && note.userInfo.get(mailntf::kUserInfoKey).string()
        == std::to_string(static_cast<std::int32_t>(uid_)) + "_" + part_.partID;
}

void JTAttachmentCell::downloadAttachmentAction()
{
    // Without a network or a live delegate the row keeps its download button, so the tap can be
    // repeated.
    if (!NSUtil::networkExist()) {
        auto alert = std::make_shared<ui::AlertView>("", kNoNetworkText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    delegate->downloadAttachment(part_);
    progress_->setHidden(false);
    downloadBtn_->setHidden(true);
}

void JTAttachmentCell::openAttachmentAction()
{
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    auto path = storedFile();
    if (!path)
        return;  // the file went away; the row offers nothing better until it is made again
    delegate->openAttachment(*path, part_);
}

void JTAttachmentCell::showAttachmentProgress(double fraction)
{
    openBtn_->setHidden(true);
    const double total = progress_->progressTotal();
    const double percent = fraction * 100;
    // The ring counts whole percents: 0.456 becomes 45.6 and is cut to 45, while 1.2 becomes 120
    // and is held at the total of 100 set in the constructor.
    progress_->setProgressCounter(
        percent > total ? total : static_cast<double>(static_cast<long>(percent)));
}

// The notification alone brings up the open button; the file is not looked up until that button is
// tapped.
void JTAttachmentCell::attachmentDownloadSuccess()
{
    progress_->setHidden(true);
    downloadBtn_->setHidden(true);
    openBtn_->setHidden(false);
    progress_->setProgressCounter(100);
}

// Empties the ring so that a retry starts from zero. When gone is false the download button
// returns; when it is true none of the three controls stays visible and the size text gives way to
// the reason.
void JTAttachmentCell::attachmentDownloadFail(bool gone)
{
    progress_->setHidden(true);
    progress_->setProgressCounter(0);
    openBtn_->setHidden(true);
    // Asking again cannot bring back a message the server no longer has.
    downloadBtn_->setHidden(gone);
    if (gone)
        sizeLabel_->setText(kNotOnServerText);
}

void JTAttachmentCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    // The constructor's x of 276 is this result for a width of 320; at 375 the slot moves to 331.
    // The three controls share one frame, so swapping them does not shift the row.
    const double x = bounds().size.width - 44;
    for (const auto& control : { std::static_pointer_cast<ui::View>(downloadBtn_),
             std::static_pointer_cast<ui::View>(openBtn_),
             std::static_pointer_cast<ui::View>(progress_) })
        control->setFrame({ x, 3, 44, 44 });
}
