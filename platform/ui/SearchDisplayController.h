// The search bar's companion: it takes over a search bar's delegate and shows a results table
// over the screen that owns the bar while a search is active. Editing the bar begins a search
// (cancel button shown); each change of the text asks the delegate whether to reload and then
// reloads the results table, which lies over the owning screen's view below the bar; an empty
// text hides the table and asks nothing. After a reload that left the table without rows, the
// table shows its empty-result label ("无结果"), a direct subview of the table created with it;
// only its hidden flag is set here, so a text its owner gave it stays. The cancel button ends
// the search: will-end, the text cleared, the table removed, did-end. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) { }
    // Whether the results table reloads for `text` (never empty); nullopt reloads.
    [[nodiscard]] virtual std::optional<bool> shouldReloadTableForSearchString(
        SearchDisplayController&, const std::string& /*text*/)
    {
        return std::nullopt;
    }
};

class SearchDisplayController {
public:
    static constexpr const char* kNoResultsText = "无结果";

    // Becomes `bar`'s delegate. `contents` is the screen whose view the results cover; it is
    // held weakly, and a search does nothing once it is gone.
    SearchDisplayController(std::shared_ptr<SearchBar> bar, std::weak_ptr<ViewController> contents);
    virtual ~SearchDisplayController();
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    [[nodiscard]] const std::shared_ptr<SearchBar>& searchBar() const { return bar_; }
    [[nodiscard]] std::shared_ptr<ViewController> searchContentsController() const
    {
        return contents_.lock();
    }
    // Made with the controller; shown only while a search with text is active.
    [[nodiscard]] const std::shared_ptr<TableView>& searchResultsTableView() const
    {
        return table_;
    }
    // The label the table shows after a reload that found no rows.
    [[nodiscard]] const std::shared_ptr<Label>& noResultsLabel() const { return noResults_; }

    void setDelegate(std::weak_ptr<SearchDisplayDelegate> d) { delegate_ = std::move(d); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d);
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d);
    // The title the results would show in a navigation bar; kept for the owner.
    std::string searchResultsTitle;

    // Search state ----
    [[nodiscard]] bool isActive() const { return active_; }
    // Begins or ends a search as editing the bar or its cancel button would.
    void setActive(bool active, bool animated = false);

private:
    class BarListener;
    friend class BarListener;

    void textDidChange(const std::string& text);
    void showResults();
    void hideResults();
    [[nodiscard]] std::shared_ptr<SearchDisplayDelegate> delegate() const
    {
        return delegate_.lock();
    }

    std::shared_ptr<SearchBar> bar_;
    std::weak_ptr<ViewController> contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Label> noResults_;
    // The bar holds it weakly; its plain pointer back here is cleared when this dies.
    std::shared_ptr<BarListener> listener_;
    bool active_ = false;
};

}  // namespace ui
