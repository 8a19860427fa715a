// Incremental parser of an XMPP stream on libxml2's SAX2 push interface: feed bytes as they
// arrive in any chunking; get the stream header, then one element tree per top-level stanza.
// One thread at a time. After a failure every further feed is ignored until reset().
#pragma once

#include "platform/xmpp/XmlElement.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmpp::internal {

class XmlStreamParser {
public:
    // Stream: the root is the stream header and every child of it is a stanza.
    // Document: the root element itself is the one result, reported when the input ends.
    enum class Mode { Stream, Document };

    struct Handler {
        std::function<void(XmlElement&& root)> streamOpened;  // Stream mode only
        std::function<void(XmlElement&& element)> elementParsed;
        std::function<void()> streamClosed;  // Stream mode only
        std::function<void(const std::string& reason)> failed;
    };

    explicit XmlStreamParser(Handler handler, Mode mode = Mode::Stream);
    ~XmlStreamParser();
    XmlStreamParser(const XmlStreamParser&) = delete;
    XmlStreamParser& operator=(const XmlStreamParser&) = delete;

    // Parses `data`; handlers run inside this call. False once the stream has failed.
    bool feed(std::string_view data);
    // Ends the input (Document mode reports its element here). False on failure.
    bool finish();
    // Forgets all state; the next feed starts a new stream (after STARTTLS and SASL).
    void reset();
    // As reset(), but keeps libxml2's context (its buffers and name dictionary) instead of
    // making a new one, which costs about as much as parsing a short stanza: for documents
    // parsed one after another.
    void restart();
    // Distinct names the context keeps (restart() keeps them too).
    [[nodiscard]] std::size_t keptNames() const;
    // Stops parsing after the element being reported (the caller decides the rest of the
    // current chunk is not to be parsed).
    void stop();

    [[nodiscard]] bool hasFailed() const { return failed_; }
    [[nodiscard]] bool isStopped() const { return stopped_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }

    // Called by the libxml2 callbacks.
    void startElement(const char* local, const char* prefix, const char* uri, int attributeCount,
        const char** attributes);
    void endElement();
    void characters(const char* text, int length);
    void fail(std::string reason);

private:
    void createContext();
    void configureContext();
    void clearState();
    bool countBytes(std::size_t bytes);

    Handler handler_;
    Mode mode_;
    struct Context;
    std::unique_ptr<Context> context_;
    std::size_t depth_ = 0;
    std::size_t stanzaBytes_ = 0;
    XmlElement current_;
    std::vector<XmlElement*> stack_;
    bool failed_ = false;
    bool stopped_ = false;
    bool closed_ = false;
    std::string failure_;
};

}  // namespace xmpp::internal
