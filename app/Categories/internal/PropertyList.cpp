// XML property lists through expat. Containers are built on an explicit stack, so nesting costs
// no recursion; text is collected per element and converted when the element closes.
#include "app/Categories/internal/PropertyList.h"

#include "app/Categories/Encodings.h"
#include "app/Categories/StringNumbers.h"
#include "platform/foundation/Locale.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace categories_internal {
namespace {

// Turns a property list document into one Value by reacting to expat's start, text and end
// callbacks. The callbacks share a single State, passed as expat's user pointer: opening a dict or
// array pushes a frame, closing an element converts the gathered text or pops the frame, and
// place() hands the finished value to the frame below or makes it the result. A failure is sticky,
// so later start and end callbacks return at once, and readPropertyList then gives an absent Value
// instead of a partial one.
struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

struct Frame {
    foundation::Value container;  // Array or Dictionary
    std::optional<std::string> key;  // a dictionary's pending key
};

struct State {
    std::vector<Frame> stack;
    std::string text;
    bool inPlist = false;
    bool failed = false;
    foundation::Value result;
    bool hasResult = false;

    void fail() { failed = true; }

    // Places a finished value in its container, or makes it the result.
    void place(foundation::Value v)
    {
        // With no open container the value is the document's root. A second root value fails the
        // document rather than replacing the first.
        if (stack.empty()) {
            if (hasResult)
                return fail();
            result = std::move(v);
            hasResult = true;
            return;
        }
        Frame& top = stack.back();
        if (top.container.isArray()) {
            top.container.mutableArray().push_back(std::move(v));
        } else {
            // In a dictionary a value needs the key that onEnd stored just before it.
            if (!top.key)
                return fail();
            top.container.mutableDictionary().set(std::move(*top.key), std::move(v));
            // Moving the string out leaves the optional engaged, so without the reset the next
            // value would pass the key check with a moved-from key.
            top.key.reset();
        }
    }
};

bool isScalar(const char* name)
{
    for (const char* s : { "string", "integer", "real", "date", "data", "key" }) {
        if (std::strcmp(name, s) == 0)
            return true;
    }
    return false;
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char**)
{
    auto* st = static_cast<State*>(user);
    if (st->failed)
        return;
    // Clearing at each opening tag drops the line breaks and indentation between elements, so the
    // text seen at a scalar's end began inside it.
    st->text.clear();
    if (std::strcmp(name, "plist") == 0) {
        st->inPlist = true;
    } else if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
        // Tested before the push: with 512 containers open, the next one fails.
        if (st->stack.size() >= kMaxPropertyListDepth)
            return st->fail();
        foundation::Value c = std::strcmp(name, "dict") == 0
            ? foundation::Value(foundation::Dictionary {})
            : foundation::Value(foundation::Array {});
        st->stack.push_back({ std::move(c), std::nullopt });
    } else if (!isScalar(name) && std::strcmp(name, "true") != 0
        && std::strcmp(name, "false") != 0) {
        st->fail();
    }
}

// Gives nullopt for text that does not convert, which onEnd turns into failure of the whole
// document.
std::optional<foundation::Value> scalar(const char* name, const std::string& text)
{
    if (std::strcmp(name, "string") == 0)
        return foundation::Value(text);
    if (std::strcmp(name, "integer") == 0) {
        // The number must come back as an Int64; another numeric kind is refused here, not
        // rounded.
        if (foundation::Value n = numberValue(text); n.kind() == foundation::ValueKind::Int64)
            return n;
        return std::nullopt;
    }
    if (std::strcmp(name, "real") == 0) {
        foundation::Value n = numberValue(text);
        return n.isAbsent() ? std::nullopt : std::optional(foundation::Value(n.doubleValue()));
    }
    if (std::strcmp(name, "data") == 0)
        return foundation::Value(dataFromBase64String(text));
    if (std::strcmp(name, "date") == 0) {
        // The quoted T and Z are literal characters in the pattern, so the zone comes from the
        // "GMT" argument.
        auto date = foundation::parseDate(text, "yyyy-MM-dd'T'HH:mm:ss'Z'", "GMT", "en_US_POSIX");
        return date ? std::optional(foundation::Value(*date)) : std::nullopt;
    }
    if (std::strcmp(name, "true") == 0)
        return foundation::Value(true);
    if (std::strcmp(name, "false") == 0)
        return foundation::Value(false);
    return std::nullopt;
}

void XMLCALL onEnd(void* user, const XML_Char* name)
{
    auto* st = static_cast<State*>(user);
    if (st->failed || std::strcmp(name, "plist") == 0)
        return;
    if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
        // The stack cannot be empty here: expat reports matching tags, and a start tag that pushed
        // no frame has set failed.
        Frame frame = std::move(st->stack.back());
        st->stack.pop_back();
        if (frame.key)
            return st->fail();  // a key without a value
        st->place(std::move(frame.container));
        return;
    }
    if (std::strcmp(name, "key") == 0) {
        // Rejects a key outside a dictionary and a second key while one still waits for its value.
        if (st->stack.empty() || !st->stack.back().container.isDictionary() || st->stack.back().key)
            return st->fail();
        st->stack.back().key = st->text;
        return;
    }
    std::optional<foundation::Value> v = scalar(name, st->text);
    if (!v)
        return st->fail();
    st->place(std::move(*v));
}

void XMLCALL onText(void* user, const XML_Char* s, int len)
{
    auto* st = static_cast<State*>(user);
    // Expat may deliver one run of text in several pieces, so this appends rather than assigns.
    st->text.append(s, std::size_t(len));
}

}  // namespace

foundation::Value readPropertyList(const foundation::Data& data)
{
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        return {};
    State st;
    XML_SetUserData(parser.get(), &st);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    // XML_Parse takes its length as an int, so larger input is refused before the cast.
    if (data.size() > std::size_t(INT32_MAX))
        return {};
    XML_Status status = XML_Parse(
        parser.get(), reinterpret_cast<const char*>(data.data()), int(data.size()), XML_TRUE);
    // Well-formed XML is not enough: a plist element must have been seen and the containers
    // closed. An empty plist passes this test and still reads as absent below.
    if (status != XML_STATUS_OK || st.failed || !st.inPlist || !st.stack.empty())
        return {};
    return st.hasResult ? st.result : foundation::Value();
}

}  // namespace categories_internal
