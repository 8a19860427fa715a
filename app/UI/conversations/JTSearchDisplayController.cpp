// Global search: three store searches per change of the text, on the main thread (the contacts
// and task stores are opened anew for each, the chat records read the older store and the
// current one), and the results table that lists them. Rows are made new for every row shown;
// a section header is a grey strip with the kind's title.
#include "app/UI/conversations/JTSearchDisplayController.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/engine/JTChatRecordSearch.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTSearchDisplayCell.h"
#include "app/common/JTWholeLineLabel.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"
#include "platform/device/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

const ui::Color kBackgroundGrey = ui::Color::rgb(235, 235, 235);
const ui::Color kHeaderTextGrey = ui::Color::rgb(102, 102, 102);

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
    if (hits.empty())
        return;
    searchResultArray_.emplace_back(std::uint64_t(type), std::move(hits));
}

void JTSearchDisplayController::searchContacts(const std::string& text)
{
    auto store = JTContactsDatabase::create();
    if (!store)
        return;
    std::vector<JTSearchResultObject> hits;
    for (auto& contact : store->searchLocalContacter(text)) {
        JTSearchResultObject hit;
        hit.searchType = std::uint64_t(JTSearchType::Contacter);
        hit.searchKey = text;
        hit.contacter = std::move(contact);
        hits.push_back(std::move(hit));
    }
    appendSection(JTSearchType::Contacter, std::move(hits));
}

void JTSearchDisplayController::searchSessionInfo(const std::string& text)
{
    appendSection(JTSearchType::Session, JTChatRecordSearch::search(text));
}

void JTSearchDisplayController::searchTasks(const std::string& text)
{
    // The signed-in user is the one whose record the account layer holds.
    auto user = JTCurrentUserProvider::current();
    if (!user)
        return;
    auto store = JTTaskDAO::createWithUserID(user->userID());
    if (!store)
        return;
    appendSection(JTSearchType::Task, store->searchTasksWithContent(text));
}

// Overrides of ui::SearchDisplayDelegate:

std::optional<bool> JTSearchDisplayController::shouldReloadTableForSearchString(
    ui::SearchDisplayController&, const std::string& text)
{
    device::Analytics::shared()->event(kSearchEvent);
    searchResultArray_.clear();
    searchContacts(text);
    searchSessionInfo(text);
    searchTasks(text);

    // The platform's own empty-result label would show over the picture.
    for (const auto& view : searchResultsTableView()->subviews()) {
        if (auto* label = dynamic_cast<ui::Label*>(view.get())) {
            label->setText("");
            label->setHidden(true);
        }
    }
    placeHolderImageView_->setHidden(!searchResultArray_.empty());
    return true;
}

void JTSearchDisplayController::searchDisplayControllerWillEndSearch(ui::SearchDisplayController&)
{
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
    auto label = std::make_shared<JTWholeLineLabel>(ui::Rect { 20, 4.5, width, 11 });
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
