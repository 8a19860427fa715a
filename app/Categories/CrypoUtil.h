// Digests as lower-case hexadecimal text, and AES-128-CBC with PKCS7 padding under a key the
// caller supplies.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

class CrypoUtil {
public:
    CrypoUtil() = delete;

    // MD5 of the UTF-8 text up to its first zero character: 32 hexadecimal digits.
    [[nodiscard]] static std::string md5(std::string_view text);
    [[nodiscard]] static std::string md5WithData(const foundation::Data& data);
    // MD5 of a file read in chunks of 1024 bytes; nullopt when the file cannot be opened.
    [[nodiscard]] static std::optional<std::string> file_md5(const std::string& path);
    // SHA-256 of the text's bytes up to its first zero character: 64 hexadecimal digits.
    [[nodiscard]] static std::string SHADigestWithSrc(std::string_view text);
};

// The same as CrypoUtil::md5.
[[nodiscard]] std::string md5Value(std::string_view text);

// AES-128 in CBC mode with PKCS7 padding. The key is the first 16 bytes of the key text's UTF-8
// (zero-filled when shorter); the IV is built the same way (all zeros when empty). nullopt when
// the cipher fails, for instance on a wrong key or damaged input when decrypting.
[[nodiscard]] std::optional<foundation::Data> HYAES256EncryptWithKey(
    const foundation::Data& data, std::string_view key, std::string_view iv = {});
[[nodiscard]] std::optional<foundation::Data> HYAES256DecryptWithKey(
    const foundation::Data& data, std::string_view key, std::string_view iv = {});
