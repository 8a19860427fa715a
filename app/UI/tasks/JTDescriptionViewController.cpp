// The description screen: viewing, editing and saving, and the comment format both ways.
#include "app/UI/tasks/JTDescriptionViewController.h"

#include "app/Categories/ui/NSUtilSaving.h"
#include "app/UI/tasks/internal/TaskChatNotifications.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/Alert.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace {

constexpr double kJpegQuality = 0.8;

}  // namespace

std::shared_ptr<JTDescriptionViewController> JTDescriptionViewController::create()
{
    return std::shared_ptr<JTDescriptionViewController>(new JTDescriptionViewController());
}

// Comment format ---------------------------------------------------------------------------------

std::optional<foundation::Array> JTDescriptionViewController::convertDataFromNet(
    const std::optional<std::string>& comment)
{
    // The result is nullopt when the comment is absent, isn't a JSON array or holds an element
    // that isn't an object. An empty array is a valid result and means a description without
    // content.
    if (!comment)
        return std::nullopt;
    const foundation::Value parsed = foundation::Json::parse(*comment);
    if (!parsed.isArray())
        return std::nullopt;
    // For example, [{"type":"text","content":"Hi"},{"type":"image","content":"u","w":5}] becomes
    // the string "Hi" followed by a dictionary with w 5, type "net" and tag "u".
    foundation::Array out;
    for (const auto& element : parsed.array()) {
        // One element of the wrong kind rejects the whole comment, while an object without content
        // is merely skipped.
        if (!element.isDictionary())
            return std::nullopt;
        const foundation::Dictionary& item = element.dictionary();
        const foundation::Value& content = item.get("content");
        if (content.isAbsent() || content.isNull())
            continue;
        if (item.get("type").string() == "text") {
            out.push_back(foundation::Value(content.string()));
            continue;
        }
        // Whatever isn't "text" is taken for a picture. Its other keys are carried over unchanged;
        // "content" moves to "tag", and the old "type" gives way to "net".
        foundation::Dictionary picture;
        for (const auto& [key, value] : item) {
            if (key != "type" && key != "content")
                picture.set(key, value);
        }
        picture.set("type", foundation::Value("net"));
        picture.set("tag", foundation::Value(content.string()));
        out.push_back(foundation::Value(std::move(picture)));
    }
    return out;
}

std::string JTDescriptionViewController::commentFromContent(const foundation::Array& content)
{
    // Empty content gives an empty string and not "[]"; content that can't be written as JSON
    // gives an empty string too.
    if (content.empty())
        return {};
    return foundation::Json::write(foundation::Value(content), true).value_or("");
}

void JTDescriptionViewController::setContent(const std::optional<std::string>& comment)
{
    // A comment that can't be read shows as an empty description. This may be called before the
    // view is loaded: the content is kept, and viewDidLoad hands it to the editor.
    analysizedContent_ = convertDataFromNet(comment).value_or(foundation::Array {});
    if (descriptionView_)
        descriptionView_->setContent(analysizedContent_);
}

// Screen states ----------------------------------------------------------------------------------

void JTDescriptionViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("描述", std::nullopt, "nav-bar_write_nm", std::nullopt, std::nullopt);
    view()->setBackgroundColor(ui::Color { 245.0 / 255, 245.0 / 255, 245.0 / 255, 1 });
    const ui::Size screen = ui::Screen::size();
    // Kept as a member because retracting must put the editor back into this frame after it filled
    // the screen. On a 375 by 667 screen it is 345 by 547 at (15, 10).
    descViewOrgFrame_ = { 15, 10, screen.width - 30, screen.height - 120 };
    auto self = std::static_pointer_cast<JTDescriptionViewController>(shared_from_this());
    // With nothing to view yet, the screen opens as a full-size editor straight away, and
    // viewWillAppear hides the navigation bar to match. This case never uses editingScreen_ unless
    // edit() is called.
    if (isEmpty_) {
        descriptionView_ = JTRichTextView::create({ 0, 0, screen.width, screen.height });
        descriptionView_->setWillBeEditable(true);
        descriptionView_->setEditable(true);
    } else {
        descriptionView_ = JTRichTextView::create(descViewOrgFrame_);
    }
    descriptionView_->setDelegate(self);
    descriptionView_->setContent(analysizedContent_);
    view()->addSubview(descriptionView_);
}

