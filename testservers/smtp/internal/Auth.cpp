#include "testservers/smtp/internal/Auth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>

namespace smtpserver::internal {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (n > 1)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2)
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int s[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                s[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (s[k] = sextet(c)) < 0)
                return std::nullopt;
        }
        const std::uint32_t v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
        out += static_cast<char>((v >> 16) & 0xff);
        if (padding < 2)
            out += static_cast<char>((v >> 8) & 0xff);
        if (padding < 1)
            out += static_cast<char>(v & 0xff);
    }
    return out;
}

std::optional<std::string> passwordOf(const std::string& passwdFile, const std::string& user)
{
    std::ifstream in(passwdFile);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.compare(0, colon, user) != 0 || colon != user.size())
            continue;
        std::string rest = line.substr(colon + 1);
        // Dovecot's form ends the password at the next ':'; a {SCHEME} other than PLAIN is
        // not a password this server can check.
        rest = rest.substr(0, rest.find(':'));
        static constexpr std::string_view kPlain = "{PLAIN}";
        if (rest.compare(0, kPlain.size(), kPlain) == 0)
            return rest.substr(kPlain.size());
        if (!rest.empty() && rest.front() == '{')
            return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

std::string cramMd5Digest(const std::string& password, const std::string& challenge)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
        reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &size);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool equalSecrets(std::string_view a, std::string_view b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

}  // namespace smtpserver::internal
