// Row heights of the chat table. Each row asks its bubble's own measuring function, so a row
// and the bubble drawn in it always agree; the location row keeps its fixed height. Heights are
// kept per message id, without the 20-point time row, for as long as the screen lives. Main
// thread only (the bubbles measure with the shared text layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class MessageModel;

namespace JTChatRules {

// The screen a row is measured for.
struct RowContext {
    bool isGroup = false;
    std::string sessionID;  // an own picture's size is read from its file in this folder
    double screenWidth = 375;
    double screenHeight = 667;
};

inline constexpr double kTimeRowHeight = 20;

// The whole row of `message`, time row included when `showTimeStamp`.
[[nodiscard]] double rowHeight(
    const MessageModel& message, bool showTimeStamp, const RowContext& context);

// The location row: 169.52 / 156 / 136.93 on the 736-, 667- and 568-point screens, less 10 with
// a time stamp (the time row's 20 comes on top).
[[nodiscard]] double locationRowHeight(bool showTimeStamp, double screenHeight);

// Heights measured once per message id. The stored value leaves out the time row, so a row
// whose time stamp comes or goes only adds or drops the 20 points; what a picture or location
// row takes off for its time stamp stays as first measured.
class RowHeightCache {
public:
    [[nodiscard]] double height(
        const MessageModel& message, bool showTimeStamp, const RowContext& context);
    // The row's height when its message was measured before; nothing is measured here.
    [[nodiscard]] std::optional<double> known(
        const MessageModel& message, bool showTimeStamp) const;
    [[nodiscard]] std::size_t size() const { return base_.size(); }
    // Rows measured so far (each a layout of the bubble's text or picture size).
    [[nodiscard]] std::size_t measured() const { return measured_; }

private:
    static constexpr double kEmptyRow = -1;
    std::unordered_map<std::string, double> base_;
    std::size_t measured_ = 0;
};

}  // namespace JTChatRules
