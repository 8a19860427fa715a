// The receive path's memory of what it handed on: a set of keys with a first-in, first-out
// bound.
#include "app/EIM_XMPP/internal/DuplicateFilter.h"

#include "app/EIM_XMPP/ImAddress.h"
#include "platform/xmpp/XmlElement.h"

#include <cassert>

namespace im::internal {

namespace {

std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// The bare sender, folded as the server folds addresses, and the first word of its resource.
std::string senderOf(const xmpp::XmlElement& message)
{
    const std::string& from = message.attribute("from");
    std::size_t slash = from.find('/');
    std::string resource = slash == std::string::npos ? std::string() : from.substr(slash + 1);
    return folded(ImAddress::bare(from)) + "|" + resource.substr(0, resource.find(' '));
}

}  // namespace

DuplicateFilter::DuplicateFilter(std::size_t capacity)
    : capacity_(capacity)
{
    assert(capacity_ > 0 && "a duplicate filter must remember something");
}

bool DuplicateFilter::firstSight(const std::string& key)
{
    if (key.empty())
        return true;
    if (!keys_.insert(key).second)
        return false;
    order_.push_back(key);
    if (order_.size() > capacity_) {
        keys_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

bool DuplicateFilter::contains(const std::string& key) const
{
    return !key.empty() && keys_.count(key) != 0;
}

void DuplicateFilter::reset()
{
    order_.clear();
    keys_.clear();
}

std::string DuplicateFilter::messageKey(const xmpp::XmlElement& message)
{
    const std::string& id = message.attribute("id");
    if (!id.empty())
        return "m|" + senderOf(message) + "|i" + id;
    const std::string& guid = message.attribute("guid");
    if (!guid.empty())
        return "m|" + senderOf(message) + "|g" + guid;
    return {};
}

std::string DuplicateFilter::groupEventKey(const xmpp::XmlElement& message)
{
    std::string group = folded(ImAddress::bare(message.attribute("from")));
    // Only the guid: events of one kind may share a fixed stanza id.
    const std::string& guid = message.attribute("guid");
    return guid.empty() ? std::string() : "e|" + group + "|g" + guid;
}

std::string DuplicateFilter::readReceiptKey(std::string_view reader, std::string_view guid)
{
    if (guid.empty())
        return {};
    return "r|" + folded(reader) + "|" + std::string(guid);
}

std::string DuplicateFilter::arriveReceiptKey(std::string_view messageID)
{
    if (messageID.empty())
        return {};
    return "a|" + std::string(messageID);
}

}  // namespace im::internal
