#include "app/common/NoScriptPage.h"

namespace noscript {

std::string withoutScripts(std::string_view html)
{
    // Before everything: the parser puts it into the head ahead of any script.
    std::string page;
    page.reserve(std::char_traits<char>::length(kPolicy) + html.size());
    page += kPolicy;
    page += html;
    return page;
}

}  // namespace noscript
