// Untrusted HTML shown in a web view with page scripts off: a content security policy that
// allows no script, plugin or frame goes in front of the document. The app's own scripts
// (evaluateJavaScript, user scripts) are not page scripts and still run.
#pragma once

#include <string>
#include <string_view>

namespace noscript {

// The policy element put in front of a document.
inline constexpr const char* kPolicy
    = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
      "object-src 'none'; frame-src 'none'\">";

// `html` with the no-script policy in front of it.
[[nodiscard]] std::string withoutScripts(std::string_view html);

}  // namespace noscript
