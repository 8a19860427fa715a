// The server calls of the credits pages for the signed-in user, and the news that a fresh sign
// record arrived after an exchange. A page takes its source at creation: the platform source
// for the app, a canned one for `orbalt --open`. Start calls on the main thread; every block
// runs once on the main queue.
#pragma once

#include "app/api/JTError.h"
#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct JTCreditsSource {
    using ValueBlock = std::function<void(const foundation::Value&)>;
    using VoidBlock = std::function<void()>;
    using FailureBlock = std::function<void(const JTError&)>;

    // The answer {"signin": {...}, "top5": [...]}.
    std::function<void(ValueBlock, FailureBlock)> getSignRecord;
    std::function<void(VoidBlock, FailureBlock)> sign;
    // The answer object of an accepted exchange.
    std::function<void(std::int64_t credit, const std::string& phone, ValueBlock, FailureBlock)>
        exchange;
    // The answer {"exchange_list": [...]}.
    std::function<void(ValueBlock, FailureBlock)> getExchangeRecords;
    // The signed-in user's phone, the number an exchange recharges by default.
    std::function<std::string()> ownPhone;

    // Through JTPlatformManager for whoever is signed in when a call starts.
    [[nodiscard]] static std::shared_ptr<const JTCreditsSource> platform();
};

// Posted (no object) after an exchange, with the fresh record under kSignRecordInfoKey.
inline constexpr const char* kUpdateSignRecordNtf = "updateSignRecordNtf";
inline constexpr const char* kSignRecordInfoKey = "userInfoKey";

class JTSignRecordObject : public foundation::Object {
public:
    explicit JTSignRecordObject(PXSignRecordModel record)
        : record(std::move(record))
    {
    }
    const PXSignRecordModel record;
};

void postUpdateSignRecord(const PXSignRecordModel& record);
// The record a kUpdateSignRecordNtf carries; nullopt for any other post.
[[nodiscard]] std::optional<PXSignRecordModel> signRecordOf(
    const foundation::Notification& notification);
