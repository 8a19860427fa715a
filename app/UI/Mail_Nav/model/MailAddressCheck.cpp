/*
 * Trims, checks and compares mail addresses with plain ASCII tests, so the results do not depend
 * on the C locale and a non-ASCII byte makes an address invalid. The functions do not call one
 * another: text with blanks around it has to be trimmed before it is checked.
 */
#include "app/UI/Mail_Nav/model/MailAddressCheck.h"

#include <cstddef>

namespace mailcompose {
namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string trimmedAddress(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool isValidMailAddress(std::string_view text)
{
    std::size_t at = text.find('@');
    // Refuses text with no "@", with nothing before it, or with a second one.
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
        return false;
    for (char c : text.substr(0, at)) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != '.' && c != '_' && c != '%' && c != '+'
            && c != '-')
            return false;
    }
    std::string_view domain = text.substr(at + 1);
    for (char c : domain) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != '.' && c != '-')
            return false;
    }
    // Something before the last dot, then two or more letters after it.
    std::size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view tld = domain.substr(dot + 1);
    if (tld.size() < 2)
        return false;
    for (char c : tld) {
        if (!isAsciiLetter(c))
            return false;
    }
    return true;
}

bool sameMailbox(std::string_view a, std::string_view b)
{
    // Equal lengths also keep b[i] within bounds below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace mailcompose
