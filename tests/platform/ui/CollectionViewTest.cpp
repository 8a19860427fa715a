/*
 * Checks a collection view with a flow layout: item arithmetic, cell reuse, selection, item
 * updates and scrolling. A test fills in the recording Source, then make or makeGrid puts a view
 * in the window and lays it out, which pulls cells and headers from Source. Taps and swipes go in
 * through the drive helpers, and the results are read from the view's lookups and from the calls
 * Source has logged. Counts and layout values must be set before make, since its layout pass
 * already uses them. Animated changes run on the fixture's clock, so the test decides how far they
 * get.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

// A cell whose label shows its index path, so a test can tell from the text which item a cell was
// last filled for.
class NumberCell : public CollectionViewCell {
public:
    NumberCell()
    {
        label = std::make_shared<Label>();
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(Color::white());
        contentView().addSubview(label);
        setSelectedBackgroundView(std::make_shared<View>());
    }
    void layoutSubviews() override
    {
        // The label is made without a frame; it gets the content view's bounds here, after the
        // base class has done its own layout.
        CollectionViewCell::layoutSubviews();
        label->setFrame(contentView().bounds());
    }
    std::shared_ptr<Label> label;
};

class TitleHeader : public CollectionReusableView {
public:
    TitleHeader()
    {
        label = std::make_shared<Label>(Rect { 10, 0, 300, 30 });
        addSubview(label);
    }
    std::shared_ptr<Label> label;
};

// Data source and delegate that records what the view asked and told.
class Source : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // One entry per section. A test changes it before telling the view about inserted or deleted
    // items, so that the new counts are there when the view asks.
    std::vector<long> counts { 10 };
    std::map<IndexPath, Size> sizes;
    std::vector<IndexPath> asked;  // cellForItem calls
    // Only the row is written, as in "select 5"; the section is dropped, so tests that compare
    // events keep to one section.
    std::vector<std::string> events;
    std::vector<IndexPath> refuse;  // shouldSelect answers no
    // While false, no header or footer view is handed out, though the layout may still reserve
    // room for one, as makeGrid's 4-point header does.
    bool headers = false;

    long numberOfSections(CollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(CollectionView&, long s) override { return counts[s]; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& v, IndexPath p) override
    {
        // The request is logged before anything else, so the list shows which items were asked for
        // and in what order. Tests clear it to watch a single step.
        asked.push_back(p);
        auto cell = std::static_pointer_cast<NumberCell>(v.dequeueReusableCell("number", p));
        // A dequeued cell may have shown another item, so text and background are set on each
        // request rather than once in the constructor.
        cell->label->setText(std::to_string(p.section) + "." + std::to_string(p.row));
        cell->setBackgroundColor(Color::hex(0x5c9afe));
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(
        CollectionView& v, const std::string& kind, IndexPath p) override
    {
        if (!headers)
            return nullptr;
        auto h = std::static_pointer_cast<TitleHeader>(
            v.dequeueReusableSupplementaryView(kind, "title", p));
        // The prefix tells the two kinds apart, since headers and footers share one class and one
        // identifier.
        h->label->setText((kind == kCollectionElementKindSectionHeader ? "头 " : "尾 ")
            + std::to_string(p.section));
        return h;
    }
    std::optional<Size> sizeForItem(CollectionView&, IndexPath p) override
    {
        // No entry means no answer, which leaves the layout's itemSize in force for that item.
        auto it = sizes.find(p);
        return it == sizes.end() ? std::nullopt : std::optional<Size>(it->second);
    }
    std::optional<bool> shouldSelectItem(CollectionView&, IndexPath p) override
    {
        return std::find(refuse.begin(), refuse.end(), p) == refuse.end();
    }
    void didSelectItem(CollectionView&, IndexPath p) override
    {
        events.push_back("select " + std::to_string(p.row));
    }
    void didDeselectItem(CollectionView&, IndexPath p) override
    {
        events.push_back("deselect " + std::to_string(p.row));
    }
};

class CollectionViewTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fresh source for each test, so that counts, refusals and logs never carry over. The
        // fixture owns it, which keeps it alive while the view uses it as data source and
        // delegate.
        source = std::make_shared<Source>();
    }
    // A collection view filling `frame` of the window with `layout`.
    void make(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    {
        view = std::make_shared<CollectionView>(frame, std::move(layout));
        // The classes are registered before the layout pass at the end, because that pass asks the
        // source for cells and the source dequeues them by these identifiers. Once make returns,
        // the cells on screen exist and can be looked up.
        view->registerClass<NumberCell>("number");
        view->registerSupplementaryClass<TitleHeader>(kCollectionElementKindSectionHeader, "title");
        view->registerSupplementaryClass<TitleHeader>(kCollectionElementKindSectionFooter, "title");
        view->setDataSource(source);
        view->setDelegate(source);
        window->addSubview(view);
        window->layoutIfNeeded();
    }
    // A grid of square items four to a line, like a photo album.
    void makeGrid(long items, const Rect& frame = { 0, 64, 375, 603 })
    {
        auto layout = std::make_shared<CollectionViewFlowLayout>();
        // The side is 88.75, so a line is exactly full: 4 + 4 × 88.75 + 3 × 4 + 4 = 375. Lines
        // then follow each other every 88.75 + 4 = 92.75 points.
        double side = 375.0 / 4 - 5;
        layout->itemSize = { side, side };
        layout->sectionInset = { 4, 4, 4, 4 };
        layout->minimumLineSpacing = 4;
        layout->minimumInteritemSpacing = 4;
        // The header's 4 points and the top inset's 4 put the first line at y = 8, the offset
        // behind the numbers in the tests below.
        layout->headerReferenceSize = { 4, 4 };
        source->counts = { items };
        make(frame, layout);
    }
    // Taps the centre of an item's cell.
    void tapItem(IndexPath p)
    {
        auto cell = view->cellForItemAtIndexPath(p);
        // An assertion here leaves only this helper, not the test that called it. An item scrolled
        // out of view has no cell, so callers must bring it on screen first.
        ASSERT_TRUE(cell) << "item " << p.row << " has no cell";
        ASSERT_TRUE(drive::tap(*cell));
    }
    std::shared_ptr<Source> source;
    std::shared_ptr<CollectionView> view;
};

// Layout arithmetic ----

struct LayoutCase {
    const char* name;
    CollectionViewScrollDirection direction;
    Size viewSize;
    Size itemSize;
    EdgeInsets insets;
    double lineSpacing;
    double itemSpacing;
    Size header, footer;
    std::vector<long> counts;
    std::map<IndexPath, Size> sizes;  // per-item answers of the delegate
    Size contentSize;
    // Samples to check, not a full list: a case names the items whose frames show the rule it is
    // about.
    std::vector<std::pair<IndexPath, Rect>> items;
    std::vector<std::pair<long, Rect>> headers;
    std::vector<std::pair<long, Rect>> footers;
};
// GoogleTest finds this overload through the parameter's type and prints the case name in its
// messages instead of the raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlowLayoutTest : public CollectionViewTest,
                       public ::testing::WithParamInterface<LayoutCase> { };

TEST_P(FlowLayoutTest, PlacesItemsHeadersAndFooters)
{
    const LayoutCase& c = GetParam();
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->scrollDirection = c.direction;
    layout->itemSize = c.itemSize;
    // The insets surround a section's items only when there are some. In the empty-section case
    // the second header follows the first at y = 10, and its item starts at 10 + 10 + 5 = 25.
    layout->sectionInset = c.insets;
    layout->minimumLineSpacing = c.lineSpacing;
    layout->minimumInteritemSpacing = c.itemSpacing;
    // Only the extent along the scroll direction counts; the other side comes from the view. A
    // header of { 20, 999 } in a horizontal layout becomes 20 wide and 200 high in a view 200
    // high.
    layout->headerReferenceSize = c.header;
    layout->footerReferenceSize = c.footer;
    source->counts = c.counts;
    source->sizes = c.sizes;
    // Comes last, as the layout pass inside reads all that was set above.
    make({ 0, 0, c.viewSize.width, c.viewSize.height }, layout);

    // For the first case the height adds up as header 30, inset 4, three lines of 85 with two gaps
    // of 4, inset 4 and footer 20, which is 321.
    EXPECT_EQ(view->contentSize(), c.contentSize);
    for (auto& [p, r] : c.items) {
        SCOPED_TRACE("item " + std::to_string(p.section) + "." + std::to_string(p.row));
        auto a = view->layoutAttributesForItem(p);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->frame, r);
        // The way back must agree: the centre of an item's frame has to lead to the same index
        // path.
        EXPECT_EQ(view->indexPathForItemAtPoint(r.center()), p);
    }
    for (auto& [s, r] : c.headers) {
        auto a = view->layoutAttributesForSupplementaryElement(
            kCollectionElementKindSectionHeader, { s, 0 });
        ASSERT_TRUE(a) << "header " << s;
        EXPECT_EQ(a->frame, r) << "header " << s;
    }
    for (auto& [s, r] : c.footers) {
        auto a = view->layoutAttributesForSupplementaryElement(
            kCollectionElementKindSectionFooter, { s, 0 });
        ASSERT_TRUE(a) << "footer " << s;
        EXPECT_EQ(a->frame, r) << "footer " << s;
    }
    // A header size of zero on both axes means no header at all, so there must be no attributes
    // rather than an empty frame.
    if (c.header.width == 0 && c.header.height == 0) {
        EXPECT_FALSE(view->layoutAttributesForSupplementaryElement(
            kCollectionElementKindSectionHeader, { 0, 0 }));
    }
}

using Dir = CollectionViewScrollDirection;
// The pair of 320 and 319 points marks the wrapping edge: three items of 100 with two gaps of 10
// need exactly 320. One point less leaves two on the line, and the 119 free points all go between
// them, so the second starts at 219. The function at the end turns each case's name into the
// test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, FlowLayoutTest,
    ::testing::Values(
        // 4 × 85 + 3 × 4 = 352 of 367: the 15 points left widen each gap by 5; the last line
        // of two keeps the minimum spacing.
        LayoutCase { "FullLinesShareTheFreeWidth", Dir::Vertical, { 375, 600 }, { 85, 85 },
            { 4, 4, 4, 4 }, 4, 4, { 0, 30 }, { 0, 20 }, { 10 }, {}, { 375, 321 },
            { { { 0, 0 }, { 4, 34, 85, 85 } }, { { 0, 3 }, { 286, 34, 85, 85 } },
                { { 0, 4 }, { 4, 123, 85, 85 } }, { { 0, 8 }, { 4, 212, 85, 85 } },
                { { 0, 9 }, { 93, 212, 85, 85 } } },
            { { 0, { 0, 0, 375, 30 } } }, { { 0, { 0, 301, 375, 20 } } } },
        // The album grid: side 375 / 4 − 5 fills a line exactly.
        LayoutCase { "AlbumGridFillsLinesExactly", Dir::Vertical, { 375, 603 }, { 88.75, 88.75 },
            { 4, 4, 4, 4 }, 4, 4, { 4, 4 }, {}, { 9 }, {}, { 375, 286.25 },
            { { { 0, 0 }, { 4, 8, 88.75, 88.75 } }, { { 0, 3 }, { 282.25, 8, 88.75, 88.75 } },
                { { 0, 4 }, { 4, 100.75, 88.75, 88.75 } },
                { { 0, 8 }, { 4, 193.5, 88.75, 88.75 } } },
            { { 0, { 0, 0, 375, 4 } } }, {} },
        LayoutCase { "ThreeFitExactly", Dir::Vertical, { 320, 400 }, { 100, 50 }, {}, 10, 10, {},
            {}, { 4 }, {}, { 320, 110 },
            { { { 0, 2 }, { 220, 0, 100, 50 } }, { { 0, 3 }, { 0, 60, 100, 50 } } }, {}, {} },
        LayoutCase { "OnePointLessWrapsTheThird", Dir::Vertical, { 319, 400 }, { 100, 50 }, {}, 10,
            10, {}, {}, { 3 }, {}, { 319, 110 },
            { { { 0, 1 }, { 219, 0, 100, 50 } }, { { 0, 2 }, { 0, 60, 100, 50 } } }, {}, {} },
        LayoutCase { "TallestItemSetsTheLineAndOthersCentre", Dir::Vertical, { 200, 400 },
            { 90, 40 }, {}, 0, 10, {}, {}, { 3 }, { { { 0, 1 }, { 90, 60 } } }, { 200, 100 },
            { { { 0, 0 }, { 0, 10, 90, 40 } }, { { 0, 1 }, { 110, 0, 90, 60 } },
                { { 0, 2 }, { 0, 60, 90, 40 } } },
            {}, {} },
        LayoutCase { "EmptySectionTakesNoInsets", Dir::Vertical, { 100, 400 }, { 100, 20 },
            { 5, 0, 5, 0 }, 0, 0, { 0, 10 }, {}, { 0, 1 }, {}, { 100, 50 },
            { { { 1, 0 }, { 0, 25, 100, 20 } } },
            { { 0, { 0, 0, 100, 10 } }, { 1, { 0, 10, 100, 10 } } }, {} },
        // Horizontal: lines are columns; the header's width counts.
        LayoutCase { "HorizontalFillsColumns", Dir::Horizontal, { 300, 200 }, { 90, 90 },
            { 5, 5, 5, 5 }, 10, 10, { 20, 999 }, {}, { 5 }, {}, { 320, 200 },
            { { { 0, 0 }, { 25, 5, 90, 90 } }, { { 0, 1 }, { 25, 105, 90, 90 } },
                { { 0, 2 }, { 125, 5, 90, 90 } }, { { 0, 4 }, { 225, 5, 90, 90 } } },
            { { 0, { 0, 0, 20, 200 } } }, {} },
        // A photo preview: one page per item, pages as wide as the view.
        LayoutCase { "HorizontalPages", Dir::Horizontal, { 375, 300 }, { 365, 290 }, { 5, 5, 5, 5 },
            10, 5, {}, {}, { 3 }, {}, { 1125, 300 },
            { { { 0, 0 }, { 5, 5, 365, 290 } }, { { 0, 2 }, { 755, 5, 365, 290 } } }, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectionViewTest, PointsBetweenItemsAndOutsideHitNothing)
{
    // Points are in the view's own coordinates, so its place at y = 64 in the window plays no
    // part. Item 0 covers 4 to 92.75 across and 8 to 96.75 down.
    makeGrid(9);
    EXPECT_EQ(view->indexPathForItemAtPoint({ 50, 50 }), (IndexPath { 0, 0 }));
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 94, 50 }));  // the 4-point gap
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 2, 50 }));  // the inset
    // The third line spans y 193.5 to 282.25 but holds only item 8, which ends at x = 92.75.
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 200, 250 }));  // after the last item
    // A path past the last row or the last section gives an empty answer, not a frame.
    EXPECT_FALSE(view->layoutAttributesForItem({ 0, 9 }));
    EXPECT_FALSE(view->layoutAttributesForItem({ 1, 0 }));
}

// Cells and reuse ----

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsAndScrollingAsksOnlyForNewcomers)
{
    makeGrid(1000);
    // 603 points show lines starting at 8, 100.75, … 561.75: seven lines of four.
    EXPECT_EQ(view->visibleCells().size(), 28u);
    EXPECT_EQ(source->asked.size(), 28u);
    // This item sits on the second line, which stays on screen during the swipe below. Holding its
    // cell lets the test check later that it is the same object.
    auto before = view->cellForItemAtIndexPath({ 0, 4 });
    source->asked.clear();

    // Until the first line's bottom edge (96.75): it leaves as the eighth line enters.
    drive::swipe(*window, { 200, 500 }, { 200, 500 - 96.75 }, 8);
    window->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset().y, 96.75);
    std::vector<IndexPath> entered;
    // The view now shows y 96.75 to 699.75. The eighth line starts at 8 + 7 × 92.75 = 657.25, so
    // items 28 to 31 are the newcomers; the ninth, at 750, is still below.
    for (long i = 28; i < 32; ++i)
        entered.push_back({ 0, i });
    EXPECT_EQ(source->asked, entered);
    EXPECT_EQ(view->cellForItemAtIndexPath({ 0, 4 }), before);  // kept, not asked again
    // Item 0 ends exactly at the new top edge: touching the edge does not count as visible.
    EXPECT_FALSE(view->cellForItemAtIndexPath({ 0, 0 }));
    EXPECT_EQ(view->visibleCells().size(), 28u);

    // Far down: every cell comes from the pool, none is made anew.
    std::size_t cells = drive::findAllOf<NumberCell>(*view).size();
    // No layout pass is requested after this call, so the lookups that follow rely on the cells
    // already matching the new offset.
    view->scrollToItem({ 0, 600 }, CollectionViewScrollPosition::Top);
    auto visible = view->indexPathsForVisibleItems();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (IndexPath { 0, 600 }));
    for (auto& p : visible) {
        auto cell = std::static_pointer_cast<NumberCell>(view->cellForItemAtIndexPath(p));
        ASSERT_TRUE(cell);
        // The pooled cells showed other items before, so the right text proves that they were
        // filled again for their new place.
        EXPECT_EQ(cell->label->text(), "0." + std::to_string(p.row));
        EXPECT_EQ(cell->frame(), view->layoutAttributesForItem(p)->frame);
        EXPECT_EQ(cell->reuseIdentifier(), "number");
    }
    // The count was taken just before the jump. An equal one afterwards means the jump was served
    // by existing cells alone.
    EXPECT_EQ(drive::findAllOf<NumberCell>(*view).size(), cells);
}

TEST_F(CollectionViewTest, HeadersAndFootersComeFromTheDataSource)
{
    source->headers = true;
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->itemSize = { 100, 100 };
    // The width of 0 is ignored in a vertical layout: the header checked below is 320 wide, like
    // the view.
    layout->headerReferenceSize = { 0, 30 };
    layout->footerReferenceSize = { 0, 20 };
    source->counts = { 3, 30, 2 };
    make({ 0, 0, 320, 480 }, layout);

    auto h0 = view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, { 0, 0 });
    ASSERT_TRUE(h0);
    EXPECT_EQ(h0->frame(), (Rect { 0, 0, 320, 30 }));
    EXPECT_EQ(std::static_pointer_cast<TitleHeader>(h0)->label->text(), "头 0");
    auto f0 = view->supplementaryViewForElementKind(kCollectionElementKindSectionFooter, { 0, 0 });
    ASSERT_TRUE(f0);
    EXPECT_EQ(f0->frame(), (Rect { 0, 30 + 100, 320, 20 }));  // three items fill one line
    // The first section takes 30 + 100 + 20 points, so this header starts at 150 and is on screen.
    // Ten lines of 100 in the second section push the third header to 1200 at least, far below the
    // 480 points shown.
    auto h1 = view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, { 1, 0 });
    EXPECT_TRUE(h1);
    EXPECT_FALSE(
        view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, { 2, 0 }));

    // Aligning the last section's only line with the bottom edge leaves its header in view just
    // above, while the first section is long gone from the top.
    view->scrollToItem({ 2, 0 }, CollectionViewScrollPosition::Bottom);
    EXPECT_FALSE(
        view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, { 0, 0 }));
    auto h2 = view->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, { 2, 0 });
    ASSERT_TRUE(h2);
    // Which of the two is reused is left open. The test still holds both, so an equal pointer can
    // only mean the same view and not a new one at an old address.
    EXPECT_TRUE(h2 == h0 || h2 == h1) << "a header that left was reused";
    EXPECT_EQ(std::static_pointer_cast<TitleHeader>(h2)->label->text(), "头 2");
}

// Selection ----

struct SelectionCase {
    const char* name;
    bool multiple;
    std::vector<long> refuse;
    std::vector<long> taps;
    std::vector<std::string> events;
    // Compared as an ordered list: { 5, 2, 9 } is the order of the taps, not of the rows.
    std::vector<long> selected;
};
void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionTest : public CollectionViewTest,
                      public ::testing::WithParamInterface<SelectionCase> { };

TEST_P(SelectionTest, TapsSelectAsTheModeSays)
{
    const SelectionCase& c = GetParam();
    // Twelve items make three lines that end at 282.25, well inside the 603 points of the view.
    // All of them have cells, so the loop below can use each one without a check.
    makeGrid(12);
    view->allowsMultipleSelection = c.multiple;
    // Refusals must be in place before the first tap, because the source is asked during the tap.
    for (long r : c.refuse)
        source->refuse.push_back({ 0, r });
    for (long r : c.taps)
        tapItem({ 0, r });
    EXPECT_EQ(source->events, c.events);
    std::vector<long> selected;
    for (auto& p : view->indexPathsForSelectedItems())
        selected.push_back(p.row);
    EXPECT_EQ(selected, c.selected);
    for (long r = 0; r < 12; ++r) {
        bool want = std::find(c.selected.begin(), c.selected.end(), r) != c.selected.end();
        EXPECT_EQ(view->cellForItemAtIndexPath({ 0, r })->isSelected(), want) << "item " << r;
        // A highlight belongs to the touch alone and must be gone after it, for a refused item
        // too.
        EXPECT_FALSE(view->cellForItemAtIndexPath({ 0, r })->isHighlighted()) << "item " << r;
    }
}

// The modes differ when a selected item is tapped again: single selection keeps it and reports
// another select, multiple selection drops it and reports a deselect. When single selection moves,
// the old item's deselect comes before the new item's select. A refused tap sends no event, and in
// single mode it leaves the earlier selection alone.
INSTANTIATE_TEST_SUITE_P(, SelectionTest,
    ::testing::Values(SelectionCase { "SingleMovesTheSelection", false, {}, { 2, 5 },
                          { "select 2", "deselect 2", "select 5" }, { 5 } },
        SelectionCase { "SingleTapOnTheSelectedItemKeepsIt", false, {}, { 2, 2 },
            { "select 2", "select 2" }, { 2 } },
        SelectionCase { "MultipleKeepsTheOrderOfTaps", true, {}, { 5, 2, 9 },
            { "select 5", "select 2", "select 9" }, { 5, 2, 9 } },
        SelectionCase { "MultipleSecondTapDeselects", true, {}, { 5, 2, 5 },
            { "select 5", "select 2", "deselect 5" }, { 2 } },
        SelectionCase { "RefusedItemIsNotSelected", true, { 3 }, { 1, 3 }, { "select 1" }, { 1 } },
        SelectionCase {
            "RefusalKeepsTheSingleSelection", false, { 3 }, { 1, 3 }, { "select 1" }, { 1 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectionViewTest, DragSelectsNothingAndSelectionSurvivesReuse)
{
    makeGrid(200);
    tapItem({ 0, 1 });
    // The finger goes down and up over cells, but a movement of 300 points is a scroll, so no
    // event may follow the earlier select.
    drive::swipe(*window, { 50, 400 }, { 50, 100 }, 8);
    EXPECT_EQ(source->events, (std::vector<std::string> { "select 1" }));
    view->scrollToItem({ 0, 150 }, CollectionViewScrollPosition::Top);
    // Item 1 is far above now. Its selected state must stay with the index path and not travel
    // with a recycled cell.
    for (auto& c : view->visibleCells())
        EXPECT_FALSE(c->isSelected()) << "a reused cell kept its old selection";
    // Scrolling back serves two ends: item 1 must get its selected look again from the stored
    // selection, and item 2 must have a cell for the tap below.
    view->scrollToItem({ 0, 0 }, CollectionViewScrollPosition::Top);
    ASSERT_TRUE(view->cellForItemAtIndexPath({ 0, 1 }));
    EXPECT_TRUE(view->cellForItemAtIndexPath({ 0, 1 })->isSelected());

    view->allowsSelection = false;
    tapItem({ 0, 2 });
    EXPECT_EQ(source->events.size(), 1u);
    // A full reload forgets the selection, even though item 1 still exists.
    view->reloadData();
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

// Changes ----

TEST_F(CollectionViewTest, InsertAndDeleteMoveCellsAndSelection)
{
    makeGrid(10);
    view->allowsMultipleSelection = true;
    tapItem({ 0, 2 });
    tapItem({ 0, 6 });
    auto cellOf6 = view->cellForItemAtIndexPath({ 0, 6 });
    source->asked.clear();

    // The data changes first and the view is told afterwards, here and for the deletion below.
    source->counts = { 12 };
    // Inserted paths are places in the new order. With newcomers at 0 and 4, old item 2 moves to
    // 3, and old item 6 passes both and moves to 8.
    view->insertItems({ { 0, 0 }, { 0, 4 } });
    EXPECT_EQ(source->asked, (std::vector<IndexPath> { { 0, 0 }, { 0, 4 } }));
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 3 }, { 0, 8 } }));
    EXPECT_EQ(view->cellForItemAtIndexPath({ 0, 8 }), cellOf6);
    EXPECT_EQ(cellOf6->frame(), view->layoutAttributesForItem({ 0, 8 })->frame);
    EXPECT_TRUE(cellOf6->isSelected());
    EXPECT_EQ(view->visibleCells().size(), 12u);

    source->asked.clear();
    source->counts = { 9 };
    // Deleted paths are places in the old order and may come unsorted. Item 3 was selected and
    // drops out of the selection; item 8 loses two before it, 1 and 3, and becomes 6.
    view->deleteItems({ { 0, 3 }, { 0, 1 }, { 0, 11 } });
    // All items were on screen already, so closing the gaps brings in nothing that needs a cell.
    EXPECT_TRUE(source->asked.empty());
    EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<IndexPath> { { 0, 6 } }));
    EXPECT_EQ(view->cellForItemAtIndexPath({ 0, 6 }), cellOf6);
    EXPECT_EQ(view->visibleCells().size(), 9u);
    EXPECT_EQ(view->numberOfItemsInSection(0), 9);
}

TEST_F(CollectionViewTest, ItemUpdatesSlideTheOthersFadeNewOnesInAndGoneOnesOut)
{
    makeGrid(10);
    // Both helpers read the clock at the moment of the call, so the same expression gives a new
    // value after each runFor.
    auto now = [&] { return clock->monotonic(); };
    auto shownCenter = [&](const View& v) { return v.presentationCenter(now()); };
    auto first = view->cellForItemAtIndexPath({ 0, 0 });
    const Point firstPlace = first->center();
    source->counts = { 11 };
    view->insertItems({ { 0, 0 } });
    auto added = view->cellForItemAtIndexPath({ 0, 0 });
    ASSERT_TRUE(added);
    const Point secondPlace = first->center();  // the model moved at once
    EXPECT_NE(secondPlace, firstPlace);
    // What is shown starts from the old place although the model has moved, so nothing jumps at
    // the moment of the change.
    EXPECT_EQ(shownCenter(*first), firstPlace);
    EXPECT_EQ(added->presentationAlpha(now()), 0);
    // The change lasts 0.3 seconds. At 0.15 the moved cell is midway between its two places and
    // the new one has alpha 0.5; after another 0.15 both have arrived exactly.
    clock->runFor(0.15);
    EXPECT_NEAR(shownCenter(*first).x, (firstPlace.x + secondPlace.x) / 2, 1e-6);
    EXPECT_NEAR(added->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(0.15);
    EXPECT_EQ(shownCenter(*first), secondPlace);
    EXPECT_EQ(added->presentationAlpha(now()), 1);

    source->counts = { 10 };
    view->deleteItems({ { 0, 0 } });
    EXPECT_EQ(view->cellForItemAtIndexPath({ 0, 0 }), first);
    EXPECT_EQ(added->superview(), view);  // fading out, out of reach of touches
    EXPECT_FALSE(added->isUserInteractionEnabled());
    clock->runFor(0.15);
    EXPECT_NEAR(added->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(0.15);
    // Once the fade has ended the deleted cell leaves the view, and the surviving cell is back at
    // the place where it began.
    EXPECT_EQ(added->superview(), nullptr);
    EXPECT_EQ(shownCenter(*first), firstPlace);
}

TEST_F(CollectionViewTest, ReloadItemsAsksAgainForThoseOnly)
{
    makeGrid(10);
    source->asked.clear();
    view->reloadItems({ { 0, 3 }, { 0, 7 } });
    EXPECT_EQ(source->asked, (std::vector<IndexPath> { { 0, 3 }, { 0, 7 } }));
    // The replaced cells must not be counted next to their successors, so the number stays at ten.
    EXPECT_EQ(view->visibleCells().size(), 10u);
}

// Scrolling ----

struct ScrollCase {
    const char* name;
    long item;
    CollectionViewScrollPosition position;
    double offsetY;
};
void PrintTo(const ScrollCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScrollToItemTest : public CollectionViewTest,
                         public ::testing::WithParamInterface<ScrollCase> { };

TEST_P(ScrollToItemTest, OffsetFollowsThePosition)
{
    const ScrollCase& c = GetParam();
    makeGrid(400, { 0, 0, 375, 667 });  // lines every 92.75 points from 8
    view->scrollToItem({ 0, c.item }, c.position);
    EXPECT_DOUBLE_EQ(view->contentOffset().y, c.offsetY);
    EXPECT_TRUE(view->cellForItemAtIndexPath({ 0, c.item }));
}

// Bottom takes the item's lower edge less the view's height, 935.5 + 88.75 − 667 = 357.25, and
// None gives the same for an item below the view, since that is the shortest way. Both ends clamp:
// item 0 at the bottom would need a negative offset, and item 399 at the top would need 9190.25,
// past the last possible offset of 8616.
INSTANTIATE_TEST_SUITE_P(, ScrollToItemTest,
    ::testing::Values(ScrollCase { "Top", 40, CollectionViewScrollPosition::Top, 8 + 10 * 92.75 },
        ScrollCase {
            "Bottom", 40, CollectionViewScrollPosition::Bottom, 8 + 10 * 92.75 + 88.75 - 667 },
        ScrollCase { "Centred", 40, CollectionViewScrollPosition::CenteredVertically,
            8 + 10 * 92.75 + 88.75 / 2 - 667.0 / 2 },
        ScrollCase { "NoneScrollsTheLeast", 40, CollectionViewScrollPosition::None,
            8 + 10 * 92.75 + 88.75 - 667 },
        ScrollCase { "NoneLeavesAShownItem", 2, CollectionViewScrollPosition::None, 0 },
        ScrollCase { "ClampedAtTheTop", 0, CollectionViewScrollPosition::Bottom, 0 },
        ScrollCase { "ClampedAtTheEnd", 399, CollectionViewScrollPosition::Top,
            8 + 99 * 92.75 + 88.75 + 4 - 667 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectionViewTest, HorizontalPagingMovesOnePagePerSwipe)
{
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->scrollDirection = CollectionViewScrollDirection::Horizontal;
    layout->itemSize = { 375, 667 };
    // Without spacing a page is exactly as wide as the view, so page n starts at n × 375.
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    source->counts = { 5 };
    make({ 0, 0, 375, 667 }, layout);
    view->pagingEnabled = true;
    ASSERT_EQ(view->contentSize(), (Size { 5 * 375, 667 }));

    struct Step {
        const char* what;
        Point from, to;
        double seconds;
        double page;
    };
    // The steps build on each other: each drag starts from the page where the previous one came to
    // rest, and page is that resting place. For slow drags half a page is 187.5 points, so 200
    // moves on and 100 falls back.
    const Step steps[] = {
        { "a quick short flick goes one page on", { 300, 300 }, { 240, 300 }, 0.05, 1 },
        { "a slow drag past half goes on", { 300, 300 }, { 100, 300 }, 2, 2 },
        { "a slow drag short of half comes back", { 300, 300 }, { 200, 300 }, 2, 2 },
        { "a quick flick back goes one page back", { 100, 300 }, { 160, 300 }, 0.05, 1 },
        { "a long quick flick still goes one page", { 370, 300 }, { 10, 300 }, 0.05, 2 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        drive::drag(*window, s.from, s.to, s.seconds);
        // A second on the clock lets the movement after the release come to rest before the offset
        // is compared.
        clock->runFor(1);
        window->layoutIfNeeded();
        EXPECT_EQ(view->contentOffset(), (Point { s.page * 375, 0 }));
        // At rest only one item is visible; the neighbours touch the view's edges but do not
        // count.
        EXPECT_EQ(view->indexPathsForVisibleItems(),
            (std::vector<IndexPath> { { 0, static_cast<long>(s.page) } }));
    }
}

TEST_F(CollectionViewTest, RendersAGrid)
{
    source->headers = true;
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    double side = 375.0 / 4 - 5;
    layout->itemSize = { side, side };
    layout->sectionInset = { 4, 4, 4, 4 };
    layout->minimumLineSpacing = 4;
    layout->minimumInteritemSpacing = 4;
    layout->headerReferenceSize = { 0, 30 };
    // Two lines and four lines with their headers end at y = 624.5, so all twenty cells fit the
    // 667 points and appear in the picture.
    source->counts = { 6, 14 };
    make({ 0, 0, 375, 667 }, layout);
    view->setBackgroundColor(Color::rgb(51, 51, 51));
    view->allowsMultipleSelection = true;
    tapItem({ 0, 1 });
    // The colour is set directly on the cells, after the tap and just before the picture, as the
    // source would paint them plain again if asked.
    for (auto& c : view->visibleCells())
        if (c->isSelected())
            c->setBackgroundColor(Color::rgb(59, 160, 237));
    auto path = saveArtifact(*window, "collection-grid", "collection");
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace ui
