// Bounded offline storage of the IM stand-in server; see OfflineStore.h. A message's size is
// that of its text (plus its conversation key), which is what the store holds.
#include "testservers/im/internal/OfflineStore.h"

#include <utility>

namespace imserver::internal {

namespace {

std::size_t sizeOf(const OfflineStore::Message& m)
{
    return m.xml.size() + m.conversation.size();
}

std::size_t sizeOf(const std::string& xml)
{
    return xml.size();
}

}  // namespace

OfflineStore::Box* OfflineStore::admit(const std::string& node, std::size_t bytes)
{
    auto found = boxes_.find(node);
    std::size_t items = found == boxes_.end() ? 0 : found->second.items;
    std::size_t held = found == boxes_.end() ? 0 : found->second.bytes;
    if (items + 1 > limits_.itemsPerUser || held + bytes > limits_.bytesPerUser
        || totalBytes_ + bytes > limits_.bytesTotal)
        return nullptr;
    Box& box = found == boxes_.end() ? boxes_[node] : found->second;
    ++box.items;
    box.bytes += bytes;
    totalBytes_ += bytes;
    return &box;
}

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
    return add(node, std::move(message), &Box::messages);
}

bool OfflineStore::addLater(const std::string& node, std::string xml)
{
    return add(node, std::move(xml), &Box::later);
}

bool OfflineStore::addReadReceipt(const std::string& node, std::string xml)
{
    return add(node, std::move(xml), &Box::receipts);
}

template <class Item>
std::vector<Item> OfflineStore::take(const std::string& node, std::vector<Item> Box::*list)
{
    auto found = boxes_.find(node);
    if (found == boxes_.end())
        return {};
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
    return take(node, &Box::messages);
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
    totalBytes_ -= found->second.bytes;
    boxes_.erase(found);
}

int OfflineStore::messageCount(const std::string& node) const
{
    auto found = boxes_.find(node);
    return found == boxes_.end() ? 0 : static_cast<int>(found->second.messages.size());
}

}  // namespace imserver::internal
