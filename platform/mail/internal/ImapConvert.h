// libetpan's IMAP structures turned into ours: BODYSTRUCTURE into a Part tree (partID = the
// IMAP section), fetched flags and LIST flags into the numbering the screens use, one FETCH
// item list into an ImapMessage.
#pragma once

#include "platform/mail/ImapFolder.h"
#include "platform/mail/ImapMessage.h"
#include "platform/mail/Part.h"

#include <string>

struct mailimap_body;
struct mailimap_msg_att;
struct mailimap_mbx_list_flags;
struct mailimap_flag_list;

namespace mail::internal {

[[nodiscard]] Part partFromBodyStructure(const mailimap_body* body);
[[nodiscard]] int folderFlagsFromList(const mailimap_mbx_list_flags* flags);
// Flags of one FETCH response (FLAGS item), 0 when absent.
[[nodiscard]] ImapMessage messageFromFetch(const mailimap_msg_att* att);
// A flag list for STORE or APPEND; the caller frees it (mailimap_flag_list_free).
[[nodiscard]] mailimap_flag_list* flagListFor(int flags);
// The section a part is fetched with: "" (a single-part body) is "1".
[[nodiscard]] std::string sectionFor(const std::string& partID);
// Bytes of a part decoded from its transfer encoding.
[[nodiscard]] std::string decodeTransfer(const std::string& bytes, Encoding encoding);

}  // namespace mail::internal
