/*
 * Turns the login screen's two typed fields into a request holding address, password and both
 * hosts, or a problem code. makeRequest() rejects blank fields first, then uses the preset's hosts
 * if it has an IMAP host, and otherwise validates the address and derives the hosts from its
 * domain. Letter case is ignored for ASCII letters only when domains are compared.
 */
#include "app/UI/Mail_Nav/model/MailLoginForm.h"

#include <regex>

namespace maillogin {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool validateEmail(std::string_view address)
{
    static const std::regex kAddress(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
    return std::regex_match(address.begin(), address.end(), kAddress);
}

bool isOperatorDomain(std::string_view domain, std::string_view operatorDomain)
{
    // Without this, an empty operator domain would match an empty domain or one ending in a dot.
    if (operatorDomain.empty())
        return false;
    if (equalsIgnoringCase(domain, operatorDomain))
        return true;
    // For "mail.example.com" under "example.com", the character at 16 - 11 - 1 = 4 is the dot, so
    // it matches; "badexample.com" has a "d" there and does not. The size test comes first so the
    // index cannot wrap.
    return domain.size() > operatorDomain.size() + 1
        && domain[domain.size() - operatorDomain.size() - 1] == '.'
        && equalsIgnoringCase(domain.substr(domain.size() - operatorDomain.size()), operatorDomain);
}

Request makeRequest(std::string_view addressText, std::string_view passwordText,
    const Preset& preset, const OperatorHosts& operatorHosts)
{
    Request r;
    const std::string address = trimmed(addressText);
    if (address.empty() || trimmed(passwordText).empty()) {
        r.problem = Problem::Empty;
        return r;
    }
    if (!preset.imapHost.empty()) {
        r.password = std::string(passwordText);
        r.address = address + preset.suffix.value_or("");
        r.imapHost = preset.imapHost;
        r.smtpHost = preset.smtpHost;
        return r;
    }
    if (!validateEmail(address)) {
        r.problem = Problem::BadAddress;
        return r;
    }
    r.address = address;
    r.password = std::string(passwordText);
    // validateEmail() has admitted exactly one "@", so find() succeeds and the rest is the domain.
    const std::string domain = address.substr(address.find('@') + 1);
    if (isOperatorDomain(domain, operatorHosts.domain)) {
        r.imapHost = operatorHosts.imapHost;
        r.smtpHost = operatorHosts.smtpHost;
    } else {
        r.imapHost = "imap." + domain;
        r.smtpHost = "smtp." + domain;
    }
    return r;
}

}  // namespace maillogin
