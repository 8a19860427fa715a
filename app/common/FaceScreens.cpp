// The avatars, emotion pads, web page and search row as `orbalt --open NAME` shows them, with
// stand-in people and pages.
#include "app/common/internal/CommonScreenGroups.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/FaceButton.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTEmotionPad.h"
#include "app/common/JTGroupAvatarView.h"
#include "app/common/JTSearchDisplayCell.h"
#include "app/common/JTWebViewController.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/ScreenRegistry.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A plain screen whose view a function fills.
class StandInScreen : public RXBaseViewController {
public:
    // The fill function stays in the screen for its whole life, so whatever it captures, such as
    // the input and button of the face keyboard, lives as long as the screen does.
    StandInScreen(std::string title, std::function<void(ui::View&)> fill)
        : title_(std::move(title))
        , fill_(std::move(fill))
    {
    }
    // The base class loads first and the title is set next, so the fill function adds its subviews
    // to a view that is already set up.
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        setNavBarWithTitle(title_);
        fill_(*view());
    }

private:
    std::string title_;
    std::function<void(ui::View&)> fill_;
};

// The screen is wrapped in a navigation controller that becomes the window's root, which gives it
// a bar for its title and lets it push further screens.
void openInNavigation(ui::Window& window, std::shared_ptr<ui::ViewController> screen)
{
    window.setRootViewController(ui::NavigationController::create(std::move(screen)));
}

// Every person gets the same phone number; only the id and the name tell them apart.
std::shared_ptr<JTContacter> standInPerson(std::string id, std::string name)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = std::move(id);
    c->name = std::move(name);
    c->phone = "13800001111";
    return c;
}

// The text the older keyboard edits, shown with its caret as "|".
class CaretLabel : public ui::Label, public FaceTextInput {
public:
    using ui::Label::Label;
    // Returns the plain text without the caret bar. The keyboard edits what it reads here, so a
    // "|" from the label would otherwise end up in the text and shift the caret.
    [[nodiscard]] std::string text() const override { return text_; }
    // The range is left as it was, so a caller that changes the text sets the caret afterwards;
    // each of the two calls redraws the label.
    void setText(const std::string& text) override
    {
        text_ = text;
        refresh();
    }
    [[nodiscard]] foundation::TextRange selectedRange() const override { return range_; }
    void setSelectedRange(foundation::TextRange range) override
    {
        range_ = range;
        refresh();
    }

private:
    // Draws the text cut in two at the caret, with the bar between: "你好" with location 1 shows as
    // "你|好". The call names ui::Label because a plain setText would reach the override above,
    // which calls refresh again without end. The length of the range is not shown.
    void refresh()
    {
        ui::Label::setText(foundation::substringToIndex(text_, range_.location) + "|"
            + foundation::substringFromIndex(text_, range_.location));
    }
    // The text without the bar; the label's own text is derived from this and the range.
    std::string text_;
    foundation::TextRange range_;
};

}  // namespace

