// URL helpers over address texts: adding a scheme, escaping, building and reading query
// strings, and turning parameter values into text.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The address when it starts with "http://" or "https://"; "http:" + it when it starts with
// "//"; else "http://" + it.
[[nodiscard]] std::string URLByAddingScheme(std::string_view url);
// The text trimmed of white space and line breaks, with characters that may not appear in an
// address percent-escaped as UTF-8; nullopt when nothing is left.
[[nodiscard]] std::optional<std::string> URLWithStringAddingPercentEscapes(std::string_view text);
// `base` + ("&" when it has a query, else "?") + "key=value" pairs joined by "&". Numbers are
// written as text; text values are escaped with the reserved characters "!*'();:@&=+$,/?%#[]";
// other values are skipped (and logged).
[[nodiscard]] std::string urlWith(std::string_view base, const foundation::Value& queryParams);
// The query's "key=value" pairs with values unescaped (a value that does not unescape to UTF-8
// is skipped); nullopt without a query.
[[nodiscard]] std::optional<foundation::Value> queryParams(std::string_view url);
// The pairs (values escaped by urlEncodedString) appended after "?" or "&", before any
// fragment. An empty dictionary leaves the address unchanged.
[[nodiscard]] std::string addParams(std::string_view url, const foundation::Value& params);
// addParams with each value first turned into text by stringFromValue.
[[nodiscard]] std::string appendParams(std::string_view url, const foundation::Value& params);
// A number as text by its kind (double and float trimmed of trailing zeros, integers and
// booleans in decimal, unsigned kinds with two decimals); any other value unchanged.
[[nodiscard]] foundation::Value stringFromValue(const foundation::Value& value);
// Drops the zeros at the end of a decimal text's fraction, and the point when nothing follows
// it: "1.500" → "1.5", "2.000" → "2", "100" → "100".
[[nodiscard]] std::string trimTailZerosAfterDotOfString(std::string_view text);
