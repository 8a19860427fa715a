// Bounded offline storage of the IM stand-in server; see OfflineStore.h. A message's size is
// that of its text (plus its conversation key), which is what the store holds. A user's box
// holds a few messages at a time while its client acknowledges, up to the per-user bound when
// it does not; every operation is linear in the box.
#include "testservers/im/internal/OfflineStore.h"

#include <algorithm>
#include <map>
#include <utility>

namespace imserver::internal {

namespace {

// Holds items for users in one box per node and keeps the item and byte totals in step with the
// lists. Every add passes admit(), which checks the bounds and books the size before the item is
// pushed. Every removal measures with the same sizeOf(), takes the items out of their list and
// gives the totals back, through release() or, for a whole box, in erase(). Messages in flight
// move to the stored list when a stream ends; announce() then sets flags on stored messages, and
// these flags decide what acknowledge() may drop. keep() and restore() carry the boxes over a
// restart.
std::size_t sizeOf(const OfflineStore::Message& m)
{
    return m.xml.size() + m.conversation.size();
}

std::size_t sizeOf(const std::string& xml)
{
    return xml.size();
}

}  // namespace

// Bounds are inclusive: with itemsPerUser at 1000, a box of 999 items takes one more and a box of
// 1000 refuses. A non-null result has already been counted, so the caller must push exactly one
// item of that size into the box.
OfflineStore::Box* OfflineStore::admit(const std::string& node, std::size_t bytes)
{
    auto found = boxes_.find(node);
    std::size_t items = found == boxes_.end() ? 0 : found->second.items;
    std::size_t held = found == boxes_.end() ? 0 : found->second.bytes;
    if (items + 1 > limits_.itemsPerUser || held + bytes > limits_.bytesPerUser
        || totalBytes_ + bytes > limits_.bytesTotal)
        return nullptr;
    // The box is created only once the bounds have passed, so a refused add for an unknown node
    // leaves no empty box behind.
    Box& box = found == boxes_.end() ? boxes_[node] : found->second;
    ++box.items;
    box.bytes += bytes;
    totalBytes_ += bytes;
    return &box;
}

// Gives back what admit() booked: a box of 3 items and 900 bytes is left with 2 and 600 after
// release(node, 1, 300). The caller takes the items out of their list first, because the last one
// erases the box and every reference or iterator to it.
void OfflineStore::release(const std::string& node, std::size_t items, std::size_t bytes)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return;
    Box& box = found->second;
    box.items -= items;
    box.bytes -= bytes;
    totalBytes_ -= bytes;
    if (box.items == 0)
        boxes_.erase(found);
}

// Shared path for the plain string kinds; the member pointer selects which list of the box
// receives the item.
template <class Item>
bool OfflineStore::add(const std::string& node, Item item, std::vector<Item> Box::*list)
{
    Box* box = admit(node, sizeOf(item));
    if (!box)
        return false;
    (box->*list).push_back(std::move(item));
    return true;
}

bool OfflineStore::addMessage(const std::string& node, Message message)
{
    Box* box = admit(node, sizeOf(message));
    if (!box)
        return false;
    // The three flags stay false, so no acknowledgement can drop this message until announce() has
    // made it the announcing one.
    box->messages.push_back({ std::move(message) });
    return true;
}

bool OfflineStore::addInFlight(const std::string& node, Message message)
{
    // Measured up front, since the message is moved away before inFlightBytes is raised.
    const std::size_t bytes = sizeOf(message);
    Box* box = admit(node, bytes);
    if (!box)
        return false;
    box->inFlight.push_back(std::move(message));
    // A subtotal only: admit() has already charged these bytes to the box and to the overall
    // total.
    box->inFlightBytes += bytes;
    return true;
}

bool OfflineStore::addLater(const std::string& node, std::string xml)
{
    return add(node, std::move(xml), &Box::later);
}