void JTDescriptionViewController::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(isEmpty_, animated);
}

void JTDescriptionViewController::edit()
{
    spreadDescriptionViewWithAnimation(false);
}

void JTDescriptionViewController::spreadDescriptionViewWithAnimation(bool animated)
{
    // editingScreen_ doubles as the mark that editing is on, so a second call while it is set does
    // nothing and can't push another screen.
    auto nav = navigationController();
    if (!nav || !descriptionView_ || editingScreen_)
        return;
    editingScreen_ = std::make_shared<ui::ViewController>();
    nav->pushViewController(editingScreen_, false);
    nav->setNavigationBarHidden(true, animated);
    auto canvas = editingScreen_->view();
    canvas->setBackgroundColor(ui::Color::clear());
    const ui::Size screen = ui::Screen::size();
    // The same editor view moves over to the pushed screen, so its content goes with it and needs
    // no copying back. descriptionView_ keeps it alive while it has no parent.
    descriptionView_->removeFromSuperview();
    descriptionView_->setWillBeEditable(true);
    descriptionView_->setFrame({ 0, 0, screen.width, screen.height });
    descriptionView_->setEditable(true);
    descriptionView_->layoutSubviews();
    canvas->addSubview(descriptionView_);
}

void JTDescriptionViewController::retractDescriptionViewWithComplete(std::function<void()> complete)
{
    // Undoes the spreading: the editor returns to this screen's view in its viewing frame before
    // the editing screen is popped, so the view below is complete when it shows.
    if (descriptionView_) {
        descriptionView_->removeFromSuperview();
        descriptionView_->setEditable(false);
        descriptionView_->setWillBeEditable(false);
        descriptionView_->setFrame(descViewOrgFrame_);
        descriptionView_->layoutSubviews();
        view()->addSubview(descriptionView_);
    }
    auto nav = navigationController();
    if (nav)
        nav->setNavigationBarHidden(false, false);
    // Popped only while it is on top; otherwise the pop would take away some other screen.
    if (nav && editingScreen_ && nav->topViewController() == editingScreen_)
        nav->popViewController(false);
    // Clearing this is what allows edit() to spread the editor again.
    editingScreen_.reset();
    if (complete)
        complete();
}

void JTDescriptionViewController::leaveEditing()
{
    // A screen that opened as an editor has no viewing state to return to, so it is popped as a
    // whole. Otherwise only the editing screen goes.
    if (isEmpty_) {
        if (auto nav = navigationController()) {
            nav->setNavigationBarHidden(false, false);
            nav->popViewController(true);
        }
        return;
    }
    retractDescriptionViewWithComplete(nullptr);
}

// Editor -----------------------------------------------------------------------------------------

void JTDescriptionViewController::richTextViewDidCancel(JTRichTextView&)
{
    // Cancelling is ignored during a save, because the upload still reads the editor's content and
    // its attachments.
    if (saving_)
        return;
    if (isEmpty_) {
        leaveEditing();
        return;
    }
    std::weak_ptr<JTDescriptionViewController> weak
        = std::static_pointer_cast<JTDescriptionViewController>(shared_from_this());
    // Editing changed the one editor view in place, so dropping the edits means loading the last
    // kept content into it again.
    retractDescriptionViewWithComplete([weak] {
        if (auto s = weak.lock(); s && s->descriptionView_)
            s->descriptionView_->setContent(s->analysizedContent_);
    });
}

// Shared by success and failure; it lifts the three locks set when the save began: the flag, the
// indicator and the blocked touches.
void JTDescriptionViewController::saveFinished()
{
    saving_ = false;
    NSUtil::dismissLoadinIndicator();
    if (descriptionView_)
        descriptionView_->setUserInteractionEnabled(true);
}

