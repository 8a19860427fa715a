/*
 * Runs a SearchDisplayController through whole searches: tapping the bar's field begins one,
 * typing asks the delegate whether to reload and shows the results table over the screen, and
 * Cancel ends it. One Results object answers as delegate, data source and table delegate, so the
 * text last asked about decides the rows the table then reads. Flow cases compare the event log
 * and the final state, while the other tests cover placement, the no-results label, drawing and
 * what happens when the controller or the screen goes first.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

// Answers for the results table: `rowsFor[text]` rows per section for the text asked last.
class Results : public SearchDisplayDelegate, public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> events;
    std::map<std::string, std::vector<long>> rowsFor;
    std::vector<long> rows;
    bool reload = true;
    std::vector<IndexPath> selected;

    void searchDisplayControllerWillBeginSearch(SearchDisplayController& c) override
    {
        // The suffix records isActive at the moment of the call, which pins down that the search
        // turns active between the two begin events.
        events.push_back(std::string("will begin") + (c.isActive() ? " active" : ""));
    }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController& c) override
    {
        events.push_back(std::string("did begin") + (c.isActive() ? " active" : ""));
    }
    void searchDisplayControllerWillEndSearch(SearchDisplayController& c) override
    {
        // Notes the text and whether the table still has a superview. Comparing this with the
        // matching end event shows what the controller clears in between.
        events.push_back("will end text " + c.searchBar()->text()
            + (c.searchResultsTableView()->superview() ? " shown" : ""));
    }
    void searchDisplayControllerDidEndSearch(SearchDisplayController& c) override
    {
        events.push_back("did end text " + c.searchBar()->text()
            + (c.searchResultsTableView()->superview() ? " shown" : ""));
    }
    std::optional<bool> shouldReloadTableForSearchString(
        SearchDisplayController&, const std::string& text) override
    {
        events.push_back("reload? " + text);
        // A text that isn't listed gets an empty entry and so no sections. The rows are replaced
        // even when the answer below is false, so a refused reload leaves the data source ahead of
        // the table.
        rows = rowsFor[text];
        return reload;
    }

    long numberOfSections(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long s) override { return rows[std::size_t(s)]; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override
    {
        auto cell = std::make_shared<TableViewCell>();
        // The label reads as section.row, so a cell can be traced to its place when a check fails.
        cell->textLabel().setText(std::to_string(p.section) + "." + std::to_string(p.row));
        return cell;
    }
    void didSelectRow(TableView&, IndexPath p) override { selected.push_back(p); }
};

class SearchDisplayControllerTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        contents = std::make_shared<ViewController>();
        window->setRootViewController(contents);
        // The bar ends at 20 + 44 = 64, which is where the results table is expected to begin.
        bar = std::make_shared<SearchBar>(Rect { 0, 20, 375, 44 });
        contents->view()->addSubview(bar);
        controller = std::make_unique<SearchDisplayController>(bar, contents);
        results = std::make_shared<Results>();
        controller->setDelegate(results);
        controller->setSearchResultsDataSource(results);
        controller->setSearchResultsDelegate(results);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // Destroys the controller before the base fixture takes down what it set up.
        controller.reset();
        UiTest::TearDown();
    }
    [[nodiscard]] bool tableShown() const
    {
        // Needs contents to be alive, so a test that has released the screen must look at the
        // table's superview itself.
        return controller->searchResultsTableView()->superview() == contents->view();
    }
    [[nodiscard]] long shownRows() const
    {
        // Counts what the table reports and not what Results holds, which is how a skipped reload
        // can be noticed.
        const TableView& table = *controller->searchResultsTableView();
        long rows = 0;
        for (long s = 0; s < table.numberOfSections(); ++s)
            rows += table.numberOfRowsInSection(s);
        return rows;
    }
    // A failed assertion here returns from this helper only; the calling test carries on.
    void begin() { ASSERT_TRUE(drive::tap(bar->searchField())); }

    std::shared_ptr<ViewController> contents;
    std::shared_ptr<SearchBar> bar;
    std::unique_ptr<SearchDisplayController> controller;
    std::shared_ptr<Results> results;
};

enum class Act { Type, Backspace, TapClear, TapCancel };
struct Step {
    Act act;
    std::string text = {};
};
struct FlowCase {
    const char* name;
    // The steps come after the tap that begins the search, so an empty list still means an active
    // one.
    std::vector<Step> steps;
    std::vector<std::string> events;
    bool activeAtEnd;
    bool tableShownAtEnd;
    std::string textAtEnd;
};
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchDisplayFlowTest : public SearchDisplayControllerTest,
                              public ::testing::WithParamInterface<FlowCase> { };

TEST_P(SearchDisplayFlowTest, UserActionsDriveTheSearch)
{
    const FlowCase& c = GetParam();
    begin();
    EXPECT_TRUE(bar->showsCancelButton());
    for (const Step& s : c.steps) {
        // Typing can bring up the table and change the field, so the layout is settled before the
        // next tap is aimed.
        window->layoutIfNeeded();
        switch (s.act) {
        case Act::Type:
            drive::typeText(*window, s.text);
            break;
        case Act::Backspace:
            window->pressBackspace();
            break;
        case Act::TapClear: {
            TextField& field = bar->searchField();
            drive::tapAt(*window, field.convertPointTo(field.clearButtonRect().center(), nullptr));
            break;
        }
        case Act::TapCancel:
            ASSERT_TRUE(drive::tapButton(*window, "取消"));
            break;
        }
    }
    EXPECT_EQ(results->events, c.events);
    // activeAtEnd stands for three things that must agree: the controller is active, the cancel
    // button shows and the field is editing.
    EXPECT_EQ(controller->isActive(), c.activeAtEnd);
    EXPECT_EQ(bar->showsCancelButton(), c.activeAtEnd);
    EXPECT_EQ(tableShown(), c.tableShownAtEnd);
    EXPECT_EQ(bar->text(), c.textAtEnd);
    EXPECT_EQ(bar->searchField().isEditing(), c.activeAtEnd);
}

// BeginOnly shows that the table waits for text. In CancelEndsTheSearch "will end" still sees the
// text "ab" and the table, while "did end" sees neither, so both are cleared between the two
// calls.
INSTANTIATE_TEST_SUITE_P(, SearchDisplayFlowTest,
    ::testing::Values(
        FlowCase { "BeginOnly", {}, { "will begin", "did begin active" }, true, false, "" },
        FlowCase { "EveryChangeAsksAgain",
            { { Act::Type, "张" }, { Act::Type, "三" }, { Act::Backspace } },
            { "will begin", "did begin active", "reload? 张", "reload? 张三", "reload? 张" }, true,
            true, "张" },
        FlowCase { "EmptyTextHidesTheResultsAndAsksNothing",
            { { Act::Type, "ab" }, { Act::TapClear } },
            { "will begin", "did begin active", "reload? ab" }, true, false, "" },
        FlowCase { "CancelEndsTheSearch", { { Act::Type, "ab" }, { Act::TapCancel } },
            { "will begin", "did begin active", "reload? ab", "will end text ab shown",
                "did end text " },
            false, false, "" },
        FlowCase { "CancelWithoutText", { { Act::TapCancel } },
            { "will begin", "did begin active", "will end text ", "did end text " }, false, false,
            "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchDisplayControllerTest, ResultsCoverTheScreenBelowTheBar)
{
    results->rowsFor["a"] = { 2 };
    begin();
    drive::typeText(*window, "a");
    ASSERT_TRUE(tableShown());
    // The window is 667 high, and 667 - 64 leaves 603 below the bar.
    EXPECT_EQ(controller->searchResultsTableView()->frame(), (Rect { 0, 64, 375, 603 }));
    // On top of what the screen shows, so taps reach the results.
    EXPECT_EQ(contents->view()->subviews().back(), controller->searchResultsTableView());
    window->layoutIfNeeded();
    // Laying out first creates the cells; the assertion guards against a row that has none.
    auto cell = controller->searchResultsTableView()->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(drive::tap(*cell));
    EXPECT_EQ(results->selected, (std::vector<IndexPath> { { 0, 1 } }));
}

TEST_F(SearchDisplayControllerTest, ABarOffTheScreenLeavesTheWholeScreenToTheResults)
{
    bar->removeFromSuperview();
    controller->setActive(true);
    // Setting the text from code triggers no search, so the direct insert that follows is what
    // asks for a reload. It goes straight to the field because the bar is in no window.
    bar->setText("a");
    bar->searchField().insertText("b");
    ASSERT_TRUE(tableShown());
    // With no bar above it the table starts at 0 and takes all 667 points.
    EXPECT_EQ(controller->searchResultsTableView()->frame(), (Rect { 0, 0, 375, 667 }));
}

TEST_F(SearchDisplayControllerTest, EachReloadShowsTheRowsOfItsText)
{
    // One number per section: "a" has 2 + 3 = 5 rows, "ab" has 1 and "abc" has no sections at all.
    results->rowsFor = { { "a", { 2, 3 } }, { "ab", { 1 } }, { "abc", {} } };
    begin();
    struct Case {
        const char* typed;
        long rows;
        bool noResults;
    };
    // Each case adds to the text left by the one before. "\b" stands for the backspace key, which
    // turns "abc" back into "ab" and must bring its single row back.
    for (const Case& c : { Case { "a", 5, false }, Case { "b", 1, false }, Case { "c", 0, true },
             Case { "\b", 1, false } }) {
        SCOPED_TRACE(c.typed);
        if (std::string(c.typed) == "\b")
            window->pressBackspace();
        else
            drive::typeText(*window, c.typed);
        EXPECT_EQ(shownRows(), c.rows);
        const auto& label = controller->noResultsLabel();
        // The label stays in the table throughout, so whether results exist shows in its
        // visibility and not in its superview.
        EXPECT_EQ(label->superview(), controller->searchResultsTableView());
        EXPECT_EQ(drive::isShown(*label), c.noResults);
        EXPECT_EQ(label->text(), SearchDisplayController::kNoResultsText);
    }
}

TEST_F(SearchDisplayControllerTest, ARefusedReloadKeepsTheRowsShown)
{
    results->rowsFor = { { "a", { 2 } }, { "ab", {} } };
    begin();
    drive::typeText(*window, "a");
    // Results now holds no rows for "ab", but the table was told not to reload. Seeing 2 rows and
    // no label proves that it still shows those of "a".
    results->reload = false;
    drive::typeText(*window, "b");
    EXPECT_EQ(results->events.back(), "reload? ab");
    EXPECT_TRUE(tableShown());
    EXPECT_EQ(shownRows(), 2);
    EXPECT_FALSE(drive::isShown(*controller->noResultsLabel()));
}

TEST_F(SearchDisplayControllerTest, TheEmptyResultLabelKeepsTheTextItsOwnerGave)
{
    begin();
    drive::typeText(*window, "x");
    ASSERT_TRUE(drive::findShownByText(*window, "无结果"));
    controller->noResultsLabel()->setText("");
    // A second search without results would be the moment for the default text to come back, so
    // the label is checked again after it.
    drive::typeText(*window, "y");
    EXPECT_EQ(controller->noResultsLabel()->text(), "");
    EXPECT_FALSE(drive::findShownByText(*window, "无结果"));
}

TEST_F(SearchDisplayControllerTest, ABarThatOutlivesItsControllerSearchesNothing)
{
    begin();
    drive::typeText(*window, "a");
    ASSERT_TRUE(tableShown());
    // Keeps the table alive beyond its controller, so its superview can still be read.
    auto table = controller->searchResultsTableView();
    controller.reset();
    EXPECT_EQ(table->superview(), nullptr);
    results->events.clear();
    drive::typeText(*window, "b");
    ASSERT_TRUE(drive::tapButton(*window, "取消"));
    EXPECT_TRUE(results->events.empty());
    // Clearing the text on Cancel is the controller's work. Without it the bar keeps "ab",
    // including the letter typed after the controller was gone.
    EXPECT_EQ(bar->text(), "ab");
}

TEST_F(SearchDisplayControllerTest, NothingIsAskedOnceTheScreenIsGone)
{
    begin();
    window->setRootViewController(nullptr);
    std::weak_ptr<ViewController> gone = contents;
    contents.reset();
    // The controller still exists here, so this shows that it doesn't keep the screen alive. The
    // bar survives through the fixture's own pointer.
    ASSERT_TRUE(gone.expired());
    bar->searchField().insertText("a");
    // The log stops at the begin events: the insert neither asks for a reload nor ends the search.
    EXPECT_EQ(results->events, (std::vector<std::string> { "will begin", "did begin active" }));
    EXPECT_EQ(controller->searchResultsTableView()->superview(), nullptr);
}

TEST_F(SearchDisplayControllerTest, Renders)
{
    results->rowsFor = { { "张", { 2, 1 } } };
    begin();
    drive::typeText(*window, "张");
    window->layoutIfNeeded();
    saveArtifact(*window, "search-display-rows", "search");

    using testing::pixelsUnlike;
    auto inWindow = [](View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    TableView& table = *controller->searchResultsTableView();
    Label& noResults = *controller->noResultsLabel();
    auto rows = Renderer::renderImage(*window);
    // Every row is drawn white with its text, dark, on it.
    ASSERT_EQ(table.visibleCells().size(), 3u);
    for (const auto& cell : table.visibleCells()) {
        SCOPED_TRACE(cell->textLabel().text());
        const Rect row = inWindow(*cell);
        // Samples near the right end of the row, away from the text, to see the background alone.
        EXPECT_TRUE(testing::colorNear(
            testing::colorAt(*rows, { row.maxX() - 10, row.midY() }), Color::white()));
        EXPECT_GT(pixelsUnlike(*rows, inWindow(cell->textLabel()), Color::white(), 0.5), 20);
    }
    EXPECT_GT(pixelsUnlike(*rows, inWindow(bar->cancelButton()), Color::rgb(201, 201, 206)), 50)
        << "the cancel button";
    // Taken while the table still has rows, because the next search leaves no row to ask for.
    const Rect firstRow = table.convertRectTo(table.rectForRow({ 0, 0 }), nullptr);

    // The text becomes "张x", which rowsFor doesn't list, so the search finds nothing.
    drive::typeText(*window, "x");
    window->layoutIfNeeded();
    saveArtifact(*window, "search-display-empty", "search");
    auto empty = Renderer::renderImage(*window);
    // No rows: the first row's place is blank, and the label shows in grey, with nothing dark.
    EXPECT_EQ(pixelsUnlike(*empty, firstRow, Color::white()), 0);
    EXPECT_GT(pixelsUnlike(*empty, inWindow(noResults), Color::white()), 50) << "无结果";
    EXPECT_EQ(pixelsUnlike(*empty, inWindow(noResults), Color::white(), 0.5), 0);
}

}  // namespace
}  // namespace ui
