// Feeds arbitrary bytes to the IM stand-in server's stream parser, split in two reads as a socket
// would deliver them. Every stanza it hands over must serialise to XML that parses again, and a
// second round trip must not change the text.
#include "testservers/im/internal/Xml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using imserver::internal::Element;
using imserver::internal::parseElement;
using imserver::internal::serialize;
using imserver::internal::StreamParser;

static void roundTrip(const Element& e)
{
    std::string first = serialize(e);
    auto again = parseElement(first);
    if (!again)
        std::abort();  // the serialiser wrote something that is not XML
    std::string second = serialize(*again);
    auto third = parseElement(second);
    if (!third || serialize(*third) != second)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    StreamParser parser({
        .streamOpened = [](const Element& header) { (void)serialize(header); },
        .stanza = [](Element stanza) { roundTrip(stanza); },
        .streamClosed = [] {},
    });
    std::size_t half = size / 2;
    if (parser.feed(text, half))
        (void)parser.feed(text + half, size - half);

    if (auto single = parseElement(std::string(text, size)))
        roundTrip(*single);
    return 0;
}
