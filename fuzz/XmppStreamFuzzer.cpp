// Feeds arbitrary bytes to the stream parser, whole and split at a point the input chooses, and
// to the single-element parser. The two stream runs must report the same elements, and the
// single-element parser must agree with a parser made for the input alone.
#include "platform/xmpp/XmlElement.h"
#include "platform/xmpp/internal/XmlStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> run(std::string_view data, std::size_t split)
{
    std::vector<std::string> events;
    xmpp::internal::XmlStreamParser::Handler handler;
    handler.streamOpened = [&](xmpp::XmlElement&& root) { events.push_back(root.xmlString()); };
    handler.elementParsed = [&](xmpp::XmlElement&& e) {
        events.push_back(e.xmlString());
        (void)e.stringValue();
    };
    handler.streamClosed = [&] { events.push_back("close"); };
    handler.failed = [&](const std::string&) { events.push_back("failed"); };
    xmpp::internal::XmlStreamParser parser(std::move(handler));
    parser.feed(data.substr(0, split));
    parser.feed(data.substr(split));
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const std::size_t split = data.empty() ? 0 : bytes[0] % (data.size() + 1);
    const auto whole = run(data, data.size());
    const auto halves = run(data, split);
    // A failure may be found at a different point, but never different elements before it.
    const std::size_t common = std::min(whole.size(), halves.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (whole[i] != halves[i] && whole[i] != "failed" && halves[i] != "failed")
            std::abort();
    }
    // The single-element parser reuses its parser between documents: whatever came before, a
    // document parses as a parser made for it alone parses it.
    std::optional<xmpp::XmlElement> alone;
    xmpp::internal::XmlStreamParser::Handler single;
    single.elementParsed = [&](xmpp::XmlElement&& e) { alone = std::move(e); };
    xmpp::internal::XmlStreamParser parser(
        std::move(single), xmpp::internal::XmlStreamParser::Mode::Document);
    if (!parser.feed(data) || !parser.finish())
        alone.reset();
    if (xmpp::XmlElement::parse(data) != alone)
        std::abort();
    return 0;
}
