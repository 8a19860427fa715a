// What the login screen makes of its two fields: the address trimmed and then checked, the
// password as typed (only its emptiness is judged, on the trimmed text), and the hosts: the
// preset's, or for the other-mailbox row the operator's when the address's domain is the
// operator's mail domain or one under it, else "imap." and "smtp." before the domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace maillogin {

enum class Problem {
    None,
    Empty,  // a field is empty once trimmed: "请输入完整账号密码"
    BadAddress,  // the other-mailbox address fails the check: "地址输入有误"
};

struct Preset {
    std::string imapHost;  // empty: the other-mailbox row, hosts derived from the address
    std::string smtpHost;
    std::optional<std::string> suffix;  // appended to the typed text ("@" + domain)
};

struct OperatorHosts {
    std::string imapHost;
    std::string smtpHost;
    std::string domain;
};

struct Request {
    Problem problem = Problem::None;
    std::string address;
    std::string password;
    std::string imapHost;
    std::string smtpHost;
};

// Spaces and tabs off both ends (line breaks stay).
[[nodiscard]] std::string trimmed(std::string_view text);
// The whole text is local@domain with a last label of two or more letters.
[[nodiscard]] bool validateEmail(std::string_view address);
// `domain` equals `operatorDomain` or ends in "." and it, letter case aside.
[[nodiscard]] bool isOperatorDomain(std::string_view domain, std::string_view operatorDomain);
[[nodiscard]] Request makeRequest(std::string_view addressText, std::string_view passwordText,
    const Preset& preset, const OperatorHosts& operatorHosts);

}  // namespace maillogin