bool OfflineStore::addReadReceipt(const std::string& node, std::string xml)
{
    return add(node, std::move(xml), &Box::receipts);
}

// Delivery and acknowledgement -----------------------------------------------------------------

void OfflineStore::streamEnded(const std::string& node)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return;
    Box& box = found->second;
    // Sets `relayed`, so an acknowledgement arriving on a later stream still finds the message by
    // its id. The box's items and bytes stay as they are, because both lists count toward the same
    // totals.
    for (Message& m : box.inFlight)
        box.messages.push_back({ std::move(m), false, false, true });
    box.inFlight.clear();
    box.inFlightBytes = 0;
    // Guids are minted in the order messages are written, and a stream's messages were all
    // written after what was stored before it opened; sorting only guards that order.
    std::stable_sort(box.messages.begin(), box.messages.end(),
        [](const Stored& a, const Stored& b) { return a.message.guid < b.message.guid; });
}

std::vector<OfflineStore::Announcement> OfflineStore::announce(const std::string& node)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return {};
    // With stored guids 1 (conversation A), 2 (B) and 3 (A), the result is A with count 2 and
    // newest 3, then B with count 1 and newest 2. All three become announced, but only 3 and 2
    // become announcing.
    std::vector<Announcement> out;
    std::map<std::string, std::size_t> slotOf;  // conversation -> index in out
    std::map<std::string, Stored*> newest;
    for (Stored& s : found->second.messages) {
        auto [slot, fresh] = slotOf.try_emplace(s.message.conversation, out.size());
        if (fresh)
            out.push_back({});
        ++out[slot->second].count;
        // Overwritten on each pass, so the last message in box order wins. The pointers stay valid
        // because the vector is not resized in this method.
        newest[s.message.conversation] = &s;
        s.announced = true;
        // From now on an acknowledgement of its id may be the announcement's, which covers
        // more. A late one for the live copy means as much: the client stores what a stream
        // brings in order, so it has the conversation's earlier messages too.
        s.relayed = false;
    }
    for (auto& [conversation, s] : newest) {
        // Not reset at later logins: a message that announced earlier keeps the flag, so a late
        // acknowledgement of it still drops the conversation up to its own guid.
        s->announcing = true;
        out[slotOf[conversation]].newest = s->message;
    }
    return out;
}

bool OfflineStore::acknowledge(const std::string& node, const std::string& id)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return false;
    Box& box = found->second;
    auto live = std::find_if(
        box.inFlight.begin(), box.inFlight.end(), [&](const Message& m) { return m.id == id; });
    if (live != box.inFlight.end()) {
        // Read before the erase, which invalidates the iterator.
        std::size_t bytes = sizeOf(*live);
        box.inFlight.erase(live);
        box.inFlightBytes -= bytes;
        release(node, 1, bytes);
        return true;
    }
    // A message that was merely covered by an announcement matches neither flag; its id alone
    // drops nothing.
    auto hit = std::find_if(box.messages.begin(), box.messages.end(),
        [&](const Stored& s) { return s.message.id == id && (s.relayed || s.announcing); });
    if (hit == box.messages.end())
        return false;
    std::size_t items = 0;
    std::size_t bytes = 0;
    if (hit->relayed) {
        items = 1;
        bytes = sizeOf(hit->message);
        box.messages.erase(hit);
    } else {
        // Copied out of the message because erase_if moves and destroys elements, the one `hit`
        // points to among them. With guids 5, 7 and 9 announced and 9 acknowledged, all three go;
        // a message 11 stored after the announcement stays.
        const std::string conversation = hit->message.conversation;
        const std::int64_t upTo = hit->message.guid;
        std::erase_if(box.messages, [&](const Stored& s) {
            bool covered
                = s.announced && s.message.conversation == conversation && s.message.guid <= upTo;
            if (covered) {
                ++items;
                bytes += sizeOf(s.message);
            }
            return covered;
        });
    }
    release(node, items, bytes);
    return true;
}

