// The IM library's result codes: an integer code with a symbolic name and the Chinese text
// shown to users. Every report is its own value: nothing hands out one shared, re-filled error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class NRIMError {
public:
    // Code 0 and no texts.
    NRIMError() = default;
    // The code with the names and texts of its table row (the default row for unknown codes).
    explicit NRIMError(std::int32_t code);
    [[nodiscard]] static NRIMError errorWithCode(std::int32_t code) { return NRIMError(code); }

    [[nodiscard]] std::int32_t code() const { return code_; }
    [[nodiscard]] const std::string& codeDescription() const { return codeDescription_; }
    [[nodiscard]] const std::string& detailDescription() const { return detailDescription_; }
    void setCode(std::int32_t code) { code_ = code; }
    void setCodeDescription(std::string text) { codeDescription_ = std::move(text); }
    void setDetailDescription(std::string text) { detailDescription_ = std::move(text); }

    [[nodiscard]] bool isSuccess() const { return code_ == 0; }

    struct Row {
        std::int32_t code;
        const char* codeDescription;
        const char* detailDescription;
    };
    // The table in code order; the last row is the default for every other code.
    [[nodiscard]] static const Row* table(std::size_t* count);
    [[nodiscard]] static const Row& rowForCode(std::int32_t code);

private:
    std::int32_t code_ = 0;
    std::string codeDescription_;
    std::string detailDescription_;
};

// Codes the library reports by name.
namespace NRIMErrorCode {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kParaNil = 4;
inline constexpr std::int32_t kParaNull = 5;
inline constexpr std::int32_t kGroupIllegal = 9;
inline constexpr std::int32_t kToIsIllegal = 10;
inline constexpr std::int32_t kUsernameIllegal = 11;
inline constexpr std::int32_t kLimitIllegal = 12;
inline constexpr std::int32_t kUserNameIllegal = 26;
inline constexpr std::int32_t kParaInvalid = 27;
inline constexpr std::int32_t kGroupNameIllegal = 29;
inline constexpr std::int32_t kBccIllegal = 48;
inline constexpr std::int32_t kNicknameIllegal = 61;
}  // namespace NRIMErrorCode
