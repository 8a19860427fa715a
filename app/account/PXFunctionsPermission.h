// The signed-in user's feature flags as the server grants them. Stored by JTProfile as the
// server's answer dictionary and rebuilt on every read.
#pragma once

#include "platform/foundation/Value.h"

struct PXFunctionsPermission {
    bool card = false;
    bool corp_contact = false;
    bool fixed_callback = false;
    bool invite = false;
    bool main_page = false;
    bool message = false;
    bool personal_contact = false;
    bool sign = false;
    bool telconf = false;
    bool used = false;
    bool voice_packet = false;

    // Each flag takes the boolean value of the entry of its name; a missing entry leaves it off.
    [[nodiscard]] static PXFunctionsPermission fromDictionary(const foundation::Dictionary& dic);
};

// What a screen whose flag is off says.
inline constexpr const char* kFunctionNotPermittedText = "您尚未开通此功能权限";