void JTDescriptionViewController::richTextViewWillFinishEdit(JTRichTextView& editor)
{
    if (saving_)
        return;
    // From here until saveFinished() a second save or a cancel returns at once, and the editor
    // takes no touches. The text must not change meanwhile, since it is read only after this
    // request has begun.
    saving_ = true;
    NSUtil::showLoadingIndicatorInView(descriptionView_);
    editor.setUserInteractionEnabled(false);

    // The pictures go out as tokens (their index here): the upload hands each back with its
    // link, and only then does its attachment change.
    auto attachments = std::make_shared<std::vector<std::shared_ptr<ImageTextAttachment>>>();
    std::vector<JTTaskLogic::DescriptionImage> images;
    for (const auto& addition : editor.additionImageSet()) {
        JTTaskLogic::DescriptionImage item;
        // An addition without an image, or one that fails to encode, still takes its place with
        // empty data, so the indexes in both lists stay in step.
        if (addition.image) {
            item.jpeg = addition.image->encodeJPEG(kJpegQuality).value_or(foundation::Data {});
            item.width = addition.image->size().width;
            item.height = addition.image->size().height;
        }
        // The index is the size before the attachment is added: three pictures get 0, 1 and 2, and
        // a piece that comes back with 1 changes the second attachment.
        item.object = foundation::Value(static_cast<std::int64_t>(attachments->size()));
        attachments->push_back(addition.object);
        images.push_back(std::move(item));
    }

    std::weak_ptr<JTDescriptionViewController> weak
        = std::static_pointer_cast<JTDescriptionViewController>(shared_from_this());
    // Shared by two blocks: the one that composes the comment fills it, and the success block
    // reads it. The screen thus keeps the content that was sent without reading the editor again.
    auto kept = std::make_shared<foundation::Array>();
    JTTaskLogic().uploadDescriptionWithTaskID(
        taskID, std::move(images),
        [attachments](const foundation::Dictionary& piece) {
            // An index outside the list is ignored, so an unexpected piece can't touch memory
            // beyond the attachments.
            const auto index = piece.get("object").longLongValue();
            if (index < 0 || static_cast<std::size_t>(index) >= attachments->size())
                return;
            foundation::Dictionary param;
            param.set("type", foundation::Value("net"));
            param.set("tag", foundation::Value(piece.get("url").string()));
            (*attachments)[static_cast<std::size_t>(index)]->imageParam = std::move(param);
        },
        [weak, kept](std::string& content) {
            // The content is read here and not before the request, because the block above swaps
            // links into the attachments and the comment has to contain them.
            auto s = weak.lock();
            if (!s || !s->descriptionView_)
                return;
            *kept = s->descriptionView_->content();
            content = commentFromContent(*kept);
        },
        [weak, kept](const std::string& comment) {
            foundation::logInfo("tasks", "上传描述成功");
            // The rest changes views and posts to observers, so it is moved to the main queue. The
            // screen is held weakly and may be gone by then, in which case nothing is posted.
            foundation::DispatchQueue::main()->async([weak, kept, comment] {
                auto s = weak.lock();
                if (!s)
                    return;
                // The sent content goes through both conversions, so it ends up in the same form
                // as a description set through setContent(), and a later cancel restores this
                // version.
                s->analysizedContent_
                    = convertDataFromNet(commentFromContent(*kept)).value_or(foundation::Array {});
                foundation::Dictionary info;
                info.set(taskntf::kContentKey, foundation::Value(comment));
                foundation::NotificationCenter::defaultCenter().post(
                    taskntf::kDescriptionDidSave, foundation::Value(), info);
                // Leaving may pop this screen off the stack; the strong pointer s keeps it alive
                // for saveFinished() on the next line.
                s->leaveEditing();
                s->saveFinished();
            });
        },
        [weak](const std::optional<JTError>&) {
            foundation::DispatchQueue::main()->async([weak] {
                auto s = weak.lock();
                if (!s)
                    return;
                // After a failure the editor stays open with its text and takes touches again, so
                // the user can retry or cancel.
                s->saveFinished();
                foundation::logInfo("tasks", kSaveFailedText);
                // The message goes onto the editing screen while there is one, as that screen lies
                // over this one's view.
                Alert::showPopInfoWithTimeout(
                    s->editingScreen_ ? s->editingScreen_->view() : s->view(), kSaveFailedText);
            });
        });
}
