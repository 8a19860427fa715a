// The global search attached to a search bar: every change of the text searches the corp
// contacts, the recorded chats and the user's tasks, in that order, on a background queue, and
// lists one titled section per kind that found something in a results table over the owning
// screen once the newest text's sections reach the main queue (earlier ones are dropped). A tap
// opens the contact's page, the chat at the found message or the task's discussion through
// JTConversationNeighbours, pushed on the owning screen's navigation controller. Main thread only.
#pragma once

#include "app/UI/conversations/JTSearchResultSet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchDisplayController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTSearchDisplayController : public ui::SearchDisplayController,
                                  public ui::SearchDisplayDelegate,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public std::enable_shared_from_this<JTSearchDisplayController> {
public:
    static constexpr double kRowHeight = 55;
    static constexpr double kHeaderHeight = 20;
    static constexpr double kPlaceholderWidth = 240;
    static constexpr double kPlaceholderHeight = 382;
    static constexpr double kPlaceholderTop = 75;
    static constexpr const char* kPlaceholderImage = "search_noting";
    static constexpr const char* kCellIdentifier = "searchResultCell";
    static constexpr const char* kSearchEvent = "Contact_Search";

    // Takes over `searchBar`'s delegate and shows its results over `contentsController`'s view.
    // `searchType` and `uniqueSearch` are kept for the owner and change nothing.
    [[nodiscard]] static std::shared_ptr<JTSearchDisplayController> createWithSearchBar(
        std::shared_ptr<ui::SearchBar> searchBar,
        std::weak_ptr<ui::ViewController> contentsController, std::int64_t searchType,
        bool uniqueSearch);

    // Search ----
    // Each runs one store search for `text` on the calling (main) thread and appends its section
    // when it found anything; typing goes through the background search instead.
    void searchContacts(const std::string& text);
    void searchSessionInfo(const std::string& text);
    void searchTasks(const std::string& text);
    // The sections shown, in order.
    [[nodiscard]] const std::vector<JTSearchResultSet>& searchResultArray() const
    {
        return searchResultArray_;
    }

    // The picture shown while nothing was found; a subview of the results table.
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& placeHolderImageView() const
    {
        return placeHolderImageView_;
    }
    // Called when the search ends; the owner restores its own layout there.
    std::function<void()> changeTableViewFrame;

    [[nodiscard]] std::int64_t searchType() const { return searchType_; }
    [[nodiscard]] bool uniqueSearch() const { return uniqueSearch_; }

    // Overrides of ui::SearchDisplayDelegate:
    [[nodiscard]] std::optional<bool> shouldReloadTableForSearchString(
        ui::SearchDisplayController&, const std::string& text) override;
    void searchDisplayControllerWillEndSearch(ui::SearchDisplayController&) override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView&, ui::IndexPath path) override;
    [[nodiscard]] std::vector<std::string> sectionIndexTitles(ui::TableView&) override;

    // Overrides of ui::TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    [[nodiscard]] std::optional<double> heightForHeaderInSection(ui::TableView&, long) override;
    [[nodiscard]] std::optional<double> heightForFooterInSection(ui::TableView&, long) override;
    [[nodiscard]] std::shared_ptr<ui::View> viewForHeaderInSection(
        ui::TableView&, long section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;

private:
    JTSearchDisplayController(std::shared_ptr<ui::SearchBar> searchBar,
        std::weak_ptr<ui::ViewController> contentsController, std::int64_t searchType,
        bool uniqueSearch);
    void setUp();
    void appendSection(JTSearchType type, std::vector<JTSearchResultObject> hits);
    // Main thread: shows `sections` as the results, reloading the table.
    void showSections(std::vector<JTSearchResultSet> sections);

    std::vector<JTSearchResultSet> searchResultArray_;
    // Moves with every text and at the end of the search; a result of an older one is dropped.
    std::uint64_t searchGeneration_ = 0;
    std::shared_ptr<ui::ImageView> placeHolderImageView_;
    std::int64_t searchType_ = 0;
    bool uniqueSearch_ = false;
};
