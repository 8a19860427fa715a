// Key helpers: a fixed key string, a reversible mix of a 32-byte key with a 16-byte table and
// 16 caller bytes, and single DES in CBC mode (zero IV, no padding) for peers that speak it.
//
// The fixed key and the mix table are settings, not constants: they default to the values
// below and can be replaced from the user defaults (applySecretKeySettings) or by the app.
//   "HYSecretKeyUUIDKey"   text of 32 upper-case hexadecimal digits
//   "HYSecretKeyMixTable"  text of 32 hexadecimal digits (16 bytes)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace foundation {
class UserDefaults;
}

struct SecretKeySettings {
    static constexpr std::string_view kUUIDKeyDefault = "6F1C29E4B07A4D5883E2C1A09B7D3F56";
    static constexpr std::array<std::uint8_t, 16> kMixTableDefault = { 0x3A, 0xC5, 0x17, 0x8E, 0x62,
        0xD9, 0x04, 0xB1, 0x7F, 0x28, 0xE3, 0x56, 0x9C, 0x41, 0xFA, 0x0D };

    std::string uuidKey { kUUIDKeyDefault };
    std::array<std::uint8_t, 16> mixTable = kMixTableDefault;

    // The process-wide settings (thread-safe copies).
    [[nodiscard]] static SecretKeySettings current();
    static void setCurrent(SecretKeySettings settings);
};

// Reads the two keys above from `defaults`; a missing or malformed value keeps the default.
void applySecretKeySettings(const foundation::UserDefaults& defaults);

// The fixed key string (32 upper-case hexadecimal characters) of the current settings.
[[nodiscard]] std::string getRandUUIDKey();

// Mixes 32 key bytes with the table and `rear` into 64 values. False (logging "Len Error:
// Length must 32 bytes") when the key is not exactly 32 bytes; outLen is then untouched.
bool genHYSecretKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> rear,
    std::array<std::uint16_t, 64>& outData, std::size_t& outLen);
// Recovers the 32 key bytes. False (logging "secretKey Error: secretKey must 64 bytes") unless
// exactly 64 values are given.
bool decHYSecretKey(std::span<const std::uint16_t> secretKey,
    std::span<const std::uint8_t, 16> rear, std::array<std::uint8_t, 32>& outData,
    std::size_t& outLen);

// Single DES, CBC, all-zero IV, no padding; the key is the first 8 bytes of `key`'s UTF-8
// (zero-filled). False when the input is not a whole number of 8-byte blocks or longer than the
// 1024-byte output.
bool desEncrypt(std::span<const std::uint8_t> input, std::string_view key,
    std::array<std::uint8_t, 1024>& outData, std::size_t& outLen);
bool desDecrypt(std::span<const std::uint8_t> input, std::string_view key,
    std::array<std::uint8_t, 1024>& outData, std::size_t& outLen);
