// The stand-in's business-card "recognition": the fields are read from a QR code on the photo,
// whose text is a JSON object with the upload answer's keys ("name", "phone", "fix_phone",
// "fax", "email", "duty", "dept", "corp_name", "corp_address", "official_site"). Built with
// the QR reader where zbar is installed; without it nothing is ever recognised.
#pragma once

#include "tools/wire/Json.h"

#include <string>

namespace platformserver::internal {

// The recognised text fields, each key present: the code's text values, "" for a key the
// code lacks or holds as no text, and all "" when the photo holds no code that parses as a
// JSON object.
[[nodiscard]] wire::Json recogniseCardFields(const std::string& photo);
// True when this build can read codes at all.
[[nodiscard]] bool canRecogniseCards();

}  // namespace platformserver::internal
