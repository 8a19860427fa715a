// Row heights of the chat table, kept per message id without the 20-point time row for as long
// as the screen lives. What a row measures is the screen's to say: the context carries the
// measuring function (the bubbles' own, JTChatRowMeasure.h), so a row and the bubble drawn in
// it always agree and no bubble is reached from here. Main thread only (the bubbles measure
// with the shared text layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

class MessageModel;

namespace JTChatRules {

struct RowContext;
// The whole row of `message`, time row included when `showTimeStamp`.
using RowMeasure
    = std::function<double(const MessageModel& message, bool showTimeStamp, const RowContext&)>;

// The screen a row is measured for.
struct RowContext {
    bool isGroup = false;
    std::string sessionID;  // an own picture's size is read from its file in this folder
    double screenWidth = 375;
    double screenHeight = 667;
    RowMeasure measure;  // without one, rows are 0 high and nothing is kept
};

inline constexpr double kTimeRowHeight = 20;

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
