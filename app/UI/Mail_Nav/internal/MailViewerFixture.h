// The viewer's messages in the fixture account's cache (INBOX): headers, whole messages and
// attachment files, so the viewer opens them without a server. Main thread only.
#pragma once

#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mailviewerfixture {

// "季度报告" from Alice: an inline picture (cid:), a PDF and a recording stored, a sheet not.
inline constexpr std::uint32_t kReportUid = 9001;
// "全体员工大会安排" to nine people with six copies.
inline constexpr std::uint32_t kLongHeaderUid = 9002;
// "请查收" from Mallory: script, event handlers, javascript: link, meta refresh, frame, remote
// picture and CSS url().
inline constexpr std::uint32_t kHostileUid = 9003;

// Writes the three messages into bob's cache (again each time: the writes are upserts).
// False when the store cannot be opened.
bool store();
// The message as the list would hand it over; nullopt for another UID.
[[nodiscard]] std::optional<mail::ImapMessage> message(std::uint32_t uid);
// The stored recording of the report, once store() ran.
[[nodiscard]] std::optional<std::string> recordingPath();

}  // namespace mailviewerfixture