// Keeping across a restart --------------------------------------------------------------------

std::map<std::string, OfflineStore::Kept> OfflineStore::keep() const
{
    // Works on copies, so the running store is unchanged. Messages in flight get the same flags
    // streamEnded() would give them.
    std::map<std::string, Kept> out;
    for (const auto& [node, box] : boxes_) {
        Kept& kept = out[node];
        kept.messages = box.messages;
        for (const Message& m : box.inFlight)
            kept.messages.push_back({ m, false, false, true });
        std::stable_sort(kept.messages.begin(), kept.messages.end(),
            [](const Stored& a, const Stored& b) { return a.message.guid < b.message.guid; });
        kept.later = box.later;
        kept.receipts = box.receipts;
    }
    return out;
}

bool OfflineStore::restore(const std::string& node, Kept kept)
{
    // Each item passes admit() again, which rebuilds the totals from the items themselves. The
    // flags come back with each message, so acknowledgements match as before. The first refusal
    // ends the call, and the kinds after it are not tried.
    for (Stored& s : kept.messages) {
        Box* box = admit(node, sizeOf(s.message));
        if (!box)
            return false;
        box->messages.push_back(std::move(s));
    }
    for (std::string& xml : kept.later) {
        if (!add(node, std::move(xml), &Box::later))
            return false;
    }
    for (std::string& xml : kept.receipts) {
        if (!add(node, std::move(xml), &Box::receipts))
            return false;
    }
    return true;
}

// Taking -------------------------------------------------------------------------------------

template <class Item>
std::vector<Item> OfflineStore::take(const std::string& node, std::vector<Item> Box::*list)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return {};
    // Emptied before release(), which may erase the box and leave `found` dangling.
    std::vector<Item> out = std::move(found->second.*list);
    (found->second.*list).clear();
    std::size_t bytes = 0;
    for (const auto& item : out)
        bytes += sizeOf(item);
    release(node, out.size(), bytes);
    return out;
}

std::vector<OfflineStore::Message> OfflineStore::takeMessages(const std::string& node)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return {};
    std::vector<Message> out;
    std::size_t bytes = 0;
    for (Stored& s : found->second.messages) {
        // The size has to be read before the text is moved out.
        bytes += sizeOf(s.message);
        out.push_back(std::move(s.message));
    }
    found->second.messages.clear();
    release(node, out.size(), bytes);
    return out;
}

std::vector<std::string> OfflineStore::takeLater(const std::string& node)
{
    return take(node, &Box::later);
}

std::vector<std::string> OfflineStore::takeReadReceipts(const std::string& node)
{
    return take(node, &Box::receipts);
}

void OfflineStore::erase(const std::string& node)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return;
    // Takes off the box's whole byte count, messages in flight included, so the overall total
    // needs no walk through the lists.
    totalBytes_ -= found->second.bytes;
    boxes_.erase(found);
}

int OfflineStore::messageCount(const std::string& node) const
{
    auto found = boxes_.find(node);
    return found == boxes_.end() ? 0 : static_cast<int>(found->second.messages.size());
}

std::optional<std::int64_t> OfflineStore::newestStored(
    const std::string& node, const std::string& conversation) const
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return std::nullopt;
    std::optional<std::int64_t> newest;
    // value_or() makes the first match compare with itself, so no starting guid has to be assumed.
    for (const Stored& s : found->second.messages)
        if (s.message.conversation == conversation)
            newest = std::max(newest.value_or(s.message.guid), s.message.guid);
    return newest;
}

int OfflineStore::inFlightCount(const std::string& node) const
{
    auto found = boxes_.find(node);
    return found == boxes_.end() ? 0 : static_cast<int>(found->second.inFlight.size());
}

std::size_t OfflineStore::inFlightBytes(const std::string& node) const
{
    auto found = boxes_.find(node);
    return found == boxes_.end() ? 0 : found->second.inFlightBytes;
}

}  // namespace imserver::internal
