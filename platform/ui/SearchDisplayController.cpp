// Search display companion: the bar's delegate calls reach the controller through a listener
// object the bar holds weakly, so a bar that outlives its controller calls nothing. The results
// table is made once and moved into the owning screen's view while a search has text.
#include "platform/ui/SearchDisplayController.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace ui {

namespace {

constexpr double kNoResultsTop = 88;
constexpr double kNoResultsHeight = 30;

}  // namespace

// Only the callbacks the controller acts on are overridden. The should-begin and should-end
// questions keep the base answer of nullopt, and the search key does nothing here.
class SearchDisplayController::BarListener : public SearchBarDelegate {
public:
    explicit BarListener(SearchDisplayController* owner)
        : owner(owner)
    {
    }
    void searchBarTextDidBeginEditing(SearchBar&) override
    {
        if (owner)
            owner->setActive(true, true);
    }
    void textDidChange(SearchBar&, const std::string& text) override
    {
        if (owner)
            owner->textDidChange(text);
    }
    void searchBarCancelButtonClicked(SearchBar&) override
    {
        if (owner)
            owner->setActive(false, true);
    }

    SearchDisplayController* owner;
};

SearchDisplayController::SearchDisplayController(
    std::shared_ptr<SearchBar> bar, std::weak_ptr<ViewController> contents)
    : bar_(std::move(bar))
    , contents_(std::move(contents))
{
    // The constructor, setActive and showResults use the bar with no further null check.
    assert(bar_ && "a search display controller needs a search bar");
    table_ = std::make_shared<TableView>();
    noResults_ = std::make_shared<Label>();
    noResults_->setText(kNoResultsText);
    noResults_->setFont(Font::boldSystem(20));
    noResults_->setTextColor(Color::rgb(153, 153, 153));
    noResults_->setTextAlignment(TextAlignment::Center);
    noResults_->setHidden(true);
    table_->addSubview(noResults_);

    listener_ = std::make_shared<BarListener>(this);
    bar_->setDelegate(listener_);
}

SearchDisplayController::~SearchDisplayController()
{
    // The bar locks its delegate for the length of a call, so the listener can briefly outlive
    // this object; the null makes any later call on it do nothing.
    listener_->owner = nullptr;
    // The screen's view shares ownership of the table, so without this the results would stay on
    // screen after the controller is gone.
    table_->removeFromSuperview();
}

void SearchDisplayController::setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d)
{
    table_->setDataSource(std::move(d));
}

void SearchDisplayController::setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d)
{
    table_->setDelegate(std::move(d));
}

void SearchDisplayController::setActive(bool active, bool animated)
{
    // Tapping into the field again during a search comes through here too; the check keeps the
    // delegate from getting a second will-begin.
    if (active == active_)
        return;
    // The delegate sees isActive() false in will-begin and true in did-begin. It is locked afresh
    // for each call, so one that goes away in between is skipped.
    if (active) {
        if (auto d = delegate())
            d->searchDisplayControllerWillBeginSearch(*this);
        active_ = true;
        bar_->setShowsCancelButton(true, animated);
        if (auto d = delegate())
            d->searchDisplayControllerDidBeginSearch(*this);
        return;
    }
    if (auto d = delegate())
        d->searchDisplayControllerWillEndSearch(*this);
    active_ = false;
    // This relies on setText reporting nothing: active_ is already false, so a reported change
    // would go through textDidChange and begin the search again.
    bar_->setText("");
    bar_->setShowsCancelButton(false, animated);
    bar_->resignFirstResponder();
    hideResults();
    if (auto d = delegate())
        d->searchDisplayControllerDidEndSearch(*this);
}

void SearchDisplayController::textDidChange(const std::string& text)
{
    // A change that arrives with no search on begins one first, unanimated, so the delegate gets
    // will-begin and did-begin before it is asked about the text.
    if (!active_)
        setActive(true);
    if (text.empty()) {
        hideResults();
        return;
    }
    // Tested after the empty text, so clearing the field still hides the table when the screen is
    // gone, but before the delegate is asked, so it gets no question whose answer can't be used.
    if (!contents_.lock())
        return;
    bool reload = true;
    if (auto d = delegate())
        reload = d->shouldReloadTableForSearchString(*this, text).value_or(true);
    // The table is shown even when the delegate declines the reload; the rows and the label then
    // stay as the last reload left them.
    showResults();
    if (!reload)
        return;
    table_->reloadData();
    // Rows are summed over the sections, so sections that exist but are empty still count as no
    // result: 0, 0 and 0 show the label, while 0, 2 and 0 hide it.
    long rows = 0;
    for (long s = 0; s < table_->numberOfSections(); ++s)
        rows += table_->numberOfRowsInSection(s);
    noResults_->setHidden(rows > 0);
}

void SearchDisplayController::showResults()
{
    // Locked again because the delegate call in textDidChange may have let the screen go.
    auto contents = contents_.lock();
    if (!contents)
        return;
    auto view = contents->view();
    Rect area = view->bounds();
    // With a 320 by 480 view and a bar spanning y 20 to 64, top becomes 64 and the height 416. A
    // bar moved above the view's top edge leaves top at the edge.
    double top = area.minY();
    // Below the bar when the bar lies on the screen it searches.
    if (bar_->isDescendantOf(view.get()))
        top = std::max(top, bar_->convertRectTo(bar_->bounds(), view.get()).maxY());
    double height = std::max(0.0, area.maxY() - top);
    table_->setFrame({ area.minX(), top, area.width(), height });
    noResults_->setFrame({ 0, kNoResultsTop, area.width(), kNoResultsHeight });
    // Views added to the screen since the last change could cover the table, so one already in
    // place is brought forward.
    if (table_->superviewPtr() != view.get())
        view->addSubview(table_);
    else
        view->bringSubviewToFront(table_.get());
}

void SearchDisplayController::hideResults()
{
    // The table keeps its data source, delegate and rows, ready to be shown again.
    table_->removeFromSuperview();
}

}  // namespace ui
