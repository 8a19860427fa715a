/*
 * Lists the local contacts in sections and reports the tapped one, or null on cancel, through a
 * single callback. Each viewWillAppear starts a background read and grouping, then hands the
 * finished sections to the main queue, where they replace sections_ and the table reloads. The
 * table methods read only sections_, whose keys and rows must stay parallel: index i names a
 * section in one and holds its contacts in the other. Two generation counters tell which load is
 * the latest and which is on screen.
 */
#include "app/UI/workapps/JTApproverSelectVC.h"

#include "app/UI/workapps/JTApproverSelectCell.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

constexpr double kHeaderHeight = 20;
// A grouped table draws a default footer for a zero height; this is as good as none.
constexpr double kFooterHeight = 0.00001;

}  // namespace

JTApproverSelectVC::JTApproverSelectVC(CallBack callBack)
    : callBack_(std::move(callBack))
{
}

void JTApproverSelectVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::string("取消"), std::nullopt);
    const ui::Size screen = ui::Screen::size();
    // The same split as on the approval page: a 736-point screen gives the table 674 points, a
    // 667-point one 603.
    const double bar = screen.height == 736 ? 62 : 64;
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - bar }, ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    table_->sectionIndexColor = ui::Color::rgb(51, 51, 51);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<JTApproverSelectVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

void JTApproverSelectVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Each appearance gets a new queue, so barriers order the two tasks of one load but not those
    // of different loads. The generation number settles that case.
    queue_ = foundation::DispatchQueue::createConcurrent(kQueueLabel);
    // Counted up before any work is queued, which makes isLoading() true from here until the
    // matching result is shown.
    const std::uint64_t generation = ++loadGeneration_;
    // Shared by the two tasks: the first fills it, the second reads it. The barriers keep them
    // from overlapping, so it needs no lock.
    auto contacts = std::make_shared<JTContactsDatabase::Contacts>();
    // If the store can't be created the list stays empty; the load still completes and no contacts
    // appear.
    queue_->asyncBarrier([contacts] {
        if (auto store = JTContactsDatabase::create())
            *contacts = store->getAllLocalContacter();
    });
    std::weak_ptr<JTApproverSelectVC> weak
        = std::static_pointer_cast<JTApproverSelectVC>(shared_from_this());
    // contactReloadData: grouped after the read, which the barrier lets finish first.
    queue_->asyncBarrier([contacts, weak, generation] {
        // Grouping stays on the background queue and uses only captured data, never the
        // controller's members, which belong to the main queue.
        auto sections
            = std::make_shared<Sections>(contactsinternal::buildContactSections(*contacts));
        foundation::DispatchQueue::main()->async([weak, generation, sections] {
            auto self = weak.lock();
            // Drops a result that arrives late. If the screen appears twice, the loads are
            // numbered 1 and 2; when load 1 reports after the second appearance, 1 differs from
            // loadGeneration_ 2 and its sections are discarded.
            if (!self || generation != self->loadGeneration_)
                return;
            self->sections_ = std::move(*sections);
            self->shownGeneration_ = generation;
            self->reloadData();
        });
    });
}

// Does nothing before viewDidLoad has created the table.
void JTApproverSelectVC::reloadData()
{
    if (table_)
        table_->reloadData();
}

// Only reports the cancel; closing the picker is left to whoever supplied the callback.
void JTApproverSelectVC::leftBtnPressed()
{
    if (callBack_)
        callBack_(nullptr);
}

long JTApproverSelectVC::numberOfSections(ui::TableView&)
{
    return static_cast<long>(sections_.keys.size());
}

long JTApproverSelectVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // The negative test must come before the cast, which would turn -1 into a huge index. A
    // section out of range simply has no rows.
    if (section < 0 || static_cast<std::size_t>(section) >= sections_.rows.size())
        return 0;
    return static_cast<long>(sections_.rows[static_cast<std::size_t>(section)].size());
}

// Indexes without range checks, so the path must lie within the counts reported by the two methods
// above. sections_ therefore may change only together with a reload, as viewWillAppear does it.
std::shared_ptr<ui::TableViewCell> JTApproverSelectVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    const auto& rows = sections_.rows[static_cast<std::size_t>(path.section)];
    const auto& contact = rows[static_cast<std::size_t>(path.row)];
    // With three rows, rows 0 and 1 get a line and row 2 doesn't, since 2 + 1 is not below 3. A
    // single row has none.
    const bool showLine = static_cast<std::size_t>(path.row) + 1 < rows.size();
    if (auto cell = std::dynamic_pointer_cast<JTApproverSelectCell>(
            table.dequeueReusableCell(JTApproverSelectCell::kReuseID))) {
        cell->reuseCellWithObject(contact, showLine);
        return cell;
    }
    return std::make_shared<JTApproverSelectCell>(contact, showLine);
}

// One title per section, in section order, because the same keys also label the headers.
std::vector<std::string> JTApproverSelectVC::sectionIndexTitles(ui::TableView&)
{
    return sections_.keys;
}

std::optional<double> JTApproverSelectVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return JTApproverSelectCell::kHeight;
}

std::optional<double> JTApproverSelectVC::heightForHeaderInSection(ui::TableView&, long)
{
    return kHeaderHeight;
}

std::optional<double> JTApproverSelectVC::heightForFooterInSection(ui::TableView&, long)
{
    return kFooterHeight;
}

// A section without a key still gets its header view, only with no text.
std::shared_ptr<ui::View> JTApproverSelectVC::viewForHeaderInSection(ui::TableView&, long section)
{
    const double width = ui::Screen::size().width;
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, width, kHeaderHeight });
    header->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // 11 points at y 4.5 by the layout, grown about its centre to the font's line box.
    auto label = std::make_shared<ui::Label>(ui::Rect { 20, 3, width - 40, 14 });
    label->setFont(ui::Font::system(11));
    label->setTextColor(ui::Color::rgb(102, 102, 102));
    if (section >= 0 && static_cast<std::size_t>(section) < sections_.keys.size())
        label->setText(sections_.keys[static_cast<std::size_t>(section)]);
    header->addSubview(label);
    return header;
}

// Unlike cellForRow, this checks both indexes and ignores a tap outside the current sections. A
// negative index is caught too, as the cast makes it larger than any size.
void JTApproverSelectVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    if (static_cast<std::size_t>(path.section) >= sections_.rows.size())
        return;
    const auto& rows = sections_.rows[static_cast<std::size_t>(path.section)];
    if (static_cast<std::size_t>(path.row) >= rows.size())
        return;
    // The picker stays until the approval page dismisses it.
    if (callBack_)
        callBack_(rows[static_cast<std::size_t>(path.row)]);
}
