// Reads an XML property list into a Value: dict, array, string, integer, real, true, false,
// date and data. Anything else, malformed XML, or nesting deeper than kMaxDepth reads as absent.
#pragma once

#include "platform/foundation/Value.h"

namespace categories_internal {

inline constexpr std::size_t kMaxPropertyListDepth = 512;

[[nodiscard]] foundation::Value readPropertyList(const foundation::Data& data);

}  // namespace categories_internal
