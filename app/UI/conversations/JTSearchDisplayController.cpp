// Global search: every change of the text searches three stores (corp contacts, chat records,
// tasks) on one serial search queue; the stores are picked on main and only read there. The
// sections reach the results table on main, and only the newest text's: a result that an
// earlier keystroke started is dropped when it lands. Rows are made new for every row shown; a
// section header is a grey strip with the kind's title.
#include "app/UI/conversations/JTSearchDisplayController.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/engine/JTChatRecordSearch.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTSearchDisplayCell.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <optional>
#include <string>
#include <utility>

namespace {

const ui::Color kBackgroundGrey = ui::Color::rgb(235, 235, 235);
const ui::Color kHeaderTextGrey = ui::Color::rgb(102, 102, 102);

// Serial: keystrokes' searches run one after another, never two on one store at once.
std::shared_ptr<foundation::DispatchQueue> searchQueue()
{
    static const auto queue = foundation::DispatchQueue::createSerial("orbalt.global.search");
    return queue;
}

// What one search reads, picked on main for the signed-in user and corp: the chat stores (kept
// and rebound there) and whose contacts and task files to open, which the search opens on its
// queue: opening a file costs the keystroke nothing then.
struct SearchStores {
    std::optional<std::pair<std::string, std::string>> owner;  // user and corp
    JTChatRecordSearch::Stores chats;
};

SearchStores currentSearchStores()
{
    SearchStores stores;
    // The signed-in user is the one whose record the account layer holds.
    if (auto user = JTCurrentUserProvider::current())
        stores.owner.emplace(user->userID(), user->corpID());
    stores.chats = JTChatRecordSearch::currentStores();
    return stores;
}

std::vector<JTSearchResultObject> contactHits(JTContactsDatabase* store, const std::string& text)
{
    std::vector<JTSearchResultObject> hits;
    if (!store)
        return hits;
    for (auto& contact : store->searchLocalContacter(text)) {
        JTSearchResultObject hit;
        hit.searchType = std::uint64_t(JTSearchType::Contacter);
        hit.searchKey = text;
        hit.contacter = std::move(contact);
        hits.push_back(std::move(hit));
    }
    return hits;
}

void appendTo(std::vector<JTSearchResultSet>& sections, JTSearchType type,
    std::vector<JTSearchResultObject> hits)
{
    if (!hits.empty())
        sections.emplace_back(std::uint64_t(type), std::move(hits));
}

// Any thread: the sections for `text`, in the order contacts, chat records, tasks.
std::vector<JTSearchResultSet> searchAll(const SearchStores& stores, const std::string& text)
{
    std::vector<JTSearchResultSet> sections;
    std::shared_ptr<JTContactsDatabase> contacts;
    std::shared_ptr<JTTaskDAO> tasks;
    if (stores.owner) {
        const auto& [user, corp] = *stores.owner;
        contacts = JTContactsDatabase::create(user, corp);
        if (!user.empty())
            tasks = JTTaskDAO::create(user, corp);
    }
    appendTo(sections, JTSearchType::Contacter, contactHits(contacts.get(), text));
    appendTo(sections, JTSearchType::Session, JTChatRecordSearch::searchIn(stores.chats, text));
    if (tasks)
        appendTo(sections, JTSearchType::Task, tasks->searchTasksWithContent(text));
    return sections;
}

}  // namespace

std::shared_ptr<JTSearchDisplayController> JTSearchDisplayController::createWithSearchBar(
    std::shared_ptr<ui::SearchBar> searchBar, std::weak_ptr<ui::ViewController> contentsController,
    std::int64_t searchType, bool uniqueSearch)
{
    std::shared_ptr<JTSearchDisplayController> controller(new JTSearchDisplayController(
        std::move(searchBar), std::move(contentsController), searchType, uniqueSearch));
    controller->setUp();
    return controller;
}

