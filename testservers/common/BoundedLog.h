// A log that keeps the recent past only: bounded by entries and by bytes, the oldest going
// first, so a long-running stand-in (scripts/run) or a hostile client cannot grow it without
// end. The newest entry stays even when it alone is over the byte bound. Not thread-safe: the
// owner guards it with its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

namespace testservers {

template <typename T> class BoundedLog {
public:
    // `bytesOf` gives the memory an entry holds, near enough to bound the log by.
    BoundedLog(
        std::size_t maxEntries, std::size_t maxBytes, std::function<std::size_t(const T&)> bytesOf)
        : maxEntries_(maxEntries)
        , maxBytes_(maxBytes)
        , bytesOf_(std::move(bytesOf))
    {
    }

    // Keeps `entry` (nothing when the log holds no entries at all) and drops the oldest
    // beyond either bound.
    void add(T entry)
    {
        if (maxEntries_ == 0)
            return;
        bytes_ += bytesOf_(entry);
        entries_.push_back(std::move(entry));
        while (entries_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
            bytes_ -= bytesOf_(entries_.front());
            entries_.pop_front();
        }
    }
    void clear()
    {
        entries_.clear();
        bytes_ = 0;
    }

    [[nodiscard]] const std::deque<T>& entries() const { return entries_; }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    const std::size_t maxEntries_;
    const std::size_t maxBytes_;
    const std::function<std::size_t(const T&)> bytesOf_;
    std::deque<T> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace testservers
