// The stream parser: the same elements whatever the chunking, stream framing, and the caps and
// refusals that keep hostile XML from costing memory, files or network.
#include "platform/xmpp/internal/XmlStreamParser.h"

#include "tests/support/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace xmpp::internal {
namespace {

// Feeds text to XmlStreamParser and compares the events it reports, recorded as strings by a
// Trace. This header leaves stream:stream open, so whatever a test appends to it is read as
// stanzas inside the stream. The tests cover three promises: chunk borders do not change the
// events, a failure is final until reset, and documents over the caps or with DTDs and entities
// are refused. The last of these also watches a local file and a listening socket for signs of
// outside access.
constexpr const char* kHeader
    = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='orbalt.test' version='1.0'>";

// Every event of a parse as text, in order.
struct Trace {
    std::vector<std::string> events;
    // The callbacks hold a pointer to this Trace, so it must stay in place and outlive the parser;
    // the tests declare it first for that reason.
    XmlStreamParser::Handler handler()
    {
        XmlStreamParser::Handler h;
        h.streamOpened
            = [this](XmlElement&& root) { events.push_back("open " + root.xmlString()); };
        h.elementParsed = [this](XmlElement&& e) { events.push_back(e.xmlString()); };
        h.streamClosed = [this] { events.push_back("close"); };
        // The reason is dropped, so traces can be compared without depending on the wording of a
        // message.
        h.failed = [this](const std::string&) { events.push_back("failed"); };
        return h;
    }
};

std::vector<std::string> parseInChunks(
    const std::string& data, std::mt19937& random, std::size_t maxChunk)
{
    Trace trace;
    XmlStreamParser parser(trace.handler());
    // maxChunk must be at least 1, since the range would otherwise be empty.
    std::uniform_int_distribution<std::size_t> size(1, maxChunk);
    for (std::size_t at = 0; at < data.size();) {
        // The draw is cut to what is left: with 50 bytes remaining, a draw of 90 becomes 50.
        const std::size_t n = std::min(size(random), data.size() - at);
        // The result is ignored on purpose of comparison: data that fails early is still fed to
        // its end, and the trace must show the same events for every way of cutting it.
        parser.feed(std::string_view(data).substr(at, n));
        at += n;
    }
    return trace.events;
}

std::vector<std::string> corpus()
{
    std::vector<std::string> files;
    const std::filesystem::path dir
        = std::filesystem::path(ORBALT_SOURCE_DIR) / "fuzz/corpus/fuzz_xmpp_stream";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Binary mode keeps the bytes exactly as stored, including line ends and broken UTF-8.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files.push_back(s.str());
    }
    return files;
}

TEST(XmlStreamParserTest, ChunkingChangesNothing)
{
    const auto files = corpus();
    // Guards against a missing or emptied corpus, with which the loop below would check little or
    // nothing.
    ASSERT_GE(files.size(), 5u);
    // The fixed seed repeats the same number sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(20261212);
    for (const std::string& data : files) {
        SCOPED_TRACE(data.substr(0, 200));
        // The reference trace. Its chunk sizes are drawn from 1 up to the full length, so the data
        // may still arrive in several pieces.
        const auto whole = parseInChunks(data, random, data.size());
        ASSERT_FALSE(whole.empty());
        // One byte at a time splits every multi-byte UTF-8 sequence.
        EXPECT_EQ(parseInChunks(data, random, 1), whole);
        // The generator is passed by reference and carries on from round to round, so each round
        // cuts the data at other places.
        for (int round = 0; round < 40; ++round)
            ASSERT_EQ(parseInChunks(data, random, 128), whole) << "round " << round;
    }
}

TEST(XmlStreamParserTest, ReportsHeaderStanzasAndCloseInOrder)
{
    Trace trace;
    XmlStreamParser parser(trace.handler());
    ASSERT_TRUE(parser.feed(std::string(kHeader)
        + " \n<message id='1'><body>a</body></message>"
          "\t<presence/></stream:stream>"));
    // Header, message, presence and close make four events; the white space between the stanzas
    // must not add one.
    ASSERT_EQ(trace.events.size(), 4u);
    EXPECT_NE(trace.events[0].find("open <stream"), std::string::npos);
    EXPECT_NE(trace.events[0].find("from=\"orbalt.test\""), std::string::npos);
    // Each stanza is serialised on its own, so the default namespace taken from the stream header
    // appears on it. The body shares that namespace and gets no xmlns.
    EXPECT_EQ(
        trace.events[1], "<message xmlns=\"jabber:client\" id=\"1\"><body>a</body></message>");
    EXPECT_EQ(trace.events[2], "<presence xmlns=\"jabber:client\"/>");
    EXPECT_EQ(trace.events[3], "close");

    // After a restart (STARTTLS, SASL) a new header is accepted.
    parser.reset();
    ASSERT_TRUE(parser.feed(std::string(kHeader) + "<iq type='get' id='2'/>"));
    // The handler stays attached across reset, so the new header and the iq bring the same trace
    // from four events to six.
    EXPECT_EQ(trace.events.size(), 6u);
}

TEST(XmlStreamParserTest, NothingIsReportedAfterAFailure)
{
    Trace trace;
    XmlStreamParser parser(trace.handler());
    EXPECT_FALSE(parser.feed(std::string(kHeader) + "<message><body></message><presence/>"));
    EXPECT_FALSE(parser.feed("<presence/>"));
    // The header and one failure: the open message is not reported, and the second feed returns
    // false without a second failed event.
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[1], "failed");
}