// Each entry has a name, a description and a function that fills the window. Only the face
// keyboard gives a second function, which acts on a window the first one has filled; the others
// pass null.
void registerFaceScreens(ScreenRegistry& registry)
{
    registry.add({ "avatars", "Avatars: names, a group picture and a group's member triangle",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<StandInScreen>("头像", [](ui::View& view) {
                double x = 20;
                for (const char* name : { "张三", "欧阳小明", "李", "王五" }) {
                    view.addSubview(JTAvatarImageView::createWithName({ x, 20, 50, 50 }, name));
                    // Pictures 50 wide at steps of 70 leave gaps of 20: they start at 20, 90, 160
                    // and 230.
                    x += 70;
                }
                auto group = JTAvatarNewImageView::createWithName({ 20, 100, 50, 50 }, "项目群");
                view.addSubview(group);
                auto composite = JTAvatarNewImageView::create({ 90, 100, 50, 50 });
                // Three members are handed over directly, so this picture is composed from their
                // names and not from a group name like the one to its left.
                composite->refreshAvatarWithcontacterArray(
                    { standInPerson("1", "张三"), standInPerson("2", "李四"),
                        standInPerson("3", "王五") },
                    "room1", nullptr);
                view.addSubview(composite);
                auto session = std::make_shared<JTSessionInfo>("room1");
                // The session gets an empty room model before the avatar view is built from it.
                session->roomInfoModel = std::make_shared<RoomInfoModel>();
                view.addSubview(
                    std::make_shared<JTGroupAvatarView>(ui::Rect { 160, 100, 50, 50 }, session));
            }));
        },
        nullptr });

    registry.add({ "emotion-pad", "Emotion pad of the chat input, paged for the screen height",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<StandInScreen>("表情", [](ui::View& view) {
                ui::Size screen = ui::Screen::size();
                // The pad's lower edge lands at the screen height less this offset, which is the
                // bottom of a view that starts that far down. At height 667 the pad starts at 667
                // - 64 - 216 = 387, at 736 it starts at 458.
                double top = screen.height == 736 ? 62 : 64;
                view.addSubview(
                    JTEmotionPad::create({ 0, screen.height - top - 216, screen.width, 216 }, {}));
            }));
        },
        nullptr });

    registry.add({ "face-keyboard", "The older emotion keyboard of the comment bar",
        [](ui::Window& window) {
            auto input = std::make_shared<CaretLabel>(ui::Rect { 20, 20, 280, 30 });
            input->setText("你好");
            // The caret stands between the two characters, so an insertion and a deletion both
            // have text to work on and the label shows where they happen.
            input->setSelectedRange({ 1, 0 });
            auto button = std::make_shared<FaceButton>(ui::Rect { 20, 60, 40, 40 });
            // Must be set before the button first gets focus: the keyboard reads it once, when it
            // is built, to decide whether the send key shows.
            button->isMessage = true;
            button->inputTextView = input;
            button->setTitle("表情");
            button->setTitleColor(ui::Color::tint());
            // Input and button are captured by shared_ptr because the view that will hold them
            // does not exist until the screen loads.
            openInNavigation(
                window, std::make_shared<StandInScreen>("评论", [input, button](ui::View& view) {
                    view.addSubview(input);
                    view.addSubview(button);
                    // The action uses the control it is given; capturing the button in its own
                    // action would keep it alive for good.
                    button->addAction([](ui::Control& c) { c.becomeFirstResponder(); },
                        ui::ControlEvent::TouchUpInside);
                }));
        },
        [](ui::Window& window) {
            // Giving the button focus has the same effect as pressing it, so the keyboard comes up
            // without a touch.
            for (const auto& b : ui::drive::findAllOf<FaceButton>(window))
                b->becomeFirstResponder();
        } });

    registry.add({ "web-page", "In-app web page in one-page mode with the download button",
        [](ui::Window& window) {
            auto page = std::make_shared<JTWebViewController>(
                ui::WebRequest { "about:blank", "GET" }, "帮助", false);
            // Set before the page goes into the window, so the mode is in place by the time it is
            // shown.
            page->isShow = true;
            openInNavigation(window, page);
        },
        nullptr });

    registry.add({ "search-cell", "Rows of the global search: a contact, a task, a group",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<StandInScreen>("搜索", [](ui::View& view) {
                double width = ui::Screen::size().width;
                // Each hit fills only the fields that go with its searchType: 1 carries a contact,
                // 2 a task, and 0 a session with a line of detail text.
                std::vector<JTSearchResultObject> hits(3);
                hits[0].searchType = 1;
                hits[0].searchKey = "张";
                hits[0].contacter = standInPerson("1", "张三");
                hits[1].searchType = 2;
                hits[1].searchKey = "周报";
                hits[1].taskInfo = std::make_shared<JTTaskInfo>();
                hits[1].taskInfo->name = "提交周报";
                hits[2].searchType = 0;
                hits[2].searchKey = "项目";
                hits[2].detailText = "张三: 明天开会";
                hits[2].sessionInfo = std::make_shared<JTSessionInfo>("room1");
                hits[2].sessionInfo->sessionName = "项目群";
                hits[2].sessionInfo->roomInfoModel = std::make_shared<RoomInfoModel>();
                double y = 0;
                for (const auto& hit : hits) {
                    // The cells are built and placed by hand, without a table, so each needs its
                    // own frame; y moves down one row height per hit.
                    auto cell = std::make_shared<JTSearchDisplayCell>(
                        ui::TableViewCellStyle::Default, "search", hit, true);
                    cell->setFrame({ 0, y, width, JTSearchDisplayCell::kRowHeight });
                    view.addSubview(cell);
                    y += JTSearchDisplayCell::kRowHeight;
                }
            }));
        },
        nullptr });
}
