/*
 * Takes a local text file from disk to the web view in three steps. readFile fetches the bytes off
 * the main queue, charsetFor picks the charset they are read in, and show hands both to the view.
 * The steps share no state, so their order lies with the caller: charsetFor needs the bytes that
 * readFile delivers.
 */
#include "app/common/LocalTextDocument.h"

#include "app/common/NoScriptPage.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/web/WebView.h"

#include <utility>

namespace localtext {

bool isTextType(std::string_view mimeType)
{
    return foundation::asciiLowercase(mimeType).starts_with("text/");
}

std::string charsetFor(std::string_view bytes, std::string_view declared, std::string_view fallback)
{
    if (!declared.empty())
        return std::string(declared);
    if (bytes.starts_with("\xFF\xFE"))
        return "utf-16le";
    if (bytes.starts_with("\xFE\xFF"))
        return "utf-16be";
    // Plain ASCII is valid UTF-8 too and ends here. The fallback is reached only by undeclared
    // bytes with neither mark that are not UTF-8, such as a Latin-1 "é" (E9) before a space.
    if (foundation::isValidUtf8(bytes))
        return "utf-8";
    return std::string(fallback);
}

void readFile(std::string path, std::function<void(std::optional<std::string>)> done)
{
    foundation::DispatchQueue::global()->async([path = std::move(path), done = std::move(done)] {
        auto text = foundation::FileManager::defaultManager().readText(path);
        std::optional<std::string> bytes;
        if (text.ok())
            bytes = std::move(text.value());
        foundation::DispatchQueue::main()->async(
            [done, bytes = std::move(bytes)]() mutable { done(std::move(bytes)); });
    });
}

void show(
    ui::WebView& view, std::string bytes, const std::string& mimeType, const std::string& charset)
{
    const std::string type = foundation::asciiLowercase(mimeType);
    const std::string encoding = foundation::asciiLowercase(charset);
    // The policy is ASCII: it can stand in front of text in any charset but UTF-16 and UTF-32,
    // which the page then shows with scripts off all the same.
    if (type == "text/html" && !encoding.starts_with("utf-16") && !encoding.starts_with("utf-32"))
        bytes = noscript::withoutScripts(bytes);
    view.loadData(bytes, type, charset, "");
}

}  // namespace localtext