JTSearchDisplayController::JTSearchDisplayController(std::shared_ptr<ui::SearchBar> searchBar,
    std::weak_ptr<ui::ViewController> contentsController, std::int64_t searchType,
    bool uniqueSearch)
    : ui::SearchDisplayController(std::move(searchBar), std::move(contentsController))
    , searchType_(searchType)
    , uniqueSearch_(uniqueSearch)
{
}

void JTSearchDisplayController::setUp()
{
    auto self = shared_from_this();
    setDelegate(std::weak_ptr<ui::SearchDisplayDelegate>(self));
    setSearchResultsDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    setSearchResultsDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    searchResultsTitle.clear();

    ui::TableView& table = *searchResultsTableView();
    table.separatorStyle = ui::TableViewSeparatorStyle::None;
    table.setBackgroundColor(kBackgroundGrey);

    placeHolderImageView_ = std::make_shared<ui::ImageView>(ui::Image::named(kPlaceholderImage));
    placeHolderImageView_->setFrame({ (ui::Screen::size().width - kPlaceholderWidth) / 2,
        kPlaceholderTop, kPlaceholderWidth, kPlaceholderHeight });
    placeHolderImageView_->setHidden(true);
    table.addSubview(placeHolderImageView_);
}

// Search ----

void JTSearchDisplayController::appendSection(
    JTSearchType type, std::vector<JTSearchResultObject> hits)
{
    appendTo(searchResultArray_, type, std::move(hits));
}

void JTSearchDisplayController::searchContacts(const std::string& text)
{
    auto store = JTContactsDatabase::create();
    appendSection(JTSearchType::Contacter, contactHits(store.get(), text));
}

void JTSearchDisplayController::searchSessionInfo(const std::string& text)
{
    appendSection(JTSearchType::Session, JTChatRecordSearch::search(text));
}

void JTSearchDisplayController::searchTasks(const std::string& text)
{
    auto user = JTCurrentUserProvider::current();
    if (!user)
        return;
    auto store = JTTaskDAO::createWithUserID(user->userID());
    if (!store)
        return;
    appendSection(JTSearchType::Task, store->searchTasksWithContent(text));
}

void JTSearchDisplayController::showSections(std::vector<JTSearchResultSet> sections)
{
    searchResultArray_ = std::move(sections);
    // The platform's own empty-result label would show over the picture.
    for (const auto& view : searchResultsTableView()->subviews()) {
        if (auto* label = dynamic_cast<ui::Label*>(view.get())) {
            label->setText("");
            label->setHidden(true);
        }
    }
    placeHolderImageView_->setHidden(!searchResultArray_.empty());
    searchResultsTableView()->reloadData();
}

// Overrides of ui::SearchDisplayDelegate:

std::optional<bool> JTSearchDisplayController::shouldReloadTableForSearchString(
    ui::SearchDisplayController&, const std::string& text)
{
    device::Analytics::shared()->event(kSearchEvent);
    const std::uint64_t generation = ++searchGeneration_;
    std::weak_ptr<JTSearchDisplayController> weak = weak_from_this();
    searchQueue()->async([weak, generation, text, stores = currentSearchStores()] {
        auto sections = searchAll(stores, text);
        foundation::DispatchQueue::main()->async(
            [weak, generation, sections = std::move(sections)]() mutable {
                auto self = weak.lock();
                if (self && self->searchGeneration_ == generation)
                    self->showSections(std::move(sections));
            });
    });
    // The table reloads when the sections land.
    return false;
}

void JTSearchDisplayController::searchDisplayControllerWillEndSearch(ui::SearchDisplayController&)
{
    ++searchGeneration_;  // a search still running lands nowhere
    if (changeTableViewFrame)
        changeTableViewFrame();
}

// Overrides of ui::TableViewDataSource:

long JTSearchDisplayController::numberOfSections(ui::TableView&)
{
    return static_cast<long>(searchResultArray_.size());
}

