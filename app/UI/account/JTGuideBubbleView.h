// The first-use bubble: a dimmed cover over the whole window that points new users to the
// SMS-code login. One tap anywhere (or on its button) records the guide as seen under its
// user-defaults key and removes it. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <string>

class JTGuideBubbleView : public ui::View {
public:
    static constexpr std::int64_t kLoginGuide = 0;
    static constexpr const char* kLoginGuideKey = "bubbleForLogin";

    // Only the login guide (type 0) draws anything; other types leave the view empty.
    JTGuideBubbleView(const ui::Rect& frame, std::int64_t guideFunctionType);
    [[nodiscard]] std::string className() const override { return "JTGuideBubbleView"; }

    [[nodiscard]] std::int64_t guideBubbleFunctionType() const { return type_; }
    [[nodiscard]] const std::string& bubbleGuideKey() const { return key_; }
    // True when the guide under `key` was dismissed once on this phone.
    [[nodiscard]] static bool wasSeen(const std::string& key);

    // Stores "YES" under the guide key and removes the view.
    void removeself();

private:
    void setView();

    std::int64_t type_;
    std::string key_;
};
