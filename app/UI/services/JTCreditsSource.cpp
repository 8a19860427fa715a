/*
 * Binds the credits pages' server calls to the platform manager and carries a fresh sign record
 * between pages through the notification centre. platform() fills a source whose lambdas capture
 * nothing and look the user up anew on each call. postUpdateSignRecord boxes a record into the
 * post's info and signRecordOf unboxes it for the receiver, so the two must keep agreeing on the
 * key and the box type.
 */
#include "app/UI/services/JTCreditsSource.h"

#include "app/account/JTUserInfoManager.h"
#include "app/service/JTPlatformManager.h"

#include <utility>

namespace {

std::string uid()
{
    return JTUserInfoManager::shareInstance()->getUID();
}

}  // namespace

std::shared_ptr<const JTCreditsSource> JTCreditsSource::platform()
{
    auto source = std::make_shared<JTCreditsSource>();
    source->getSignRecord = [](ValueBlock success, FailureBlock failure) {
        JTPlatformManager::getSignRecordWithUserID(uid(), std::move(success), std::move(failure));
    };
    source->sign = [](VoidBlock success, FailureBlock failure) {
        JTPlatformManager::signWithUserID(uid(), std::move(success), std::move(failure));
    };
    source->exchange = [](std::int64_t credit, const std::string& phone, ValueBlock success,
                           FailureBlock failure) {
        JTPlatformManager::exchangeCreditsWithUserID(
            uid(), credit, phone, std::move(success), std::move(failure));
    };
    source->getExchangeRecords = [](ValueBlock success, FailureBlock failure) {
        JTPlatformManager::getExchangeRecordWithUserID(
            uid(), std::move(success), std::move(failure));
    };
    source->ownPhone = [] { return JTUserInfoManager::shareInstance()->getPhone(); };
    return source;
}

void postUpdateSignRecord(const PXSignRecordModel& record)
{
    foundation::Dictionary info;
    // The box holds its own copy, so the caller's record need not outlive the post.
    info.set(kSignRecordInfoKey, foundation::Value(std::make_shared<JTSignRecordObject>(record)));
    foundation::NotificationCenter::defaultCenter().post(
        kUpdateSignRecordNtf, foundation::Value(), std::move(info));
}

std::optional<PXSignRecordModel> signRecordOf(const foundation::Notification& notification)
{
    if (notification.name != kUpdateSignRecordNtf)
        return std::nullopt;
    auto box = notification.userInfo.get(kSignRecordInfoKey).objectAs<JTSignRecordObject>();
    // A post with the right name but no record box also reads as none.
    if (!box)
        return std::nullopt;
    return box->record;
}