long JTSearchDisplayController::numberOfRowsInSection(ui::TableView&, long section)
{
    if (section < 0 || section >= static_cast<long>(searchResultArray_.size()))
        return 0;
    return static_cast<long>(searchResultArray_[std::size_t(section)].resultObjectArray.size());
}

std::shared_ptr<ui::TableViewCell> JTSearchDisplayController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    long rows = numberOfRowsInSection(table, path.section);
    if (path.row < 0 || path.row >= rows)
        return std::make_shared<ui::TableViewCell>();
    const auto& hit
        = searchResultArray_[std::size_t(path.section)].resultObjectArray[std::size_t(path.row)];
    // A row is never filled again with another hit; the one the table keeps for reuse is let
    // go, or every keystroke would add a screenful of rows to its pool.
    (void)table.dequeueReusableCell(kCellIdentifier);
    bool hasLine = path.row != rows - 1;
    return std::make_shared<JTSearchDisplayCell>(
        ui::TableViewCellStyle::Subtitle, kCellIdentifier, hit, hasLine);
}

std::vector<std::string> JTSearchDisplayController::sectionIndexTitles(ui::TableView&)
{
    std::vector<std::string> titles;
    if (searchResultArray_.size() < 2)
        return titles;
    for (const auto& set : searchResultArray_)
        titles.push_back(set.title);
    return titles;
}

// Overrides of ui::TableViewDelegate:

std::optional<double> JTSearchDisplayController::heightForRow(ui::TableView&, ui::IndexPath)
{
    return kRowHeight;
}

std::optional<double> JTSearchDisplayController::heightForHeaderInSection(ui::TableView&, long)
{
    return kHeaderHeight;
}

std::optional<double> JTSearchDisplayController::heightForFooterInSection(ui::TableView&, long)
{
    return 0.0;  // sections meet without a gap
}

std::shared_ptr<ui::View> JTSearchDisplayController::viewForHeaderInSection(
    ui::TableView&, long section)
{
    double width = ui::Screen::size().width;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, width, kHeaderHeight });
    header->setBackgroundColor(kBackgroundGrey);
    auto label = std::make_shared<ui::Label>(ui::Rect { 20, 4.5, width, 11 });
    label->setFont(ui::Font::system(11));
    label->setTextColor(kHeaderTextGrey);
    if (section >= 0 && section < static_cast<long>(searchResultArray_.size()))
        label->setText(searchResultArray_[std::size_t(section)].title);
    header->addSubview(label);
    return header;
}

void JTSearchDisplayController::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    if (path.row < 0 || path.row >= numberOfRowsInSection(table, path.section))
        return;
    const JTSearchResultSet& set = searchResultArray_[std::size_t(path.section)];
    const JTSearchResultObject& hit = set.resultObjectArray[std::size_t(path.row)];
    auto contents = searchContentsController();
    auto navigation = contents ? contents->navigationController() : nullptr;
    if (!navigation)
        return;

    auto& neighbours = JTConversationNeighbours::current();
    std::shared_ptr<ui::ViewController> screen;
    switch (set.searchType) {
    case std::uint64_t(JTSearchType::Session):
        if (!hit.sessionInfo)
            return;
        // Hits of one conversation share its object: the index is set anew for each tap.
        hit.sessionInfo->msgCurrentIndex = hit.msgCurrentIndex;
        // The chat works on its own copy; nothing sets the urgent-letter clock offset here.
        screen = neighbours.makeChat(JTSessionInfo::createWithSession(*hit.sessionInfo), 0).screen;
        break;
    case std::uint64_t(JTSearchType::Contacter):
        screen = neighbours.makeContactDetail(hit.contacter);
        break;
    case std::uint64_t(JTSearchType::Task):
        screen = neighbours.makeTaskDiscussion(hit.taskInfo);
        break;
    default:
        return;
    }
    if (screen)
        navigation->pushViewController(screen, true);
}
