// How the inviter page hands the inviter's number back to the page that opened it.
#pragma once

#include <string>

class JTInviteCodeVCDelegate {
public:
    virtual ~JTInviteCodeVCDelegate() = default;
    // `code` is empty (no inviter) or 1 to 11 ASCII digits.
    virtual void setInviteCode(const std::string& code) = 0;
};
