// Test hooks of the corp contacts sync.
#pragma once

#include <functional>
#include <memory>

namespace foundation {
class DispatchQueue;
}

namespace jtservice {

class ContactsSyncTestApi {
public:
    // The serial queue every corp contacts answer is read and written on.
    [[nodiscard]] static std::shared_ptr<foundation::DispatchQueue> queue();
    // Runs on that queue once an answer is parsed in full, right before its write transaction
    // starts; an empty hook removes it.
    static void setBeforeWrite(std::function<void()> hook);
};

}  // namespace jtservice
