// Digests and AES through OpenSSL's EVP interface. Contexts live in unique_ptrs so every early
// return frees them.
#include "app/Categories/CrypoUtil.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>

using foundation::Data;

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose, which
// must not be given null.
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// High half of each byte first, so 0x5A becomes "5a" and n bytes give exactly 2n digits.
std::string toHex(const unsigned char* bytes, std::size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// With no zero character find returns npos, and substr(0, npos) keeps the whole text. The result
// is a view into the caller's bytes, not a copy.
std::string_view upToZero(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// Returns an empty string when OpenSSL fails; a real digest is never empty. The length comes back
// from EVP_Digest, so the same code gives 32 digits for MD5 and 64 for SHA-256.
std::string digest(const EVP_MD* md, const void* bytes, std::size_t n)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, n, out, &length, md, nullptr) != 1)
        return {};
    return toHex(out, length);
}

// The text's UTF-8 in a zero-filled 32-byte buffer, of which AES-128 uses the first 16.
std::array<unsigned char, 32> keyBytes(std::string_view text)
{
    std::array<unsigned char, 32> buffer {};
    for (std::size_t i = 0; i < text.size() && i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    return buffer;
}

// Both directions share this path; only the flag passed to EVP_CipherInit_ex differs.
std::optional<Data> aes(const Data& data, std::string_view key, std::string_view iv, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    auto k = keyBytes(key);
    auto v = keyBytes(iv);
    if (EVP_CipherInit_ex(
            ctx.get(), EVP_aes_128_cbc(), nullptr, k.data(), v.data(), encrypt ? 1 : 0)
        != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes when encrypting, so one extra block is room enough: 20 bytes
    // become 32, and 32 become 48.
    Data out(data.size() + 16);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(
            ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size()))
        != 1)
        return std::nullopt;
    // Writes after the bytes EVP_CipherUpdate produced. When decrypting, this is the step that
    // checks the padding and so can fail on input the update accepted.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        return std::nullopt;
    // Trims the spare room. Encrypting 5 bytes gives written 0 and last 16; decrypting those 16
    // gives written 0 and last 5.
    out.resize(std::size_t(written + last));
    return out;
}

}  // namespace

std::string CrypoUtil::md5(std::string_view text)
{
    text = upToZero(text);
    return digest(EVP_md5(), text.data(), text.size());
}

// Unlike md5, hashes every byte, zeros included.
std::string CrypoUtil::md5WithData(const Data& data)
{
    return digest(EVP_md5(), data.data(), data.size());
}

std::optional<std::string> CrypoUtil::file_md5(const std::string& path)
{
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    unsigned char chunk[1024];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), chunk, n) != 1)
            return std::nullopt;
    }
    // fread returns 0 both at the end of the file and on a read error. Without this test, a file
    // that failed halfway would get the digest of its first part. An empty file passes and yields
    // the MD5 of no bytes.
    if (std::ferror(file.get()))
        return std::nullopt;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &length) != 1)
        return std::nullopt;
    return toHex(out, length);
}

std::string CrypoUtil::SHADigestWithSrc(std::string_view text)
{
    text = upToZero(text);
    return digest(EVP_sha256(), text.data(), text.size());
}

std::string md5Value(std::string_view text)
{
    return CrypoUtil::md5(text);
}

std::optional<Data> HYAES256EncryptWithKey(
    const Data& data, std::string_view key, std::string_view iv)
{
    return aes(data, key, iv, true);
}

std::optional<Data> HYAES256DecryptWithKey(
    const Data& data, std::string_view key, std::string_view iv)
{
    return aes(data, key, iv, false);
}
