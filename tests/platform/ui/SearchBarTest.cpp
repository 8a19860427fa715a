/*
 * Checks what a SearchBar tells its delegate, how it lays out its field and cancel button, and how
 * it is drawn. A Recorder turns each callback into a line of text, and the table-driven test
 * replays user actions in a window and compares the whole list, so order and repetition count as
 * much as content. Other tests call the bar or its field directly to separate user input from
 * changes made by code. The last one renders three bars and samples pixels.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

// Logs the questions as well as the notifications, so a refused begin or end shows as a "should"
// line with no "did" line after it. The two flags are the answers given to those questions.
class Recorder : public SearchBarDelegate {
public:
    std::vector<std::string> events;
    bool allowBegin = true;
    bool allowEnd = true;

    std::optional<bool> searchBarShouldBeginEditing(SearchBar&) override
    {
        events.push_back("should begin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { events.push_back("did begin"); }
    std::optional<bool> searchBarShouldEndEditing(SearchBar&) override
    {
        events.push_back("should end");
        return allowEnd;
    }
    void searchBarTextDidEndEditing(SearchBar&) override { events.push_back("did end"); }
    void textDidChange(SearchBar&, const std::string& text) override
    {
        events.push_back("text " + text);
    }
    void searchBarSearchButtonClicked(SearchBar& bar) override
    {
        // Reads the text from the bar at the time of the callback, so the log shows that the bar
        // already holds what was typed.
        events.push_back("search " + bar.text());
    }
    void searchBarCancelButtonClicked(SearchBar&) override { events.push_back("cancel"); }
};

class SearchBarTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        recorder = std::make_shared<Recorder>();
        bar = std::make_shared<SearchBar>(Rect { 0, 64, 375, 44 });
        bar->setPlaceholder("搜索");
        bar->setDelegate(recorder);
        window->addSubview(bar);
        window->layoutIfNeeded();
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<SearchBar> bar;
};

enum class Act { TapField, Type, Backspace, Return, TapClear, TapCancel, Resign };
struct Step {
    Act act;
    // Only the Type action reads this; the default lets the other steps be written as an action
    // alone.
    std::string text = {};
};
struct EventsCase {
    const char* name;
    bool allowBegin, allowEnd, showsCancel;
    std::vector<Step> steps;
    std::vector<std::string> events;
    bool editingAtEnd;
    std::string textAtEnd;
};
// GoogleTest finds this overload by argument type and prints the case's name in messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const EventsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchBarEventsTest : public SearchBarTest,
                            public ::testing::WithParamInterface<EventsCase> { };

TEST_P(SearchBarEventsTest, UserActionsReachTheDelegateInOrder)
{
    const EventsCase& c = GetParam();
    recorder->allowBegin = c.allowBegin;
    recorder->allowEnd = c.allowEnd;
    bar->setShowsCancelButton(c.showsCancel);
    window->layoutIfNeeded();
    // The field belongs to the bar, which the fixture keeps alive for the whole test, so the
    // reference stays valid through all steps.
    TextField& field = bar->searchField();
    for (const Step& s : c.steps) {
        // Settles the layout left by the previous step, so that taps aim at current positions.
        window->layoutIfNeeded();
        switch (s.act) {
        case Act::TapField:
            ASSERT_TRUE(drive::tap(field));
            break;
        case Act::Type:
            drive::typeText(*window, s.text);
            break;
        case Act::Backspace:
            window->pressBackspace();
            break;
        case Act::Return:
            window->pressReturnKey();
            break;
        case Act::TapClear: {
            // The clear button's rect is in the field's coordinates, while tapAt takes a window
            // point; a null target converts to the window.
            Point p = field.convertPointTo(field.clearButtonRect().center(), nullptr);
            drive::tapAt(*window, p);
            break;
        }
        case Act::TapCancel:
            // Finds the button by its title, so it needs a case with showsCancel set; otherwise
            // the assertion ends the test.
            ASSERT_TRUE(drive::tapButton(*window, "取消"));
            break;
        case Act::Resign:
            bar->resignFirstResponder();
            break;
        }
    }
    EXPECT_EQ(recorder->events, c.events);
    EXPECT_EQ(field.isEditing(), c.editingAtEnd);
    EXPECT_EQ(bar->text(), c.textAtEnd);
}

// Each change reports the whole text and not the added part, as "text 张" and then "text 张三" show.
// Cancel is only reported: the bar itself keeps the text and goes on editing. In
// RefusedEndKeepsEditing the "x" still arrives after the resign, which proves that the field never
// stopped.
INSTANTIATE_TEST_SUITE_P(, SearchBarEventsTest,
    ::testing::Values(
        EventsCase { "TypeSearchAndCancel", true, true, true,
            { { Act::TapField }, { Act::Type, "张" }, { Act::Type, "三" }, { Act::Return },
                { Act::TapCancel } },
            { "should begin", "did begin", "text 张", "text 张三", "search 张三", "cancel" }, true,
            "张三" },
        EventsCase { "BackspaceAndClearChangeTheText", true, true, false,
            { { Act::TapField }, { Act::Type, "ab" }, { Act::Backspace }, { Act::TapClear } },
            { "should begin", "did begin", "text ab", "text a", "text " }, true, "" },
        EventsCase { "RefusedBeginTakesNoText", false, true, false,
            { { Act::TapField }, { Act::Type, "ab" } }, { "should begin" }, false, "" },
        EventsCase { "EndingEditing", true, true, false, { { Act::TapField }, { Act::Resign } },
            { "should begin", "did begin", "should end", "did end" }, false, "" },
        EventsCase { "RefusedEndKeepsEditing", true, false, false,
            { { Act::TapField }, { Act::Resign }, { Act::Type, "x" } },
            { "should begin", "did begin", "should end", "text x" }, true, "x" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchBarTest, CancelButtonTakesItsPlaceFromTheField)
{
    // A margin of 8 on every side of the 375 by 44 bar leaves 375 - 16 = 359 by 44 - 16 = 28.
    EXPECT_EQ(bar->searchField().frame(), (Rect { 8, 8, 359, 28 }));
    EXPECT_FALSE(drive::tapButton(*window, "取消"));
    bar->setShowsCancelButton(true, true);
    window->layoutIfNeeded();
    Rect cancel = bar->cancelButton().frame();
    EXPECT_FALSE(bar->cancelButton().isHidden());
    // The button ends at 367, keeping the same margin, and the field gives up the button's width
    // plus a gap of 8.
    EXPECT_EQ(cancel.maxX(), 375 - 8);
    EXPECT_EQ(bar->searchField().frame().maxX(), cancel.x() - 8);
    EXPECT_TRUE(drive::tapButton(*window, "取消"));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "cancel" }));
    bar->setShowsCancelButton(false);
    window->layoutIfNeeded();
    EXPECT_TRUE(bar->cancelButton().isHidden());
    // Hiding the button has to give the field its full width back.
    EXPECT_EQ(bar->searchField().frame().width(), 359);
}

TEST_F(SearchBarTest, SettersTellNobody)
{
    // Changes made by code are not user input, so none of these setters may reach the delegate.
    bar->setText("李四");
    bar->setPlaceholder("搜索联系人");
    bar->setShowsCancelButton(true);
    EXPECT_EQ(bar->text(), "李四");
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(SearchBarTest, AFieldThatOutlivesItsBarTellsNobody)
{
    ASSERT_TRUE(drive::tap(bar->searchField()));
    // Shares ownership of the field, so that it survives the bar that made it.
    auto field = std::static_pointer_cast<TextField>(bar->searchField().shared_from_this());
    bar->removeFromSuperview();  // ends editing while the bar still lives
    EXPECT_EQ(recorder->events.back(), "did end");
    bar.reset();
    // Drops the events of the normal ending, so anything recorded from here on would come through
    // the orphaned field.
    recorder->events.clear();
    // Calls the field directly because it is no longer in the window. The text must still change,
    // so the field keeps working without its bar.
    field->insertText("x");
    field->returnKeyPressed();
    EXPECT_EQ(field->text(), "x");
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(SearchBarTest, Renders)
{
    window->setBackgroundColor(Color::white());
    bar->setShowsCancelButton(true);
    auto tinted = std::make_shared<SearchBar>(Rect { 0, 120, 375, 44 });
    tinted->setPlaceholder("搜索");
    tinted->setBarTintColor(Color::rgb(92, 154, 254));
    tinted->setText("王五");
    window->addSubview(tinted);
    // A strip 10 wide with a darker line in its last point, so the bar's fill and its bottom edge
    // can be told apart after drawing.
    ImageContext stripes({ 10, 44 }, 2);
    stripes.context().fillRect({ 0, 0, 10, 44 }, Color::rgb(245, 245, 245));
    stripes.context().fillRect({ 0, 43, 10, 1 }, Color::rgb(220, 220, 220));
    auto imaged = std::make_shared<SearchBar>(Rect { 0, 176, 375, 44 });
    imaged->setPlaceholder("搜索");
    imaged->setBackgroundImage(stripes.makeImage());
    window->addSubview(imaged);
    saveArtifact(*window, "search-bar", "search");

    using testing::colorAt;
    using testing::colorNear;
    using testing::pixelsUnlike;
    auto img = Renderer::renderImage(*window);
    // Gives a rect in window coordinates, which are the ones the rendered image is sampled in.
    auto inWindow = [](View& v, const Rect& r) { return v.convertRectTo(r, nullptr); };
    // The bar behind each field: the default grey, the tint, the image's fill and its last line.
    EXPECT_TRUE(colorNear(colorAt(*img, { 2, 66 }), Color::rgb(201, 201, 206)));
    EXPECT_TRUE(colorNear(colorAt(*img, { 2, 122 }), Color::rgb(92, 154, 254)));
    EXPECT_TRUE(colorNear(colorAt(*img, { 2, 180 }), Color::rgb(245, 245, 245)));
    // The third bar starts at 176 and the image's dark line fills its last point, from 219 to 220,
    // so 219.75 falls inside that line.
    EXPECT_TRUE(colorNear(colorAt(*img, { 2, 219.75 }), Color::rgb(220, 220, 220)));

    // The white field, its magnifier, and the placeholder in light grey: no dark pixel in it.
    TextField& field = bar->searchField();
    const Rect fieldFrame = inWindow(field, field.bounds());
    EXPECT_TRUE(
        colorNear(colorAt(*img, { fieldFrame.midX(), fieldFrame.y() + 3 }), Color::white()));
    EXPECT_GT(
        pixelsUnlike(*img, inWindow(bar->searchIcon(), bar->searchIcon().bounds()), Color::white()),
        20)
        << "the magnifier";
    const Rect placeholder = inWindow(field, field.textRect());
    EXPECT_GT(pixelsUnlike(*img, placeholder, Color::white()), 50) << "the placeholder";
    // The larger tolerance lets light grey pass for white. Over 50 pixels differ under the default
    // and none here, so the placeholder is present but pale.
    EXPECT_EQ(pixelsUnlike(*img, placeholder, Color::white(), 0.5), 0) << "drawn light";
    // The tinted bar's field shows its text, dark.
    TextField& tintedField = tinted->searchField();
    EXPECT_GT(
        pixelsUnlike(*img, inWindow(tintedField, tintedField.textRect()), Color::white(), 0.5), 50)
        << "the text";
    // The cancel button's title on the grey bar; the others have no button.
    Button& cancel = bar->cancelButton();
    // Compared with the bar's grey instead of white, because the button has no white field behind
    // its title.
    EXPECT_GT(pixelsUnlike(*img, inWindow(cancel, cancel.bounds()), Color::rgb(201, 201, 206)), 50)
        << "the cancel button";
    EXPECT_TRUE(tinted->cancelButton().isHidden());
    // This x lies 20 points past the end of the first bar's shortened field, and 144 is about
    // mid-height of the tinted bar at 120. White there means its field was not shortened.
    EXPECT_TRUE(colorNear(colorAt(*img, { fieldFrame.maxX() + 20, 122 + 22 }), Color::white()))
        << "the tinted field reaches where the cancel button would be";
}

}  // namespace
}  // namespace ui
