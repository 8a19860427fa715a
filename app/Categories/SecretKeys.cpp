// The key helpers. The mix keeps every key byte recoverable: each output pair carries the key
// byte masked by the table and by one rear byte, plus the rear byte itself as a check.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include "app/Categories/SecretKeys.h"

#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <openssl/des.h>

#include <mutex>
#include <optional>

namespace {

// A static inside the function is built on first use, so the settings can also be used while other
// globals are still being initialised.
std::mutex& settingsMutex()
{
    static std::mutex m;
    return m;
}

// Hands out a bare reference: hold settingsMutex() while using it, and copy the value out before
// unlocking, as current() does.
SecretKeySettings& settingsStorage()
{
    static SecretKeySettings s;
    return s;
}

std::optional<std::array<std::uint8_t, 16>> parseTable(std::string_view hex)
{
    if (hex.size() != 32)
        return std::nullopt;
    std::array<std::uint8_t, 16> out {};
    for (std::size_t i = 0; i < 16; ++i) {
        // Two digits make one byte, high digit first: "3A" is 3 * 16 + 10 = 58. One bad digit
        // rejects the whole table, so a half-read table is never returned.
        int hi = foundation::hexDigitValue(hex[2 * i]);
        int lo = foundation::hexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = std::uint8_t(hi * 16 + lo);
    }
    return out;
}

bool isUpperHexKey(std::string_view key)
{
    if (key.size() != 32)
        return false;
    for (char c : key) {
        // Lower-case digits are refused, not converted.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool des(std::span<const std::uint8_t> input, std::string_view key,
    std::array<std::uint8_t, 1024>& outData, std::size_t& outLen, int direction)
{
    // No padding is added, so 16 bytes pass and 15 fail. On failure outData and outLen are left
    // untouched.
    if (input.size() % 8 != 0 || input.size() > outData.size())
        return false;
    DES_cblock keyBlock {};
    // Characters after the eighth have no effect, and a shorter key keeps zeros in the remaining
    // bytes.
    for (std::size_t i = 0; i < 8 && i < key.size(); ++i)
        keyBlock[i] = static_cast<unsigned char>(key[i]);
    DES_key_schedule schedule;
    // The unchecked call takes key bytes as they are; the checking one would refuse text whose
    // bytes lack odd parity.
    DES_set_key_unchecked(&keyBlock, &schedule);
    // The cipher call writes its chaining state back into iv, so each call needs a fresh zero
    // block to be independent of the one before.
    DES_cblock iv {};
    if (!input.empty())
        DES_ncbc_encrypt(
            input.data(), outData.data(), long(input.size()), &schedule, &iv, direction);
    outLen = input.size();
    return true;
}

}  // namespace

SecretKeySettings SecretKeySettings::current()
{
    std::lock_guard lock(settingsMutex());
    return settingsStorage();
}

void SecretKeySettings::setCurrent(SecretKeySettings settings)
{
    std::lock_guard lock(settingsMutex());
    settingsStorage() = std::move(settings);
}

void applySecretKeySettings(const foundation::UserDefaults& defaults)
{
    // Starts from the settings in force, so a missing or malformed value keeps the present one,
    // and each of the two is judged separately.
    SecretKeySettings settings = SecretKeySettings::current();
    if (auto key = defaults.stringForKey("HYSecretKeyUUIDKey"); key && isUpperHexKey(*key))
        settings.uuidKey = *key;
    if (auto table = defaults.stringForKey("HYSecretKeyMixTable")) {
        if (auto parsed = parseTable(*table))
            settings.mixTable = *parsed;
    }
    SecretKeySettings::setCurrent(std::move(settings));
}

std::string getRandUUIDKey()
{
    return SecretKeySettings::current().uuidKey;
}

bool genHYSecretKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> rear,
    std::array<std::uint16_t, 64>& outData, std::size_t& outLen)
{
    if (key.size() != 32) {
        foundation::logError("Categories", "Len Error: Length must 32 bytes");
        return false;
    }
    // One copy serves the whole loop, so a setCurrent() from another thread cannot mix two tables
    // in one result.
    auto table = SecretKeySettings::current().mixTable;
    for (std::size_t i = 0; i < 32; ++i) {
        // With key[0] = 0x11, table[0] = 0x3A, rear[5] = 0x01 and rear[0] = 0x02, masked is 0x2A
        // and the first value 0x2A02. With table[3] = 0x8E the second is 0x8E8F. The table and
        // rear indexes wrap at 16, so both serve twice for 32 key bytes.
        std::uint8_t masked = std::uint8_t(key[i] ^ table[i % 16] ^ rear[(i + 5) % 16]);
        outData[2 * i] = std::uint16_t((masked << 8) | rear[i % 16]);
        outData[2 * i + 1] = std::uint16_t((table[(i + 3) % 16] << 8) | (masked ^ 0xA5));
    }
    outLen = 64;
    return true;
}

bool decHYSecretKey(std::span<const std::uint16_t> secretKey,
    std::span<const std::uint8_t, 16> rear, std::array<std::uint8_t, 32>& outData,
    std::size_t& outLen)
{
    if (secretKey.size() != 64) {
        foundation::logError("Categories", "secretKey Error: secretKey must 64 bytes");
        return false;
    }
    auto table = SecretKeySettings::current().mixTable;
    for (std::size_t i = 0; i < 32; ++i) {
        auto masked = std::uint8_t(secretKey[2 * i] >> 8);
        // XOR with the same two bytes undoes the mask: 0x2A ^ 0x3A ^ 0x01 is 0x11 again. This
        // needs the table and `rear` used in genHYSecretKey; replacing the table in between yields
        // other bytes without an error.
        outData[i] = std::uint8_t(masked ^ table[i % 16] ^ rear[(i + 5) % 16]);
    }
    outLen = 32;
    return true;
}

bool desEncrypt(std::span<const std::uint8_t> input, std::string_view key,
    std::array<std::uint8_t, 1024>& outData, std::size_t& outLen)
{
    return des(input, key, outData, outLen, DES_ENCRYPT);
}

bool desDecrypt(std::span<const std::uint8_t> input, std::string_view key,
    std::array<std::uint8_t, 1024>& outData, std::size_t& outLen)
{
    return des(input, key, outData, outLen, DES_DECRYPT);
}
