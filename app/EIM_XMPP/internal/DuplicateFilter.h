// Remembers what the receive path has already handed on, so that a message, a group event or a
// receipt that reaches the client twice (live and offline, offline and a history page,
// overlapping pages, the same stanza again, a sender's resend) is handed on once. Keys name the
// sender and the sender's own id, so a resend with a new server guid is still the same message.
// Bounded: the oldest keys are forgotten first. Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace xmpp {
class XmlElement;
}

namespace im::internal {

class DuplicateFilter {
public:
    // Enough for many days of one user's traffic; a key is some 80 bytes.
    static constexpr std::size_t kDefaultCapacity = 50000;

    explicit DuplicateFilter(std::size_t capacity = kDefaultCapacity);

    // True the first time `key` comes (it is then remembered); false when it came before. An
    // empty key cannot be told apart from others and is always new.
    [[nodiscard]] bool firstSight(const std::string& key);
    [[nodiscard]] bool contains(const std::string& key) const;
    // Forgets everything; for another user's login.
    void reset();
    [[nodiscard]] std::size_t size() const { return order_.size(); }

    // Keys ----
    // A message: its sender (bare address and the first word of the resource, which names the
    // member in a group) and its id, or its guid when it has no id; "" with neither.
    [[nodiscard]] static std::string messageKey(const xmpp::XmlElement& message);
    // A group event: the group and the event's guid; "" without a guid.
    [[nodiscard]] static std::string groupEventKey(const xmpp::XmlElement& message);
    // A read receipt: the reader's user name and the guid of the message read.
    [[nodiscard]] static std::string readReceiptKey(std::string_view reader, std::string_view guid);
    // An arrive receipt: the id of the own message it answers.
    [[nodiscard]] static std::string arriveReceiptKey(std::string_view messageID);

private:
    std::size_t capacity_;
    std::deque<std::string> order_;
    std::unordered_set<std::string> keys_;
};

}  // namespace im::internal