// Gives balanced tags, so nested(2) is <a><a></a></a> and only its depth can be the reason for a
// refusal.
std::string nested(std::size_t depth)
{
    std::string out;
    for (std::size_t i = 0; i < depth; ++i)
        out += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        out += "</a>";
    return out;
}

TEST(XmlStreamParserTest, DepthAndSizeCapsAreExact)
{
    struct Case {
        const char* name;
        std::string stanza;
        bool accepted;
    };
    // The size cap counts element names as well as text, but not the angle brackets. The names
    // message and body take 11 bytes, so this many letters bring the stanza exactly to the cap and
    // one more exceeds it.
    const std::size_t body = XmlLimits::kMaxStanzaBytes - std::string("messagebody").size();
    const Case cases[] = {
        { "depth at the cap", nested(XmlLimits::kMaxDepth), true },
        { "depth over the cap", nested(XmlLimits::kMaxDepth + 1), false },
        { "10,000 deep", nested(10000), false },
        { "size at the cap", "<message><body>" + std::string(body, 'x') + "</body></message>",
            true },
        { "size over the cap", "<message><body>" + std::string(body + 1, 'x') + "</body></message>",
            false },
        { "10 MB text", "<message><body>" + std::string(10 << 20, 'x') + "</body></message>",
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        XmlStreamParser parser(trace.handler());
        const bool ok = parser.feed(kHeader + c.stanza);
        EXPECT_EQ(ok, c.accepted);
        // back() is valid because the header has already produced an open event. Return value and
        // trace must agree on the outcome.
        EXPECT_EQ(trace.events.back() != "failed", c.accepted);
        // The cap holds per stanza: a small stanza after a big one is fine.
        if (c.accepted) {
            EXPECT_TRUE(parser.feed("<presence/>"));
        }
    }
}

// A listener that counts connection attempts, to prove nothing reaches the network.
struct Canary {
    // Must stay declared before fd: members are initialised in order, and the call that sets up fd
    // stores the chosen port here. The other way round, the 0 would overwrite it.
    std::uint16_t port = 0;
    int fd = testsupport::listenOnLoopback(&port, 4, SOCK_NONBLOCK);
    ~Canary() { ::close(fd); }
    // A connection made earlier waits in the listen queue, so one call at the end is enough to see
    // it. The socket has to be non-blocking, or accept would hang when nobody has connected.
    bool touched() const { return ::accept(fd, nullptr, nullptr) >= 0; }
};

TEST(XmlStreamParserTest, HostileDocumentsAreRefusedWithoutFileOrNetworkAccess)
{
    const std::string secretFile = ::testing::TempDir() + "/xmpp-secret.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // any document refers to the file.
    std::ofstream(secretFile) << "TOP-SECRET";
    Canary canary;
    const std::string url = "http://127.0.0.1:" + std::to_string(canary.port) + "/x";
    struct Case {
        const char* name;
        std::string text;
        bool badInAStream = true;  // two roots are two stanzas in a stream
    };
    // In the first case the entities grow step by step: a is 10 letters, b 100, c 1,000 and d
    // 8,000, so the ten uses of d would expand to 80,000 letters from a few lines of input.
    const Case cases[] = {
        { "billion laughs",
            "<!DOCTYPE m [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
            "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;'>]>"
            "<m>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</m>" },
        { "external entity from a file",
            "<!DOCTYPE m [<!ENTITY x SYSTEM 'file://" + secretFile + "'>]><m>&x;</m>" },
        { "external entity from the network",
            "<!DOCTYPE m [<!ENTITY x SYSTEM '" + url + "'>]><m>&x;</m>" },
        { "external DTD", "<!DOCTYPE m SYSTEM '" + url + "'><m/>" },
        { "parameter entity", "<!DOCTYPE m [<!ENTITY % p SYSTEM '" + url + "'> %p;]><m/>" },
        { "undeclared entity", "<m>&x;</m>" },
        { "processing instruction", "<m><?php echo 1; ?></m>" },
        { "two roots", "<m/><m/>", false },
        { "unclosed", "<m><b></m>" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = XmlElement::parse(c.text);
        EXPECT_FALSE(parsed.has_value());
        // The expectation above does not stop the test, so if a document is accepted after all,
        // this shows whether the file's text got into it.
        if (parsed) {
            EXPECT_EQ(parsed->stringValue().find("TOP-SECRET"), std::string::npos);
        }
        // The same inside a stream.
        Trace trace;
        XmlStreamParser parser(trace.handler());
        // A DOCTYPE may only stand before the root element, so those documents are fed without the
        // header to reach the DTD handling itself. The others follow the header and are read as
        // stanza content.
        parser.feed(c.text.rfind("<!DOCTYPE", 0) == 0 ? c.text : kHeader + c.text);
        if (c.text.empty() || !c.badInAStream)
            continue;
        EXPECT_TRUE(parser.hasFailed());
        for (const auto& e : trace.events)
            EXPECT_EQ(e.find("TOP-SECRET"), std::string::npos);
    }
    // Checked once after the loop, so it covers both the document parse and the stream parse of
    // every case.
    EXPECT_FALSE(canary.touched());
}

}  // namespace
}  // namespace xmpp::internal
