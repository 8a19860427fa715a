// Bodies read or stored in this run, least recently used dropped first once their bytes pass
// the bound (16 MB by default: a few hundred messages without holding a whole mailbox).
// Keys are (kind, folder id, UID), so folders with the same UIDs never share an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace mailcache {

enum class BodyKind { Html = 0, PlainText = 1, Message = 2 };

class MailMemoryCache {
public:
    using Key = std::tuple<BodyKind, std::int64_t, std::uint32_t>;

    explicit MailMemoryCache(std::size_t maxBytes)
        : maxBytes_(maxBytes)
    {
    }

    [[nodiscard]] std::optional<std::string> get(const Key& key)
    {
        auto shared = share(key);
        return shared ? std::optional<std::string>(*shared) : std::nullopt;
    }
    // The entry without a copy (it stays valid when the cache drops it); null when absent.
    [[nodiscard]] std::shared_ptr<const std::string> share(const Key& key)
    {
        auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void put(const Key& key, std::string value)
    {
        put(key, std::make_shared<const std::string>(std::move(value)));
    }
    void put(const Key& key, std::shared_ptr<const std::string> value)
    {
        erase(key);
        if (!value || value->size() > maxBytes_)
            return;  // would evict everything else for one entry
        bytes_ += value->size();
        order_.emplace_front(key, std::move(value));
        index_[key] = order_.begin();
        while (bytes_ > maxBytes_ && !order_.empty()) {
            bytes_ -= order_.back().second->size();
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    void erase(const Key& key)
    {
        auto it = index_.find(key);
        if (it == index_.end())
            return;
        bytes_ -= it->second->second->size();
        order_.erase(it->second);
        index_.erase(it);
    }

    // Every entry of one folder.
    void eraseFolder(std::int64_t folderID)
    {
        for (auto it = order_.begin(); it != order_.end();) {
            if (std::get<1>(it->first) == folderID) {
                bytes_ -= it->second->size();
                index_.erase(it->first);
                it = order_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void clear()
    {
        order_.clear();
        index_.clear();
        bytes_ = 0;
    }

    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    [[nodiscard]] std::size_t count() const { return index_.size(); }

private:
    using Entry = std::pair<Key, std::shared_ptr<const std::string>>;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> order_;
    std::map<Key, std::list<Entry>::iterator> index_;
};

}  // namespace mailcache
